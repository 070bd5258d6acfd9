// The clipboard through QClipboard (the CLIPBOARD selection on X11).
#include "platform/Pasteboard.h"
#include "platform/x11/X11Platform.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QPointer>

namespace quillmot::x11 {
namespace {

class ClipboardPasteboard final : public QObject, public Pasteboard {
public:
    ClipboardPasteboard()
    {
        if (auto *clipboard = QGuiApplication::clipboard()) {
            connect(clipboard, &QClipboard::changed, this, [this](QClipboard::Mode mode) {
                if (mode != QClipboard::Clipboard)
                    return;
                ++m_changeCount;
                if (m_onChange)
                    m_onChange();
            });
        }
    }

    quint64 changeCount() const override { return m_changeCount; }
    void setChangeHandler(std::function<void()> handler) override { m_onChange = std::move(handler); }

    QList<PasteboardFormat> readFormats() const override
    {
        QList<PasteboardFormat> formats;
        const QMimeData *data = mimeData();
        if (!data)
            return formats;
        const QStringList types = data->formats();
        for (const QString &type : types)
            formats.append(PasteboardFormat { type, data->data(type) });
        return formats;
    }

    std::optional<QString> readString() const override
    {
        const QMimeData *data = mimeData();
        if (!data || !data->hasText())
            return std::nullopt;
        return data->text();
    }

    void clear() override
    {
        if (auto *clipboard = QGuiApplication::clipboard())
            clipboard->clear(QClipboard::Clipboard);
    }

    bool writeString(const QString &text) override
    {
        auto *clipboard = QGuiApplication::clipboard();
        if (!clipboard)
            return false;
        clipboard->setText(text, QClipboard::Clipboard);
        return clipboard->ownsClipboard();
    }

    bool writeFormats(const QList<PasteboardFormat> &formats, const QImage &image) override
    {
        auto *clipboard = QGuiApplication::clipboard();
        if (!clipboard || (formats.isEmpty() && image.isNull()))
            return false;
        auto *data = new QMimeData;
        if (!image.isNull())
            data->setImageData(image);
        for (const PasteboardFormat &format : formats)
            data->setData(format.mimeType, format.data);
        clipboard->setMimeData(data, QClipboard::Clipboard);
        return clipboard->ownsClipboard();
    }

private:
    static const QMimeData *mimeData()
    {
        auto *clipboard = QGuiApplication::clipboard();
        return clipboard ? clipboard->mimeData(QClipboard::Clipboard) : nullptr;
    }

    quint64 m_changeCount = 1;
    std::function<void()> m_onChange;
};

} // namespace

std::unique_ptr<Pasteboard> createPasteboard()
{
    return std::make_unique<ClipboardPasteboard>();
}

} // namespace quillmot::x11
