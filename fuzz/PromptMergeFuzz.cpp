// A helper's prompt as another program left it in its file, merged line by line with what the
// person typed since the text both last agreed on: any of the three may be anything.

#include "FuzzSupport.h"
#include "model/PromptLineMerge.h"

#include <QRegularExpression>
#include <QString>

namespace {

QString withLineFeeds(QString text)
{
    static const QRegularExpression returnsBeforeLineFeed(QStringLiteral("\r+\n"));
    return text.replace(returnsBeforeLineFeed, QStringLiteral("\n"));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace quillmot;
    if (size < 2)
        return 0;
    // The first two bytes say where the base ends and the person's text begins, then where theirs
    // begins.
    const QByteArray input = fuzz::bytes(data + 2, size - 2);
    const qsizetype first = qsizetype(data[0]) % (input.size() + 1);
    const qsizetype second = first + qsizetype(data[1]) % (input.size() - first + 1);
    const QString base = QString::fromUtf8(input.left(first));
    const QString mine = QString::fromUtf8(input.mid(first, second - first));
    const QString theirs = QString::fromUtf8(input.mid(second));

    const PromptLineMerge merged = mergePromptLines(base, mine, theirs);
    if (withLineFeeds(mine) == withLineFeeds(base))
        fuzz::check(merged.text == withLineFeeds(theirs) && !merged.clashed, "a side left alone takes the other's");
    if (withLineFeeds(theirs) == withLineFeeds(base) || withLineFeeds(theirs) == withLineFeeds(mine))
        fuzz::check(merged.text == withLineFeeds(mine) && !merged.clashed, "the person's text when only it changed");
    if (merged.clashed)
        fuzz::check(mergePromptLines(base, mine, mine).text == withLineFeeds(mine), "a clash is never with oneself");
    return 0;
}
