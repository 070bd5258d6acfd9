/*
 * Plays a clipboard and a primary selection in memory, with an owner that can be slow, stuck or
 * refuse writes. Reads wait on the test's clock, so a time-out costs virtual time only, and
 * without a clock they answer at once. Changes to the clipboard go through changed(), which moves
 * the count and calls the handler; the primary selection has its own fields and leaves the count
 * alone.
 */
#include "support/platform/FakePasteboard.h"

#include "core/CancellableTask.h"

namespace quillmot::test {
namespace {

// Answers once the owner's delay, counted from the request, has passed.
class FakeReading final : public PasteboardReading {
public:
    FakeReading(PasteboardContents contents, Clock *clock, qint64 readyAtMs, bool listed = true)
        : m_contents(std::move(contents))
        , m_clock(clock)
        , m_readyAtMs(readyAtMs)
        , m_listed(listed)
    {
    }
    bool listedFormats() const override { return m_listed; }

    QCoro::Task<PasteboardContents> contents() override
    {
        // The ready time is absolute, so time spent elsewhere since the request counts: a reading
        // ready at 600 ms and asked for at 1000 ms does not wait.
        if (m_clock && m_readyAtMs > m_clock->elapsedMs())
            co_await sleepFor(std::chrono::milliseconds(m_readyAtMs - m_clock->elapsedMs()), {}, *m_clock);
        co_return m_contents;
    }

private:
    PasteboardContents m_contents;
    Clock *m_clock;
    qint64 m_readyAtMs;
    bool m_listed;
};

} // namespace

std::optional<QString> FakePasteboard::readString() const
{
    for (const auto &format : m_formats) {
        if (format.mimeType == QLatin1String("text/plain")
            || format.mimeType == QLatin1String("text/plain;charset=utf-8"))
            return QString::fromUtf8(format.data);
    }
    return std::nullopt;
}

QCoro::Task<SelectionText> FakePasteboard::readText(std::chrono::milliseconds timeout)
{
    // Checked before ownerHangs, because an empty clipboard has no owner to wait for.
    if (m_formats.isEmpty())
        co_return SelectionText { SelectionText::Kind::noOwner, {} };
    if (ownerHangs) {
        if (clock)
            co_await sleepFor(timeout, {}, *clock);
        co_return SelectionText { SelectionText::Kind::timedOut, {} };
    }
    if (const auto text = readString())
        co_return SelectionText { SelectionText::Kind::text, *text };
    co_return SelectionText { SelectionText::Kind::noText, {} };
}

QCoro::Task<SelectionText> FakePasteboard::readPrimaryText(
    quint32 window, qint32 processIdentifier, std::chrono::milliseconds)
{
    if (!primaryText)
        co_return SelectionText { SelectionText::Kind::noOwner, {} };
    // A match on either window or process is enough. The tests for zero keep an unset owner from
    // matching a caller that passes 0.
    const bool belongs = !primaryWrittenByUs
        && ((primaryOwnerWindow && primaryOwnerWindow == window)
            || (primaryOwnerProcess > 0 && primaryOwnerProcess == processIdentifier));
    if (!belongs)
        co_return SelectionText { SelectionText::Kind::otherApplication, {} };
    co_return SelectionText { SelectionText::Kind::text, *primaryText };
}

QCoro::Task<std::unique_ptr<PasteboardReading>> FakePasteboard::startReadingContents(
    std::chrono::milliseconds listTimeout, std::chrono::milliseconds budget)
{
    ++contentReads;
    // An owner slower than listTimeout looks the same as a hung one: the full wait passes and the
    // reading reports that nothing was listed. The delay is compared afresh on each call, so a
    // later call with a longer timeout can succeed.
    if ((ownerHangs || listDelay > listTimeout) && !m_formats.isEmpty()) {
        if (clock)
            co_await sleepFor(listTimeout, {}, *clock);
        co_return std::make_unique<FakeReading>(
            PasteboardContents { {}, { QStringLiteral("TARGETS") } }, nullptr, 0, false);
    }
    if (clock && listDelay.count() > 0)
        co_await sleepFor(listDelay, {}, *clock);
    PasteboardContents contents;
    // Copied now, so a change of the clipboard after the request does not alter what this reading
    // returns.
    contents.formats = m_formats;
    if (answerDelay > budget) {
        // The owner is still busy when the time is up: only what it had ready comes back.
        contents.formats.clear();
        for (const PasteboardFormat &format : m_formats)
            contents.missing.append(format.mimeType);
    }
    const qint64 now = clock ? clock->elapsedMs() : 0;
    // Ready after the owner's delay or the budget, whichever is shorter: a delay of 5000 ms under
    // a budget of 2000 ms gives now + 2000, with the formats listed as missing.
    co_return std::make_unique<FakeReading>(contents, clock, now + std::min(answerDelay, budget).count());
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
    // Writing neither formats nor an image still empties the clipboard and moves the count, but
    // returns false.
    return !formats.isEmpty() || !image.isNull();
}

bool FakePasteboard::writePrimaryString(const QString &text)
{
    if (refuseWrites)
        return false;
    primaryText = text;
    primaryWrittenByUs = true;
    return true;
}

void FakePasteboard::setByOtherProgram(const QList<PasteboardFormat> &formats)
{
    // A new owner: whatever the previous one was slow or stuck at is gone with it.
    ownerHangs = false;
    listDelay = std::chrono::milliseconds(0);
    answerDelay = std::chrono::milliseconds(0);
    m_formats = formats;
    m_image = QImage();
    changed();
}

void FakePasteboard::selectInOtherProgram(const QString &text, qint32 processIdentifier, quint32 window)
{
    primaryText = text;
    primaryOwnerProcess = processIdentifier;
    primaryOwnerWindow = window;
    primaryWrittenByUs = false;
}

void FakePasteboard::changed()
{
    // The contents are already replaced and the count moved when the handler runs, so it may read
    // both.
    ++m_changeCount;
    if (m_onChange)
        m_onChange();
}

} // namespace quillmot::test
