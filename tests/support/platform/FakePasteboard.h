#pragma once

#include "platform/Pasteboard.h"

namespace quillmot::test {

// An in-memory clipboard with a change count, like the real one.
class FakePasteboard final : public Pasteboard {
public:
    quint64 changeCount() const override { return m_changeCount; }
    void setChangeHandler(std::function<void()> handler) override { m_onChange = std::move(handler); }
    QList<PasteboardFormat> readFormats() const override { return m_formats; }
    std::optional<QString> readString() const override;
    void clear() override;
    bool writeString(const QString &text) override;
    bool writeFormats(const QList<PasteboardFormat> &formats, const QImage &image = QImage()) override;

    // What another program does when it copies: replaces the contents and moves the count.
    void setByOtherProgram(const QList<PasteboardFormat> &formats);
    QImage image() const { return m_image; }

    bool refuseWrites = false;
    int writeCount = 0;
    int clearCount = 0;

private:
    void changed();

    QList<PasteboardFormat> m_formats;
    QImage m_image;
    quint64 m_changeCount = 1;
    std::function<void()> m_onChange;
};

} // namespace quillmot::test
