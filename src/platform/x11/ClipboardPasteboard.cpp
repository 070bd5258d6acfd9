// The clipboard: written through QClipboard (which then serves other programs from our event
// loop), read through our own connection so that a slow or hung owner never stops the loop.
#include "platform/Pasteboard.h"
#include "platform/x11/X11Platform.h"

#include "core/CancellableTask.h"
#include "core/DebugLogger.h"
#include "core/Error.h"
#include "platform/ClipboardTargets.h"
#include "platform/x11/X11SelectionReader.h"

#include <QClipboard>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QMimeData>
#include <QPointer>

#include <X11/Xatom.h>

namespace quillmot::x11 {
namespace {

// Puts our own texts and formats on the clipboard and reads what other programs offer there or as
// the X11 primary selection. Timed reads first ask whether this process is the owner and then
// answer from Qt's data; otherwise they send conversion requests through a shared selection
// reader. A full read has two steps: the owner lists its targets, all wanted ones are requested at
// once, and a reading object collects the answers later. That object and the reply callbacks meet
// in one shared state, whose lists run in parallel by target index. One clock, started before the
// listing, limits the whole read.
std::chrono::milliseconds remainingOf(const QElapsedTimer &started, std::chrono::milliseconds budget)
{
    // Clamped at zero, so callers can test for "no time left": 620 ms into a budget of 500 ms
    // gives 0, not -120.
    return std::max(std::chrono::milliseconds(0), budget - std::chrono::milliseconds(started.elapsed()));
}

// What an owner answered for a text target, as text; none when it is not text.
std::optional<QString> textOf(const X11SelectionReader::Answer &answer, const QString &target)
{
    // X11 hands over data in units of 8, 16 or 32 bits; only 8-bit data can be text here. A
    // refusal and a wrong unit look the same to the caller, which then tries its next target.
    if (!answer.converted || answer.format != 8)
        return std::nullopt;
    // STRING is defined as Latin-1, so the byte E9 is é there, while alone it would be invalid
    // UTF-8. Every other target is decoded as UTF-8.
    if (target == QLatin1String("STRING"))
        return QString::fromLatin1(answer.data);
    return QString::fromUtf8(answer.data);
}

// A reading that is complete from the start (the contents were at hand).
class FinishedReading final : public PasteboardReading {
public:
    // `listed` is false only when the owner did not answer or refused the request for its target
    // list, which lets the caller tell that case from an empty clipboard.
    explicit FinishedReading(PasteboardContents contents, bool listed = true)
        : m_contents(std::move(contents))
        , m_listed(listed)
    {
    }
    QCoro::Task<PasteboardContents> contents() override { co_return m_contents; }
    bool listedFormats() const override { return m_listed; }

private:
    PasteboardContents m_contents;
    bool m_listed;
};

// The answers of requests already sent, collected as they come in until the reading's deadline.
class PendingReading final : public PasteboardReading {
public:
    // Shared between the reading, which owns it, and the reply callbacks, which hold it weakly.
    // The same index in `targets`, `answers` and `requests` means the same target, so the three
    // must grow together.
    struct State {
        QList<KeptClipboardTarget> targets;
        // An empty byte array is an answer too: the owner refused or sent something unusable. Only
        // a missing value means that nothing came.
        QList<std::optional<QByteArray>> answers; // per target; none while outstanding
        QList<quint64> requests;
        int outstanding = 0;
        // Cancelled by the last answer to come in; here cancelling means "done" and ends the wait
        // in `contents()` early.
        CancellationSource allIn;
    };

    PendingReading(std::weak_ptr<X11SelectionReader> reader, std::shared_ptr<State> state, QElapsedTimer started,
        std::chrono::milliseconds budget)
        : m_reader(std::move(reader))
        , m_state(std::move(state))
        , m_started(started)
        , m_budget(budget)
    {
    }

    // Targets that `contents()` already gave up on still have no answer, so their ids are
    // abandoned here a second time.
    ~PendingReading() override
    {
        // Dropped unread (the copy got its text): stop waiting for what is still out.
        if (auto reader = m_reader.lock()) {
            for (qsizetype i = 0; i < m_state->targets.size(); ++i) {
                if (!m_state->answers.at(i))
                    reader->abandon(m_state->requests.at(i));
            }
        }
    }

