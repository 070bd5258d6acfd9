#pragma once

#include "core/Clock.h"
#include "platform/Pasteboard.h"

#include <chrono>

namespace quillmot::test {

// An in-memory clipboard with a change count, like the real one, and a primary selection held
// by some window of some process.
class FakePasteboard final : public Pasteboard {
public:
    quint64 changeCount() const override { return m_changeCount; }
    void setChangeHandler(std::function<void()> handler) override { m_onChange = std::move(handler); }
    QList<PasteboardFormat> readFormats() const override { return m_formats; }
    std::optional<QString> readString() const override;
    QCoro::Task<SelectionText> readText(std::chrono::milliseconds timeout) override;
    QCoro::Task<SelectionText> readPrimaryText(
        quint32 window, qint32 processIdentifier, std::chrono::milliseconds timeout) override;
    QCoro::Task<std::unique_ptr<PasteboardReading>> startReadingContents(
        std::chrono::milliseconds listTimeout, std::chrono::milliseconds budget) override;
    void clear() override;
    bool writeString(const QString &text) override;
    bool writeFormats(const QList<PasteboardFormat> &formats, const QImage &image = QImage()) override;
    bool writePrimaryString(const QString &text) override;

    // What another program does when it copies: replaces the contents and moves the count (the
    // new owner answers at once).
    void setByOtherProgram(const QList<PasteboardFormat> &formats);
    // Another program's window highlights `text` (the primary selection).
    void selectInOtherProgram(const QString &text, qint32 processIdentifier, quint32 window);
    QImage image() const { return m_image; }

    // Where the waits of an owner that answers late (or never) are counted; none answers at once.
    Clock *clock = nullptr;
    // The owner of the clipboard never answers (a stopped process).
    bool ownerHangs = false;
    // The owner of the clipboard takes this long to say what it offers (a busy machine).
    std::chrono::milliseconds listDelay { 0 };
    // The owner of the clipboard takes this long to hand its formats over.
    std::chrono::milliseconds answerDelay { 0 };

    bool refuseWrites = false;
    int writeCount = 0;
    int clearCount = 0;
    int contentReads = 0; // snapshots begun
    std::optional<QString> primaryText;
    qint32 primaryOwnerProcess = 0;
    quint32 primaryOwnerWindow = 0;
    bool primaryWrittenByUs = false;

private:
    void changed();

    QList<PasteboardFormat> m_formats;
    QImage m_image;
    quint64 m_changeCount = 1;
    std::function<void()> m_onChange;
};

} // namespace quillmot::test
