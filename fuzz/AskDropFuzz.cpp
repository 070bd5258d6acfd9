// What a drop on the Ask panel carries: a URI list and text, as another application offers them.

#include "FuzzSupport.h"
#include "panels/Ask/AskPanelRules.h"

#include <QUrl>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace quillmot;
    const QByteArray input = fuzz::bytes(data, size);
    // The same bytes as a URI list (one URL a line, as Qt reads it) and as plain text.
    QList<QUrl> urls;
    for (const QByteArray &line : input.split('\n'))
        urls << QUrl::fromEncoded(line.trimmed());
    const QString text = QString::fromUtf8(input);
    for (const auto &path : { AskPanelRules::droppedImageFilePath(urls, {}),
             AskPanelRules::droppedImageFilePath({}, text), AskPanelRules::droppedImageFilePath(urls, text) }) {
        if (path)
            fuzz::check(path->startsWith(QLatin1Char('/')), "a dropped file is an absolute local path");
    }
    return 0;
}
