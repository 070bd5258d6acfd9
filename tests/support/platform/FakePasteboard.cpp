#include "support/platform/FakePasteboard.h"

namespace quillmot::test {

std::optional<QString> FakePasteboard::readString() const
{
    for (const auto &format : m_formats) {
        if (format.mimeType == QLatin1String("text/plain")
            || format.mimeType == QLatin1String("text/plain;charset=utf-8"))
            return QString::fromUtf8(format.data);
    }
    return std::nullopt;
}

void FakePasteboard::clear()
{
    ++clearCount;
    m_formats.clear();
    m_image = QImage();
    changed();
}

bool FakePasteboard::writeString(const QString &text)
{
    if (refuseWrites)
        return false;
    ++writeCount;
    m_formats = { PasteboardFormat { QStringLiteral("text/plain"), text.toUtf8() } };
    m_image = QImage();
    changed();
    return true;
}

bool FakePasteboard::writeFormats(const QList<PasteboardFormat> &formats, const QImage &image)
{
    if (refuseWrites)
        return false;
    ++writeCount;
    m_formats = formats;
    m_image = image;
    changed();
    return !formats.isEmpty() || !image.isNull();
}

void FakePasteboard::setByOtherProgram(const QList<PasteboardFormat> &formats)
{
    m_formats = formats;
    m_image = QImage();
    changed();
}

void FakePasteboard::changed()
{
    ++m_changeCount;
    if (m_onChange)
        m_onChange();
}

} // namespace quillmot::test