    // Waits until the last answer or the deadline, whichever comes first, then sorts each target:
    // bytes go to `formats`, no answer goes to `missing`, and an empty answer appears in neither.
    QCoro::Task<PasteboardContents> contents() override
    {
        auto state = m_state;
        const auto remaining = remainingOf(m_started, m_budget);
        // Skipped when all answers are in or the time is used up; what has arrived by then is
        // still returned.
        if (state->outstanding > 0 && remaining.count() > 0) {
            try {
                co_await sleepFor(remaining, state->allIn.token());
            } catch (const CancellationError &) {
                // Everything arrived.
            }
        }
        PasteboardContents contents;
        for (qsizetype i = 0; i < state->targets.size(); ++i) {
            const KeptClipboardTarget &target = state->targets.at(i);
            if (!state->answers.at(i)) {
                contents.missing.append(target.target);
                if (auto reader = m_reader.lock())
                    reader->abandon(state->requests.at(i));
                continue;
            }
            if (!state->answers.at(i)->isEmpty())
                contents.formats.append({ target.mimeType, *state->answers.at(i) });
        }
        co_return contents;
    }

private:
    std::weak_ptr<X11SelectionReader> m_reader;
    std::shared_ptr<State> m_state;
    QElapsedTimer m_started;
    std::chrono::milliseconds m_budget;
};

// QObject is a base so that the clipboard signal can be tied to this object's lifetime; the
// connection ends when the pasteboard is destroyed.
class ClipboardPasteboard final : public QObject, public Pasteboard {
public:
    ClipboardPasteboard()
    {
        // Without a shared X11 connection `m_reader` stays null: timed reads of other programs'
        // data then report no owner or empty contents, while everything that goes through
        // QClipboard is unaffected.
        if (auto connection = X11Connection::shared())
            m_reader = std::make_shared<X11SelectionReader>(connection);
        if (auto *clipboard = QGuiApplication::clipboard()) {
            connect(clipboard, &QClipboard::changed, this, [this](QClipboard::Mode mode) {
                // The signal also reports the primary selection, which changes with each mouse
                // selection and must not count as a new clipboard.
                if (mode != QClipboard::Clipboard)
                    return;
                // Raised before the handler runs, so a handler that asks for `changeCount()` sees
                // the new value.
                ++m_changeCount;
                if (m_onChange)
                    m_onChange();
            });
        }
    }

    quint64 changeCount() const override { return m_changeCount; }
    void setChangeHandler(std::function<void()> handler) override { m_onChange = std::move(handler); }

    // Goes through Qt rather than `m_reader`, takes no time limit, and fetches the bytes of every
    // offered format, whatever its size.
    QList<PasteboardFormat> readFormats() const override
    {
        QList<PasteboardFormat> formats;
        const QMimeData *data = mimeData(QClipboard::Clipboard);
        if (!data)
            return formats;
        const QStringList types = data->formats();
        for (const QString &type : types)
            formats.append(PasteboardFormat { type, data->data(type) });
        return formats;
    }

    std::optional<QString> readString() const override
    {
        const QMimeData *data = mimeData(QClipboard::Clipboard);
        if (!data || !data->hasText())
            return std::nullopt;
        return data->text();
    }

    QCoro::Task<SelectionText> readText(std::chrono::milliseconds timeout) override
    {
        if (ownsSelection(QClipboard::Clipboard))
            co_return localText(QClipboard::Clipboard);
        co_return co_await readSelectionText(clipboardAtom(), timeout);
    }

    // Reads the primary selection only if it belongs to the given window or process; a leftover
    // selection in some other program must not pass for the text selected in front.
    QCoro::Task<SelectionText> readPrimaryText(
        quint32 window, qint32 processIdentifier, std::chrono::milliseconds timeout) override
    {
        if (ownsSelection(QClipboard::Selection))
            co_return SelectionText { SelectionText::Kind::otherApplication, {} };
        if (!m_reader || !m_reader->isUsable())
            co_return SelectionText { SelectionText::Kind::noOwner, {} };
        const Window owner = m_reader->owner(XA_PRIMARY);
        if (!owner)
            co_return SelectionText { SelectionText::Kind::noOwner, {} };
        X11Connection &x = m_reader->connection();
        // Either proof is enough: the owner window comes from the same X client as `window`, or
        // its process id matches. An id of 0 or less means unknown and never matches.
        const bool belongs
            = x.sameClient(owner, window) || (processIdentifier > 0 && x.processOf(owner) == processIdentifier);
        if (!belongs) {
            DebugLogger::log(QStringLiteral("Primary selection belongs to another application: owner=0x%1 front=0x%2")
                                 .arg(quint64(owner), 0, 16)
                                 .arg(window, 0, 16));
            co_return SelectionText { SelectionText::Kind::otherApplication, {} };
        }
        co_return co_await readSelectionText(XA_PRIMARY, timeout);
    }

    // Returns as soon as the requests are sent, without waiting for the data. Whatever time the
    // caller spends before calling `contents()` also counts: with a budget of 500 ms, a listing
    // that took 120 ms leaves at most 380 ms for the answers.
    QCoro::Task<std::unique_ptr<PasteboardReading>> startReadingContents(
        std::chrono::milliseconds listTimeout, std::chrono::milliseconds budget) override
    {
        QElapsedTimer started;
        started.start();
        if (ownsSelection(QClipboard::Clipboard))
            co_return std::make_unique<FinishedReading>(localContents());
        if (!m_reader || !m_reader->isUsable())
            co_return std::make_unique<FinishedReading>(PasteboardContents {});
        // A local share keeps the reader alive across the wait below, even if the pasteboard is
        // destroyed meanwhile.
        std::shared_ptr<X11SelectionReader> reader = m_reader;
        const Atom clipboard = clipboardAtom();
        if (!reader->owner(clipboard))
            co_return std::make_unique<FinishedReading>(PasteboardContents {});

        // The listing may not outlast the whole budget: a `listTimeout` of 300 ms with a budget of
        // 200 ms waits 200 ms.
        const auto listing
            = co_await reader->convert(clipboard, reader->connection().atom("TARGETS"), std::min(listTimeout, budget));
        if (!listing || !listing->converted) {
            DebugLogger::log(QStringLiteral("Clipboard owner did not list its formats: %1 durationMs=%2")
                                 .arg(listing ? QStringLiteral("refused") : QStringLiteral("no answer"))
                                 .arg(started.elapsed()));
            co_return std::make_unique<FinishedReading>(
                PasteboardContents { {}, { QStringLiteral("TARGETS") } }, false);
        }
        auto state = std::make_shared<PendingReading::State>();
        state->targets = clipboardTargetsWorthKeeping(reader->namesOf(X11SelectionReader::atomsOf(*listing)));
        for (qsizetype i = 0; i < state->targets.size(); ++i) {
            // The empty slot is added before the request goes out, because the callback writes to
            // `answers[i]` by index.
            state->answers.append(std::nullopt);
            const KeptClipboardTarget target = state->targets.at(i);
            const Atom atom = reader->connection().atom(target.target.toLatin1().constData());
            // Weak, so a request still out does not keep a dropped reading's state alive; a late
            // answer then finds nothing and returns.
            const std::weak_ptr<PendingReading::State> weak = state;
            const quint64 id = reader->request(clipboard, atom, [weak, i, target](const X11SelectionReader::Answer &a) {
                auto state = weak.lock();
                if (!state)
                    return;
                QByteArray bytes;
                // Latin-1 targets are re-encoded so that the kept bytes are UTF-8: E9 becomes C3
                // A9. A refusal or another unit size leaves `bytes` empty, which still counts as
                // answered.
                if (a.converted && a.format == 8)
                    bytes = target.latin1 ? QString::fromLatin1(a.data).toUtf8() : a.data;
                state->answers[i] = bytes;
                if (--state->outstanding == 0)
                    state->allIn.cancel();
            });
            state->requests.append(id);
            // An id of 0 is not waited for, since counting it would hold `contents()` until the
            // deadline. Its slot stays unanswered, so the target is reported as missing.
            if (id != 0)
                ++state->outstanding;
        }
        reader->flushRequests();
        co_return std::make_unique<PendingReading>(reader, state, started, budget);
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
        // Ownership is the test of success: the text counts as written only if this process now
        // holds the clipboard.
        return clipboard->ownsClipboard();
    }

    // Replaces the whole clipboard with one set of data, image and formats together. With neither
    // given it returns false and leaves the present contents alone.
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
        // The clipboard takes ownership of `data`, so it must not be deleted or changed here
        // afterwards.
        clipboard->setMimeData(data, QClipboard::Clipboard);
        return clipboard->ownsClipboard();
    }

    bool writePrimaryString(const QString &text) override
    {
        auto *clipboard = QGuiApplication::clipboard();
        // Platforms without a primary selection are turned away before anything is written.
        if (!clipboard || !clipboard->supportsSelection())
            return false;
        clipboard->setText(text, QClipboard::Selection);
        return clipboard->ownsSelection();
    }

private:
    // Gives 0 when there is no reader; `readSelectionText` treats that as a selection without an
    // owner.
    Atom clipboardAtom() const { return m_reader ? m_reader->connection().atom("CLIPBOARD") : 0; }

    static const QMimeData *mimeData(QClipboard::Mode mode)
    {
        auto *clipboard = QGuiApplication::clipboard();
        return clipboard ? clipboard->mimeData(mode) : nullptr;
    }

    static bool ownsSelection(QClipboard::Mode mode)
    {
        auto *clipboard = QGuiApplication::clipboard();
        if (!clipboard)
            return false;
        return mode == QClipboard::Clipboard ? clipboard->ownsClipboard() : clipboard->ownsSelection();
    }

    // Our own contents: Qt holds them in this process.
    static SelectionText localText(QClipboard::Mode mode)
    {
        const QMimeData *data = mimeData(mode);
        if (!data || !data->hasText())
            return { SelectionText::Kind::noText, {} };
        return { SelectionText::Kind::text, data->text() };
    }

    static PasteboardContents localContents()
    {
        PasteboardContents contents;
        const QMimeData *data = mimeData(QClipboard::Clipboard);
        if (!data)
            return contents;
        // Picks targets by the same rule as a read from another program, so both give the same
        // kind of contents. Empty formats are dropped, and nothing is ever listed as missing.
        for (const KeptClipboardTarget &target : clipboardTargetsWorthKeeping(data->formats())) {
            const QByteArray bytes = data->data(target.target);
            if (!bytes.isEmpty())
                contents.formats.append({ target.mimeType, bytes });
        }
        return contents;
    }

    // Tries the preferred text targets in order, one at a time, until one yields text. A refusal
    // moves on to the next target, but silence ends the read as timed out, since an owner that
    // does not answer would only use up the time again.
    QCoro::Task<SelectionText> readSelectionText(Atom selection, std::chrono::milliseconds timeout)
    {
        if (!m_reader || !m_reader->isUsable() || !selection)
            co_return SelectionText { SelectionText::Kind::noOwner, {} };
        std::shared_ptr<X11SelectionReader> reader = m_reader;
        if (!reader->owner(selection))
            co_return SelectionText { SelectionText::Kind::noOwner, {} };
        QElapsedTimer started;
        started.start();
        for (const QString &target : preferredTextTargets()) {
            // All targets share one timeout: with 300 ms in all, a first target refused after 100
            // ms leaves 200 ms for the second.
            const auto remaining = remainingOf(started, timeout);
            if (remaining.count() <= 0)
                co_return SelectionText { SelectionText::Kind::timedOut, {} };
            const auto answer = co_await reader->convert(
                selection, reader->connection().atom(target.toLatin1().constData()), remaining);
            if (!answer)
                co_return SelectionText { SelectionText::Kind::timedOut, {} };
            if (const auto text = textOf(*answer, target))
                co_return SelectionText { SelectionText::Kind::text, *text };
        }
        co_return SelectionText { SelectionText::Kind::noText, {} };
    }

    std::shared_ptr<X11SelectionReader> m_reader;
    // Starts at 1, so a caller can use 0 for "nothing seen yet".
    quint64 m_changeCount = 1;
    std::function<void()> m_onChange;
};

} // namespace

std::unique_ptr<Pasteboard> createPasteboard()
{
    return std::make_unique<ClipboardPasteboard>();
}

} // namespace quillmot::x11
