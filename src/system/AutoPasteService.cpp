/*
 * Reads the text selected in the application in front and pastes text or images into it, by way of
 * the accessibility bus, the clipboard, the primary selection and synthetic key strokes. A
 * selection read starts with the sources that leave the clipboard alone and falls back to a
 * synthetic Ctrl+C, with or without a marker. A paste fills the clipboard first, then waits for
 * held keys, checks who has the keyboard and sends the stroke. Both directions share the clipboard
 * and the late-copy guard: a copy that yields nothing arms the guard with the user's contents, and
 * a later read, copy or paste disarms it before going on.
 */
#include "system/AutoPasteService.h"

#include "core/DebugLogger.h"
#include "core/LogText.h"
#include "platform/AccessibilityClient.h"
#include "platform/KeyboardSynthesizer.h"
#include "platform/Pasteboard.h"
#include "platform/Workspace.h"
#include "system/TerminalApplications.h"

#include <QElapsedTimer>
#include <QLocale>
#include <QUuid>

#include <utility>

namespace quillmot {
namespace {

// Gives the log a stable name for an exception by testing its dynamic type, so it works on an
// error caught as std::exception. A type not tested here is logged as plain "Error".
QString errorTypeName(const std::exception &error)
{
    if (dynamic_cast<const AutoPasteService::Error *>(&error))
        return QStringLiteral("AutoPasteService.Error");
    if (dynamic_cast<const CancellationError *>(&error))
        return QStringLiteral("CancellationError");
    return QStringLiteral("Error");
}

QString errorDescription(const std::exception &error)
{
    // The program's own errors carry their text as a QString; for the rest, what() is taken as
    // UTF-8.
    if (const auto *own = dynamic_cast<const quillmot::Error *>(&error))
        return own->message();
    return QString::fromUtf8(error.what());
}

// The mask for physicalModifiers() in the settle wait and in the paste's check before it. Both
// must use the same set, or a paste could start a wait that ends at once, or skip one that is
// needed.
ModifierFlags settleModifiers()
{
    return ModifierFlags(ModifierFlag::shift) | ModifierFlag::control | ModifierFlag::option | ModifierFlag::command
        | ModifierFlag::function;
}

} // namespace

// The message is built from the parameter and not from m_kind, because the base class is
// constructed before the member is set.
AutoPasteService::Error::Error(Kind kind)
    : quillmot::Error(description(kind))
    , m_kind(kind)
{
}

QString AutoPasteService::Error::description(Kind kind)
{
    switch (kind) {
    case Kind::accessibilityPermissionRequired:
        return QStringLiteral("Auto mode requires an X11 session with the XTest extension.");
    case Kind::eventCreationFailed:
        return QStringLiteral("Failed to create keyboard event for auto mode.");
    case Kind::copyTimedOut:
        return QStringLiteral("Failed to copy selected text. Make sure some text is selected in the active app.");
    case Kind::clipboardUnreadable:
        return QStringLiteral("The clipboard's owner did not answer in time, so the selection was not copied and "
                              "the clipboard was left as it was. Try again.");
    case Kind::imageIntoTerminal:
        return QStringLiteral("A terminal cannot take an image. The image is on the clipboard.");
    case Kind::clipboardWriteFailed:
        return QStringLiteral("The clipboard did not take the result, so nothing was pasted.");
    case Kind::keyboardHeld:
        return QStringLiteral("The keyboard was held for the helpers panel, so the result was not pasted.");
    case Kind::ownWindowHasKeyboard:
        return QStringLiteral("A Quillmot window had the keyboard, so the result was not pasted.");
    }
    return {};
}

// m_clipboard works on the same pasteboard that the methods read and write directly, so its
// snapshots and restores act on the clipboard whose change count they watch.
AutoPasteService::AutoPasteService(AccessibilityClient &accessibility, Pasteboard &pasteboard,
    KeyboardSynthesizer &keyboard, Workspace &workspace, Clock &clock)
    : m_accessibility(accessibility)
    , m_pasteboard(pasteboard)
    , m_keyboard(keyboard)
    , m_workspace(workspace)
    , m_clock(clock)
    , m_clipboard(pasteboard)
{
}

QString AutoPasteService::toString(SelectedTextProbeTrigger trigger)
{
    switch (trigger) {
    case SelectedTextProbeTrigger::askPanelOpen:
        return QStringLiteral("askPanelOpen");
    case SelectedTextProbeTrigger::helpersPanelOpen:
        return QStringLiteral("helpersPanelOpen");
    case SelectedTextProbeTrigger::helperPress:
        return QStringLiteral("helperPress");
    case SelectedTextProbeTrigger::helperHold:
        return QStringLiteral("helperHold");
    }
    return {};
}

// A fresh UUID for each probe keeps the marker from matching text an application might really
// copy, or a marker left from an earlier probe. The marker probe recognizes its own text by plain
// equality.
QString AutoPasteService::makeProbeMarker()
{
    return QLatin1String(probeMarkerPrefix) + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper()
        + QStringLiteral("__");
}

// Joins CR LF pairs only; a lone carriage return stays. Text from accessibility, the primary
// selection and the clipboard all passes through here, so the comparison in
// confirmPrimarySelection sees one style of line end.
QString AutoPasteService::withUnixLineEnds(QString text)
{
    return text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
}

QString AutoPasteService::terminalSafeText(const QString &text)
{
    // What a terminal would act on instead of showing: C0 controls (Ctrl+C interrupts, Ctrl+Z
    // suspends, a carriage return or escape rewrites the line), DEL, the C1 controls, and the
    // direction overrides and isolates that make a command read otherwise than it runs.
    auto unsafe = [](char16_t c) {
        // Tab and line feed lie below 0x20, so they have to be let through before the range test
        // would drop them.
        if (c == u'\t' || c == u'\n')
            return false;
        return c < 0x20 || (c >= 0x7f && c <= 0x9f) || (c >= 0x202a && c <= 0x202e) || (c >= 0x2066 && c <= 0x2069);
    };
    const QString unix = withUnixLineEnds(text);
    QString safe;
    safe.reserve(unix.size());
    // Testing single UTF-16 units is enough: the dropped ranges lie outside the surrogates, so a
    // character written as a pair keeps both halves.
    for (const QChar c : unix) {
        if (!unsafe(c.unicode()))
            safe.append(c);
    }
    return safe;
}

// The guarded way into the accessibility probe. Without permission it gives the default result,
// which the callers treat as "no answer" and not as "nothing is selected"; the difference decides
// whether a synthetic copy is still tried.
QCoro::Task<AutoPasteService::SelectedTextProbeResult> AutoPasteService::accessibilitySelectionProbeSnapshot()
{
    if (!m_accessibility.isProcessTrusted()) {
        DebugLogger::log(
            QStringLiteral("Selection probe accessibility snapshot skipped: Accessibility permission is not trusted"));
        co_return SelectedTextProbeResult {};
    }
    co_return co_await accessibilitySelectionProbe();
}

// Asks for the focused element and then for its selected text. A failure of either step gives the
// default result, while an answer holding only blanks is reported as noSelection, a definite
// statement that nothing is selected. The text is returned untrimmed, since copySelectedText
// passes it on as it is.
QCoro::Task<AutoPasteService::SelectedTextProbeResult> AutoPasteService::accessibilitySelectionProbe()
{
    const auto focused = co_await m_accessibility.focusedElement();
    if (!focused.ok()) {
        DebugLogger::log(QStringLiteral("Selection probe accessibility focused element unavailable: result=%1")
                             .arg(int(focused.status)));
        co_return SelectedTextProbeResult {};
    }
    const auto selected = co_await m_accessibility.selectedText(*focused.value);
    if (!selected.ok()) {
        DebugLogger::log(QStringLiteral("Selection probe accessibility selected text unavailable: result=%1, role=%2")
                             .arg(int(selected.status))
                             .arg(focused.value->role));
        co_return SelectedTextProbeResult {};
    }
    const QString text = withUnixLineEnds(*selected.value);
    if (text.trimmed().isEmpty()) {
        DebugLogger::log(QStringLiteral("Selection probe accessibility selected text was empty: chars=%1, role=%2")
                             .arg(text.size())
                             .arg(focused.value->role));
        co_return SelectedTextProbeResult { SelectedTextProbeResult::Kind::noSelection, {} };
    }
    co_return SelectedTextProbeResult { SelectedTextProbeResult::Kind::text, text };
}

// Reads the primary selection on behalf of the window in front: its window number and process id
// go with the request, so a selection owned by another application comes back as otherApplication
// and is not used. Blank text is reported as noSelection, and every other miss as the default
// result with its reason in the log.
QCoro::Task<AutoPasteService::SelectedTextProbeResult> AutoPasteService::primarySelectionProbe()
{
    const auto front = m_workspace.frontmostApplication();
    if (!front || !front->windowNumber) {
        DebugLogger::log(QStringLiteral("Selection probe primary selection unavailable: reason=no-window-in-front"));
        co_return SelectedTextProbeResult {};
    }
    const SelectionText read
        = co_await m_pasteboard.readPrimaryText(*front->windowNumber, front->processIdentifier, primaryReadTimeout);
    if (read.kind != SelectionText::Kind::text) {
        QString reason;
        switch (read.kind) {
        case SelectionText::Kind::noOwner:
            reason = QStringLiteral("no-owner");
            break;
        case SelectionText::Kind::otherApplication:
            reason = QStringLiteral("other-application");
            break;
        case SelectionText::Kind::noText:
            reason = QStringLiteral("no-text");
            break;
        case SelectionText::Kind::timedOut:
            reason = QStringLiteral("timed-out");
            break;
        case SelectionText::Kind::text:
            break;
        }
        DebugLogger::log(QStringLiteral("Selection probe primary selection unavailable: reason=") + reason);
        co_return SelectedTextProbeResult {};
    }
    const QString text = withUnixLineEnds(read.text);
    if (text.trimmed().isEmpty()) {
        DebugLogger::log(QStringLiteral("Selection probe primary selection was empty: chars=%1").arg(text.size()));
        co_return SelectedTextProbeResult { SelectedTextProbeResult::Kind::noSelection, {} };
    }
    co_return SelectedTextProbeResult { SelectedTextProbeResult::Kind::text, text };
}

std::optional<quint64> AutoPasteService::ownWindowWithKeyboard() const
{
    return m_keyboard.ownWindowWithKeyboard();
}

// The workspace is asked at each call, because another window can come to the front while a
// coroutine is suspended. A method that must stay consistent, such as pasteText, keeps the first
// answer and passes it along.
bool AutoPasteService::frontIsTerminal()
{
    const auto front = m_workspace.frontmostApplication();
    return front && isTerminalApplication(*front);
}

// Pairs the text with the window of this program that had the keyboard when the read began, if
// there was one. That number has the form pasteText and pasteImage take as selectionWindow, which
// lets an answer go back into the window its selection came from.
QCoro::Task<AutoPasteService::InvocationSelection> AutoPasteService::captureSelectedTextAtInvocation(
    SelectedTextProbeTrigger trigger, CancellationToken token)
{
    // Before the read: the keyboard is where the person selected the text.
    const std::optional<quint64> ownWindow = ownWindowWithKeyboard();
    QString text = co_await readSelectedTextAtInvocation(trigger, std::move(token));
    co_return InvocationSelection { std::move(text), ownWindow };
}

// Tries the sources from the least to the most intrusive and returns trimmed text, or an empty
// string when none gives a selection. Accessibility text wins at once. A terminal is settled by
// its primary selection alone. Elsewhere a primary selection has to be confirmed by a marker copy,
// and with no primary selection a plain copy is tried if accessibility gave no answer. Exceptions
// from the copies are logged and end as an empty string, so a caller cannot tell a failure from an
// empty selection except in the log.
QCoro::Task<QString> AutoPasteService::readSelectedTextAtInvocation(
    SelectedTextProbeTrigger trigger, CancellationToken token)
{
    QElapsedTimer started;
    started.start();
    const QString name = toString(trigger);
    DebugLogger::log(QStringLiteral("Selection capture at invocation started: trigger=%1").arg(name));
    // A guard left armed by an earlier failed copy holds the clipboard contents of that time; it
    // is let go before this read starts to work with the clipboard itself.
    m_lateCopyGuard.disarm(QStringLiteral("new-selection-read"));
    auto endEmpty = [&](const QString &result) {
        DebugLogger::log(QStringLiteral("perf: selection capture at invocation end durationMs=%1 result=%2")
                             .arg(ms(started), result));
        return QString();
    };

    const SelectedTextProbeResult probe = co_await accessibilitySelectionProbeSnapshot();
    if (probe.kind == SelectedTextProbeResult::Kind::text) {
        const QString trimmed = probe.text.trimmed();
        DebugLogger::log(QStringLiteral(
            "Selection capture at invocation succeeded via accessibility: trigger=%1, chars=%2, durationMs=%3")
                             .arg(name)
                             .arg(trimmed.size())
                             .arg(ms(started)));
        co_return trimmed;
    }

    // Both ways through this branch return, so a terminal seen in front here is not sent the copy
    // stroke further down.
    if (frontIsTerminal()) {
        // A terminal has no other way to say what is highlighted, and Ctrl+C would interrupt the
        // program running in it: its primary selection is the selection.
        const SelectedTextProbeResult primary = co_await primarySelectionProbe();
        if (primary.kind == SelectedTextProbeResult::Kind::text) {
            const QString trimmed = primary.text.trimmed();
            DebugLogger::log(QStringLiteral("Selection capture at invocation succeeded via primary selection: "
                                            "trigger=%1, chars=%2, durationMs=%3")
                                 .arg(name)
                                 .arg(trimmed.size())
                                 .arg(ms(started)));
            co_return trimmed;
        }
        DebugLogger::log(
            QStringLiteral("Selection capture at invocation skipped copy fallback: trigger=%1, reason=terminal")
                .arg(name));
        co_return endEmpty(QStringLiteral("empty-terminal"));
    }

    // Anywhere else the primary selection is only a hint: browsers and editors keep it after the
    // highlight is gone (a click, End, Tab to another field), so it may name text the user no
    // longer has selected.
    const SelectedTextProbeResult primary = co_await primarySelectionProbe();
    // Two answers combine here. No hint and noSelection agree that nothing is selected, so the
    // read ends. No hint and no accessibility answer leaves the question open and goes on to the
    // plain copy. A hint goes on to the marker copy whatever accessibility said, since the bus may
    // report an empty selection where text is highlighted.
    const bool hint = primary.kind == SelectedTextProbeResult::Kind::text;
    if (!hint && probe.kind == SelectedTextProbeResult::Kind::noSelection) {
        DebugLogger::log(QStringLiteral(
            "Selection capture at invocation skipped copy fallback: trigger=%1, reason=ax-empty-selection")
                             .arg(name));
        co_return endEmpty(QStringLiteral("empty-noSelection"));
    }
    // Opening the helpers panel sends no key stroke to the application, so from here on it ends
    // empty even with a hint. It can still get text from accessibility or, in a terminal, from the
    // primary selection, as both were tried above.
    if (trigger == SelectedTextProbeTrigger::helpersPanelOpen) {
        DebugLogger::log(
            QStringLiteral("Selection capture at invocation skipped copy fallback: trigger=helpersPanelOpen"
                           "%1")
                .arg(hint ? QStringLiteral(", reason=primary-unconfirmed") : QString()));
        co_return endEmpty(QStringLiteral("empty-noFallback"));
    }

    // A hold keeps its keys down, so waiting for the modifiers would use up the whole settle
    // deadline; that trigger copies straight away.
    const bool waitForInput = trigger != SelectedTextProbeTrigger::helperHold;
    if (hint) {
        // An application copies its selection and nothing when there is none: a copy through a
        // marker, which leaves the user's clipboard as it was, tells which.
        DebugLogger::log(
            QStringLiteral("Selection capture at invocation confirming the primary selection with a "
                           "copy: trigger=%1, accessibility=%2")
                .arg(name,
                    probe.kind == SelectedTextProbeResult::Kind::noSelection ? QStringLiteral("empty-selection")
                                                                             : QStringLiteral("unavailable")));
        // Stays empty when the copy throws, which keeps a failed probe apart from a copy that ran
        // and is then judged by confirmPrimarySelection.
        std::optional<QString> copied;
        try {
            copied = withUnixLineEnds(co_await copySelectedTextWithClipboardMarker(waitForInput, token));
        } catch (const std::exception &error) {
            DebugLogger::log(QStringLiteral("Selection capture at invocation could not confirm the primary selection: "
                                            "trigger=%1, errorType=%2, error=%3")
                                 .arg(name, errorTypeName(error), errorDescription(error)));
        }
        if (!copied)
            co_return endEmpty(QStringLiteral("empty-primaryUnconfirmed"));
        const Confirmation confirmation = confirmPrimarySelection(primary.text, *copied, probe.kind);
        if (confirmation == Confirmation::refused) {
            // The application said nothing is selected, and its copy is not the highlighted
            // text (an editor copies the whole line then): nothing is taken.
            DebugLogger::log(QStringLiteral("Selection capture at invocation refused a copy that differs from the "
                                            "primary selection: trigger=%1, copiedChars=%2, primaryChars=%3")
                                 .arg(name)
                                 .arg(copied->size())
                                 .arg(primary.text.size()));
            co_return endEmpty(QStringLiteral("empty-primaryMismatch"));
        }
        // The copied text is taken, not the primary selection, even when the two match: they are
        // compared with white space collapsed, so the spacing may differ and the application's
        // copy decides it.
        const QString trimmed = copied->trimmed();
        DebugLogger::log(QStringLiteral("Selection capture at invocation succeeded via confirmed primary selection: "
                                        "trigger=%1, chars=%2, durationMs=%3, sameAsPrimary=%4")
                             .arg(name)
                             .arg(trimmed.size())
                             .arg(ms(started))
                             .arg(boolText(confirmation == Confirmation::same)));
        co_return trimmed;
    }

    // Reached only with no primary hint and no accessibility answer. copySelectedText asks
    // accessibility again once the modifiers have settled, so a bus that was late the first time
    // can still spare the user a synthetic copy.
    try {
        const QString copied = co_await copySelectedText(waitForInput, token);
        const QString trimmed = copied.trimmed();
        DebugLogger::log(QStringLiteral(
            "Selection capture at invocation succeeded via copy fallback: trigger=%1, chars=%2, durationMs=%3")
                             .arg(name)
                             .arg(trimmed.size())
                             .arg(ms(started)));
        co_return trimmed;
    } catch (const std::exception &error) {
        DebugLogger::log(
            QStringLiteral("Selection capture at invocation copy fallback failed: trigger=%1, errorType=%2, error=%3")
                .arg(name, errorTypeName(error), errorDescription(error)));
    }
    co_return endEmpty(QStringLiteral("empty"));
}

// Decides whether a marker copy may stand as the selection. Suppose the primary selection is "foo"
// and the copy is the whole line "foo = 1". If accessibility reported noSelection the result is
// refused; if it gave no answer the result is different, and the caller takes "foo = 1". A copy of
// "a  b" against a primary "a b" counts as same, because simplified() collapses runs of white
// space. A blank copy is refused in either case.
AutoPasteService::Confirmation AutoPasteService::confirmPrimarySelection(
    const QString &primary, const QString &copied, SelectedTextProbeResult::Kind accessibility)
{
    if (copied.trimmed().isEmpty())
        return Confirmation::refused;
    // Rich text copies may space lines and blanks differently from the highlighted text.
    if (copied.simplified() == primary.simplified())
        return Confirmation::same;
    // Where the accessibility bus could not answer, the copy is the application's own word on
    // what is selected; where it said "nothing", only the highlighted text itself overrides it.
    return accessibility == SelectedTextProbeResult::Kind::noSelection ? Confirmation::refused
                                                                       : Confirmation::different;
}

// Polls until none of the settle modifiers is down or the deadline passes, and returns normally
// both ways. The outcome goes only to the log, so callers must not take a return as proof that the
// keys are up. The test comes before the first sleep, so nothing is delayed when no modifier is
// held.
QCoro::Task<void> AutoPasteService::waitForModifiersToSettle(const QString &logPrefix)
{
    DebugLogger::log(logPrefix + QStringLiteral(" waiting for physical modifiers to settle"));
    QElapsedTimer started;
    started.start();
    // The deadline runs on the injected clock, the same one sleepFor uses; the QElapsedTimer
    // serves only the durations in the log.
    const qint64 deadline = m_clock.elapsedMs() + modifierSettleDeadline.count();
    bool released = false;
    while (m_clock.elapsedMs() < deadline) {
        if (!(m_keyboard.physicalModifiers() & settleModifiers())) {
            released = true;
            break;
        }
        // Not tied to the run's token: a cancelled run still waits out this short bound rather
        // than spinning, and the copy that follows notices the cancellation.
        co_await sleepFor(modifierSettlePoll, CancellationToken(), m_clock);
    }
    DebugLogger::log(released
            ? QStringLiteral("perf: physical modifier settle completed durationMs=%1").arg(ms(started))
            : QStringLiteral("perf: physical modifier settle timed out durationMs=%1").arg(ms(started)));
    DebugLogger::log(logPrefix + QStringLiteral(" physical modifier wait completed durationMs=%1").arg(ms(started)));
}

// The same polling as the modifier wait, for ordinary keys, but tied to the token: cancelling the
// run throws out of the sleep here. When the deadline passes with a key still down it returns
// normally, and the paste goes on to its remaining checks.
QCoro::Task<void> AutoPasteService::waitForKeysToGoUp(CancellationToken token)
{
    QElapsedTimer started;
    started.start();
    const qint64 deadline = m_clock.elapsedMs() + keyReleaseDeadline.count();
    bool released = false;
    while (m_clock.elapsedMs() < deadline) {
        if (!m_keyboard.nonModifierKeyDown()) {
            released = true;
            break;
        }
        co_await sleepFor(modifierSettlePoll, token, m_clock);
    }
    DebugLogger::log(QStringLiteral("Paste waited for held keys to go up: released=%1 durationMs=%2")
                         .arg(boolText(released), ms(started)));
}

// Sleeps for up to one tick and wakes early when the clipboard changes or the run is cancelled.
// Cancellation is thrown; a change and a plain timeout both return normally, so the caller has to
// compare the change count to tell them apart.
QCoro::Task<void> AutoPasteService::waitForClipboardChange(
    quint64 seenCount, std::chrono::milliseconds tick, CancellationToken token)
{
    token.throwIfCancelled();
    // A change that came before this call, for example while the last text was being read, would
    // not trigger the handler installed below, so it is looked for first.
    if (m_pasteboard.changeCount() != seenCount) {
        co_return;
    }
    // One source serves both reasons to wake. The callbacks hold copies of it, and the wait
    // depends on those copies sharing one state with the token the sleep is given. Cancelling it
    // says only "wake up"; the run's own token is untouched.
    CancellationSource wake;
    const auto cancelCallback = token.onCancel([wake]() mutable { wake.cancel(); });
    m_pasteboard.setChangeHandler([wake]() mutable { wake.cancel(); });
    try {
        co_await sleepFor(tick, wake.token(), m_clock);
    } catch (const CancellationError &) {
        // The clipboard changed, or the run was cancelled: told apart below.
    }
    // Handler and callback are taken down before the check that may throw, so neither is left
    // behind to fire for a wait that has ended.
    m_pasteboard.setChangeHandler({});
    token.removeCallback(cancelCallback);
    token.throwIfCancelled();
}

// Waits for clipboard changes and shows each new content to the judge: take returns the text, stop
// gives up, and skip waits for another change until the deadline. The result has three forms: a
// text, cancelled set, or neither for a stop or a timeout. Cancellation is returned and not
// thrown, so that the callers can first put the user's clipboard back.
QCoro::Task<AutoPasteService::CopiedText> AutoPasteService::waitForCopiedText(quint64 seenCount, qint64 deadline,
    CancellationToken token, std::function<CopyVerdict(const SelectionText &read, const QString &text)> judge)
{
    while (m_clock.elapsedMs() < deadline) {
        try {
            // The last tick is cut to the time left: with 30 ms to go and a longer poll interval,
            // the sleep is 30 ms, so the wait does not overrun its deadline by a whole poll.
            const auto tick = std::min(copyPoll, std::chrono::milliseconds(deadline - m_clock.elapsedMs()));
            co_await waitForClipboardChange(seenCount, tick, token);
        } catch (const CancellationError &) {
            co_return CopiedText { std::nullopt, true };
        }
        const quint64 current = m_pasteboard.changeCount();
        if (current == seenCount)
            continue;
        // Remembering the count before the read means one change is judged once, and a further
        // change made during the read differs from it and is picked up by the next turn.
        seenCount = current;
        // The deadline may have passed by the time a change is noticed. At 3 ms past it the
        // difference is -3, and max() turns that into 1, so the read gets a short positive timeout
        // instead of a negative one.
        const auto left = std::chrono::milliseconds(std::max<qint64>(1, deadline - m_clock.elapsedMs()));
        const SelectionText read = co_await m_pasteboard.readText(left);
        // The read does not take the token, so a cancellation during it shows up only here, before
        // the judge can accept a text for a run that has ended.
        if (token.isCancelled())
            co_return CopiedText { std::nullopt, true };
        // The judge is given an empty text for content that is not text, and the read itself, so
        // it can tell an image or a timeout from a blank string.
        const QString text = read.kind == SelectionText::Kind::text ? withUnixLineEnds(read.text) : QString();
        switch (judge(read, text)) {
        case CopyVerdict::take:
            co_return CopiedText { text, false };
        case CopyVerdict::stop:
            co_return CopiedText {};
        case CopyVerdict::skip:
            break;
        }
    }
    co_return CopiedText {};
}

// Turns a refused key stroke into an exception. Copies and pastes both send their strokes through
// here, so a failure cannot pass for a stroke that was sent.
void AutoPasteService::postShortcutKey(quint16 keyCode, ModifierFlags modifiers)
{
    if (!m_keyboard.postKeyStroke(keyCode, modifiers))
        throw Error(Error::Kind::eventCreationFailed);
}

// Collects the rest of the saved contents, puts them back on the clipboard and returns them,
// because the callers may still need them to arm the late-copy guard. It uses up the reading. A
// restore that fails is logged and not thrown, which leaves the caller's own error as the one
// reported.
QCoro::Task<ClipboardService::Snapshot> AutoPasteService::restoreSnapshot(
    std::unique_ptr<PasteboardReading> reading, const QString &logPrefix)
{
    ClipboardService::Snapshot saved = co_await ClipboardService::completeSnapshot(std::move(reading));
    const bool restored = m_clipboard.restore(saved);
    DebugLogger::log(logPrefix + QStringLiteral(" clipboard restore completed: didRestore=") + boolText(restored));
    co_return saved;
}

// Copies the selection without a marker, relying on the change count to show that the application
// answered. The text is returned untrimmed. After a successful copy it stays on the clipboard,
// unlike with the marker probe; the saved contents are put back only when the clipboard changed
// without giving usable text. Throws copyTimedOut when nothing usable arrives and
// CancellationError when the run is cancelled.
QCoro::Task<QString> AutoPasteService::copySelectedText(bool waitForInputToSettle, CancellationToken token)
{
    const QString prefix = QStringLiteral("Selection probe");
    QElapsedTimer started;
    started.start();
    DebugLogger::log(QStringLiteral("Selection probe started: waitForInputToSettle=") + boolText(waitForInputToSettle));

    if (!m_accessibility.isProcessTrusted()) {
        DebugLogger::log(QStringLiteral("Selection probe failed before copy: Accessibility permission is not trusted"));
        throw Error(Error::Kind::accessibilityPermissionRequired);
    }
    // Checked here as well as in the caller, since a terminal may have come to the front in
    // between and Ctrl+C would interrupt the program running in it.
    if (frontIsTerminal()) {
        DebugLogger::log(QStringLiteral("Selection probe skipped synthetic copy: a terminal is in front"));
        throw Error(Error::Kind::copyTimedOut);
    }
    m_lateCopyGuard.disarm(QStringLiteral("new-copy"));

    // The owner of the user's clipboard is asked for its contents while the modifiers settle; it
    // answers even after the copy below has taken the clipboard from it.
    auto snapshotRequest = m_clipboard.beginSnapshot();
    if (waitForInputToSettle)
        co_await waitForModifiersToSettle(prefix);
    std::unique_ptr<PasteboardReading> saved = co_await std::move(snapshotRequest);

    // Asked after the modifiers have settled and before any key stroke, so a selection the bus can
    // name is returned with the clipboard unchanged.
    const SelectedTextProbeResult probe = co_await accessibilitySelectionProbeSnapshot();
    if (probe.kind == SelectedTextProbeResult::Kind::text) {
        DebugLogger::log(QStringLiteral("Selection probe succeeded via accessibility selected text: chars=%1, "
                                        "trimmedChars=%2, durationMs=%3")
                             .arg(probe.text.size())
                             .arg(probe.text.trimmed().size())
                             .arg(ms(started)));
        co_return probe.text;
    }
    DebugLogger::log(QStringLiteral(
        "Selection probe accessibility selected text unavailable; probing clipboard with synthetic copy"));

    // Not cleared first: an application that copies nothing then leaves the user's clipboard as
    // it was, and the change count alone tells a fresh copy.
    const quint64 initialCount = m_pasteboard.changeCount();
    DebugLogger::log(
        QStringLiteral("Selection probe clipboard observed before copy: changeCount=%1").arg(initialCount));

    try {
        // The stroke sent is Ctrl+C, although the log messages call it Cmd+C.
        postShortcutKey(keyCodeC, ModifierFlag::control);
    } catch (const Error &error) {
        DebugLogger::log(QStringLiteral("Selection probe failed to post synthetic Cmd+C: ") + error.message());
        throw;
    }
    DebugLogger::log(QStringLiteral("Selection probe posted synthetic Cmd+C"));

    QElapsedTimer copyStarted;
    copyStarted.start();
    // Content that is not text, or is blank, is skipped and not final: the wait goes on for a
    // later change until the deadline. The marker probe's judge differs here and stops at a blank
    // copy.
    const auto judge = [&](const SelectionText &read, const QString &text) {
        DebugLogger::log(QStringLiteral("Selection probe observed clipboard change after Cmd+C: initialChangeCount=%1, "
                                        "currentChangeCount=%2, elapsedMS=%3")
                             .arg(initialCount)
                             .arg(m_pasteboard.changeCount())
                             .arg(copyStarted.elapsed()));
        if (read.kind != SelectionText::Kind::text) {
            DebugLogger::log(
                QStringLiteral("Selection probe clipboard changed but no string data was available: elapsedMS=%1")
                    .arg(copyStarted.elapsed()));
            return CopyVerdict::skip;
        }
        if (text.trimmed().isEmpty()) {
            DebugLogger::log(QStringLiteral(
                "Selection probe clipboard copy produced empty text: chars=%1, trimmedChars=0, elapsedMS=%2")
                                 .arg(text.size())
                                 .arg(copyStarted.elapsed()));
            return CopyVerdict::skip;
        }
        DebugLogger::log(QStringLiteral("Selection probe succeeded via clipboard copy: chars=%1, trimmedChars=%2, "
                                        "elapsedMS=%3, durationMs=%4")
                             .arg(text.size())
                             .arg(text.trimmed().size())
                             .arg(copyStarted.elapsed())
                             .arg(ms(started)));
        return CopyVerdict::take;
    };
    // The time allowed starts after the stroke, so the modifier wait and the accessibility probe
    // above do not use it up.
    const qint64 deadline = m_clock.elapsedMs() + copyTimeout.count();
    const CopiedText copied = co_await waitForCopiedText(initialCount, deadline, token, judge);
    if (copied.text)
        co_return *copied.text;
    const bool cancelled = copied.cancelled;

    const quint64 finalCount = m_pasteboard.changeCount();
    ClipboardService::Snapshot userContents;
    // With a count of 7 before the stroke, a count of 8 here means the application replaced the
    // contents with something unusable, and they are put back. A count still at 7 means there is
    // nothing to undo; the snapshot is only completed, for the guard.
    if (finalCount != initialCount) {
        // The application put something on the clipboard that is no selection (blanks, an
        // image): the user's contents go back.
        userContents = co_await restoreSnapshot(std::move(saved), prefix);
    } else {
        userContents = co_await ClipboardService::completeSnapshot(std::move(saved));
        DebugLogger::log(QStringLiteral("Selection probe left the clipboard untouched so far"));
    }
    // The stroke is already out and the application may still answer it after this method has
    // given up, so the guard receives the user's contents. This has to come before both throws
    // below, as a cancelled run leaves the same stroke unanswered.
    m_lateCopyGuard.arm(std::move(userContents), prefix);
    if (cancelled)
        throw CancellationError();
    DebugLogger::log(
        QStringLiteral("Selection probe timed out with no selected text: timeoutMS=%1, initialChangeCount=%2, "
                       "finalChangeCount=%3, durationMs=%4")
            .arg(copyTimeout.count())
            .arg(initialCount)
            .arg(finalCount)
            .arg(ms(started)));
    throw Error(Error::Kind::copyTimedOut);
}

// Replaces the clipboard with a unique marker, sends Ctrl+C and waits for text other than the
// marker; that tells an application that copied from one that had nothing to copy, even if the
// selection equals what the user had on the clipboard. The user's contents are put back on success
// too. Returns untrimmed text and throws copyTimedOut when there is no selection,
// clipboardUnreadable when the contents could not be saved.
QCoro::Task<QString> AutoPasteService::copySelectedTextWithClipboardMarker(
    bool waitForInputToSettle, CancellationToken token)
{
    const QString prefix = QStringLiteral("Selection marker probe");
    QElapsedTimer started;
    started.start();
    DebugLogger::log(
        QStringLiteral("Selection marker probe started: waitForInputToSettle=") + boolText(waitForInputToSettle));

    if (!m_accessibility.isProcessTrusted()) {
        DebugLogger::log(
            QStringLiteral("Selection marker probe failed before copy: Accessibility permission is not trusted"));
        throw Error(Error::Kind::accessibilityPermissionRequired);
    }
    if (frontIsTerminal()) {
        // Ctrl+C would interrupt the program running in it; what it has highlighted is the
        // primary selection.
        const SelectedTextProbeResult primary = co_await primarySelectionProbe();
        if (primary.kind == SelectedTextProbeResult::Kind::text) {
            DebugLogger::log(QStringLiteral("Selection marker probe succeeded via primary selection in a terminal: "
                                            "chars=%1, durationMs=%2")
                                 .arg(primary.text.size())
                                 .arg(ms(started)));
            co_return primary.text;
        }
        DebugLogger::log(QStringLiteral("Selection marker probe found no selection in the terminal: durationMs=%1")
                             .arg(ms(started)));
        throw Error(Error::Kind::copyTimedOut);
    }

    m_lateCopyGuard.disarm(QStringLiteral("new-copy"));
    // Started before the wait and collected after it, so the owner of the clipboard can answer
    // while the modifiers settle. It must be complete up to the list of formats before the marker
    // is written.
    auto snapshotRequest = m_clipboard.beginSnapshotBeforeTakingOver();
    if (waitForInputToSettle)
        co_await waitForModifiersToSettle(prefix);
    std::unique_ptr<PasteboardReading> saved = co_await std::move(snapshotRequest);
    // A null reading passes this test; only a reading that is there but has not listed its formats
    // stops the probe.
    if (saved && !saved->listedFormats()) {
        // The marker would take the clipboard from an owner whose contents never reached us:
        // what the user had copied would be gone for good.
        DebugLogger::log(QStringLiteral("Selection marker probe left the clipboard alone: its owner did not list its "
                                        "formats, durationMs=%1")
                             .arg(ms(started)));
        throw Error(Error::Kind::clipboardUnreadable);
    }

    // From here on every way out puts the user's clipboard back.
    const QString marker = makeProbeMarker();
    m_pasteboard.clear();
    if (!m_pasteboard.writeString(marker)) {
        DebugLogger::log(QStringLiteral("Selection marker probe failed to write marker"));
        co_await restoreSnapshot(std::move(saved), prefix);
        throw Error(Error::Kind::copyTimedOut);
    }
    DebugLogger::log(
        QStringLiteral("Selection marker probe wrote marker: changeCount=%1").arg(m_pasteboard.changeCount()));

    // C++ allows no co_await inside a catch block, so the exception is stored, the clipboard is
    // restored outside the handler, and the error is then thrown on. Moving the restore into the
    // catch would not compile.
    std::exception_ptr strokeFailure;
    try {
        postShortcutKey(keyCodeC, ModifierFlag::control);
    } catch (const Error &error) {
        DebugLogger::log(QStringLiteral("Selection marker probe failed to post synthetic Cmd+C: ") + error.message());
        strokeFailure = std::current_exception();
    }
    if (strokeFailure) {
        co_await restoreSnapshot(std::move(saved), prefix);
        std::rethrow_exception(strokeFailure);
    }
    DebugLogger::log(QStringLiteral("Selection marker probe posted synthetic Cmd+C"));

    QElapsedTimer copyStarted;
    copyStarted.start();
    // The marker read back is skipped, because the application may still be about to copy. A blank
    // copy stops the wait: the application has answered, and what it copied is no selection.
    const auto judge = [&](const SelectionText &read, const QString &text) {
        if (read.kind != SelectionText::Kind::text || read.text == marker)
            return CopyVerdict::skip; // still the marker
        if (text.trimmed().isEmpty()) {
            DebugLogger::log(QStringLiteral("Selection marker probe clipboard copy produced empty text: chars=%1, "
                                            "trimmedChars=0, elapsedMS=%2")
                                 .arg(text.size())
                                 .arg(copyStarted.elapsed()));
            return CopyVerdict::stop;
        }
        DebugLogger::log(
            QStringLiteral("Selection marker probe succeeded via clipboard copy: chars=%1, trimmedChars=%2, "
                           "elapsedMS=%3, durationMs=%4")
                .arg(text.size())
                .arg(text.trimmed().size())
                .arg(copyStarted.elapsed())
                .arg(ms(started)));
        return CopyVerdict::take;
    };
    const qint64 deadline = m_clock.elapsedMs() + copyTimeout.count();
    // Counting starts from the value after the marker was written, with no suspension since then,
    // so the write itself is not taken for the application's answer.
    const CopiedText result = co_await waitForCopiedText(m_pasteboard.changeCount(), deadline, token, judge);
    const std::optional<QString> copied = result.text;
    const bool cancelled = result.cancelled;

    // A deadline that passed and a copy judged blank both arrive here, so this message and the
    // copyTimedOut below cover either case.
    if (!copied && !cancelled) {
        DebugLogger::log(QStringLiteral("Selection marker probe timed out with no selected text: timeoutMS=%1, "
                                        "finalChangeCount=%2, durationMs=%3")
                             .arg(copyTimeout.count())
                             .arg(m_pasteboard.changeCount())
                             .arg(ms(started)));
    }
    // Runs for success, timeout, blank copy and cancellation alike, and therefore stands before
    // every throw that follows.
    ClipboardService::Snapshot userContents = co_await restoreSnapshot(std::move(saved), prefix);
    // Needed only when no copy was taken: the application may still answer the stroke and
    // overwrite the contents just restored.
    if (!copied)
        m_lateCopyGuard.arm(std::move(userContents), prefix);
    if (cancelled)
        throw CancellationError();
    if (!copied)
        throw Error(Error::Kind::copyTimedOut);
    co_return *copied;
}

// Puts the text on the clipboard and sends the paste stroke; the user's earlier clipboard contents
// are not brought back. If a later check refuses the stroke, the exception leaves the text on the
// clipboard, where it can still be pasted by hand. selectionWindow names the one window of this
// program that may receive the paste.
QCoro::Task<void> AutoPasteService::pasteText(
    QString text, std::function<void()> onDispatch, CancellationToken token, std::optional<quint64> selectionWindow)
{
    QElapsedTimer started;
    started.start();
    DebugLogger::log(QStringLiteral("perf: auto-paste text begin chars=%1").arg(text.size()));
    if (!m_accessibility.isProcessTrusted()) {
        DebugLogger::log(
            QStringLiteral("perf: auto-paste text rejected reason=accessibility durationMs=%1").arg(ms(started)));
        throw Error(Error::Kind::accessibilityPermissionRequired);
    }
    // A guard still armed from a failed copy holds older contents for the clipboard and must not
    // act on the text about to be written.
    m_lateCopyGuard.disarm(QStringLiteral("paste"));
    const bool terminal = frontIsTerminal();
    if (terminal) {
        const QString safe = terminalSafeText(text);
        // The count includes carriage returns of joined line ends: "a\r\nb" has 4 units and "a\nb"
        // has 3, so the log says one was removed although no other control character was there.
        if (safe.size() != text.size())
            DebugLogger::log(QStringLiteral("Auto-paste removed control characters before pasting into a terminal: "
                                            "removed=%1")
                                 .arg(text.size() - safe.size()));
        text = safe;
    }
    QElapsedTimer write;
    write.start();
    m_pasteboard.clear();
    if (!m_pasteboard.writeString(text)) {
        DebugLogger::log(
            QStringLiteral("perf: auto-paste text rejected reason=clipboardWrite durationMs=%1").arg(ms(started)));
        throw Error(Error::Kind::clipboardWriteFailed);
    }
    // Terminals paste the primary selection with Shift+Insert (some the clipboard): both hold it.
    if (terminal && !m_pasteboard.writePrimaryString(text))
        DebugLogger::log(QStringLiteral("Auto-paste could not take the primary selection for the terminal"));
    DebugLogger::log(QStringLiteral("perf: auto-paste text clipboard-write durationMs=%1 changeCount=%2")
                         .arg(ms(write))
                         .arg(m_pasteboard.changeCount()));
    // The terminal answer from the start is passed on and not asked again, because the text was
    // cleaned and the primary selection filled for that answer; the stroke has to match them.
    co_await pasteClipboardContents(std::move(onDispatch), terminal, selectionWindow, token);
    DebugLogger::log(QStringLiteral("perf: auto-paste text end durationMs=%1").arg(ms(started)));
}

// Image counterpart of pasteText, with the same permission check and guard handling. Its stroke is
// Ctrl+V only, as a terminal in front ends the paste with imageIntoTerminal.
QCoro::Task<void> AutoPasteService::pasteImage(QByteArray data, QString mimeType, std::function<void()> onDispatch,
    CancellationToken token, std::optional<quint64> selectionWindow)
{
    if (!m_accessibility.isProcessTrusted())
        throw Error(Error::Kind::accessibilityPermissionRequired);
    m_lateCopyGuard.disarm(QStringLiteral("paste"));
    // Written before the terminal check on purpose: the error for a terminal tells the user that
    // the image is on the clipboard, which holds only in this order.
    if (!m_clipboard.writeImage(data, mimeType)) {
        DebugLogger::log(QStringLiteral("Auto-paste image skipped: the clipboard did not take the image"));
        throw Error(Error::Kind::clipboardWriteFailed);
    }
    if (frontIsTerminal()) {
        // Ctrl+V would type a control character into it, Shift+Insert an older text.
        DebugLogger::log(QStringLiteral("Auto-paste image skipped: a terminal is in front; the image is on the "
                                        "clipboard"));
        throw Error(Error::Kind::imageIntoTerminal);
    }
    co_await pasteClipboardContents(std::move(onDispatch), false, selectionWindow, token);
}

// Sends the paste stroke for contents already on the clipboard. The waits come first and the
// refusals last, so that the checks describe the keyboard as it is when the stroke goes out:
// nothing suspends between the cancellation check and the stroke. Adding a co_await in that
// stretch would let the keyboard change hands unseen.
QCoro::Task<void> AutoPasteService::pasteClipboardContents(
    std::function<void()> onDispatch, bool terminal, std::optional<quint64> selectionWindow, CancellationToken token)
{
    QElapsedTimer started;
    started.start();
    DebugLogger::log(QStringLiteral("perf: paste clipboard begin"));
    co_await sleepFor(pasteWaitBefore, token, m_clock);
    DebugLogger::log(QStringLiteral("perf: paste clipboard after-preparation-sleep durationMs=%1").arg(ms(started)));

    // The shortcut's key still held repeats, and each repeat hands the keyboard to the shortcut's
    // grab for a moment: a Ctrl+V sent then reaches the grab instead of the field, and is lost.
    if (m_keyboard.nonModifierKeyDown())
        co_await waitForKeysToGoUp(token);
    // A Super or Alt still held would turn Ctrl+V into another shortcut: give it a short while
    // (the key stroke lets go of whatever is still down).
    if (m_keyboard.physicalModifiers() & settleModifiers())
        co_await waitForModifiersToSettle(QStringLiteral("Paste"));
    // The modifier wait ignores the token, so a run cancelled during it is caught here, before
    // anything is pasted.
    token.throwIfCancelled();
    // Opening the helpers panel holds the keyboard: the stroke would come back to the hold and be
    // lost there, or paste into the panel that takes over. The person is told instead.
    if (m_keyboard.keyboardHeld()) {
        DebugLogger::log(QStringLiteral("Paste not sent: the keyboard is held for the helpers panel"));
        throw Error(Error::Kind::keyboardHeld);
    }
    // Nor into a window of ours that took the keyboard after the run began: the helpers panel
    // opened while the answer was on its way would get the answer typed into its search. The
    // window of ours the run's selection was read in, still with the keyboard, takes its answer.
    if (const std::optional<quint64> ours = m_keyboard.ownWindowWithKeyboard(); ours && ours != selectionWindow) {
        // An empty selectionWindow differs from any window number, so a run that did not read its
        // selection in a window of ours is refused here too. With window 5 in both places the
        // condition is false and the paste goes on.
        DebugLogger::log(QStringLiteral("Paste not sent: a window of Quillmot has the keyboard"));
        throw Error(Error::Kind::ownWindowHasKeyboard);
    }

    QElapsedTimer stroke;
    stroke.start();
    // Shift+Insert is for terminals, where Ctrl+V would type a control character. For other
    // windows the stroke is Ctrl+V, which the log calls Cmd+V.
    if (terminal)
        postShortcutKey(keyCodeInsert, ModifierFlag::shift);
    else
        postShortcutKey(keyCodeV, ModifierFlag::control);
    DebugLogger::log(
        QStringLiteral("perf: paste clipboard posted %1 durationMs=%2 totalMs=%3")
            .arg(terminal ? QStringLiteral("Shift+Insert") : QStringLiteral("Cmd+V"), ms(stroke), ms(started)));

    // Called once the stroke has been posted and before the closing wait, so a caller learns of
    // the paste without that delay. A refusal or cancellation before the stroke means it is not
    // called, and it may be left empty.
    if (onDispatch) {
        QElapsedTimer dispatch;
        dispatch.start();
        onDispatch();
        DebugLogger::log(QStringLiteral("perf: paste clipboard onDispatch returned durationMs=%1 totalMs=%2")
                             .arg(ms(dispatch), ms(started)));
    }
    // A cancellation during this wait still throws, although the stroke is already out; a caller
    // that needs to know whether the paste was sent has to go by onDispatch and not by the
    // exception.
    co_await sleepFor(pasteWaitAfter, token, m_clock);
    DebugLogger::log(QStringLiteral("perf: paste clipboard end durationMs=%1").arg(ms(started)));
}

// Estimates whether a paste would land in an editable field. It sends nothing and changes nothing,
// and a true result may rest on a missing answer and not on a field that was seen.
QCoro::Task<bool> AutoPasteService::focusedEditablePasteTargetAvailable()
{
    if (!m_accessibility.isProcessTrusted()) {
        DebugLogger::log(QStringLiteral("Auto-paste target probe skipped: Accessibility permission is not trusted"));
        co_return false;
    }
    const auto focused = co_await m_accessibility.focusedElement();
    if (!focused.ok()) {
        const AccessibilityStatus status = focused.status;
        // Many X11 programs (terminals above all) never answer on the accessibility bus, and
        // browsers without a screen reader list their window but no focused element in it: that
        // silence says nothing about the field, so the paste is tried there, however it shows.
        const bool silent = status == AccessibilityStatus::apiDisabled || status == AccessibilityStatus::timedOut
            || status == AccessibilityStatus::noApplication || status == AccessibilityStatus::noFocusedElement;
        // Silence counts as a target only with a window in front to receive the stroke. Any other
        // failure status, or silence with no window, gives false.
        if (silent && m_workspace.frontmostApplication()) {
            DebugLogger::log(QStringLiteral("Auto-paste target probe: no accessibility answer for the window in front "
                                            "result=%1, available=true")
                                 .arg(int(status)));
            co_return true;
        }
        DebugLogger::log(
            QStringLiteral("Auto-paste target probe failed: focused element unavailable result=%1").arg(int(status)));
        co_return false;
    }
    const AccessibleElement &element = *focused.value;
    // An element must be marked editable in both cases; beyond that either text interface is
    // enough. An editable element with hasText but not hasEditableText gives valueSettable false
    // and rangeSettable true, and so counts as a target.
    const bool valueSettable = element.editable && element.hasEditableText;
    const bool rangeSettable = element.editable && element.hasText;
    const bool available = valueSettable || rangeSettable;
    DebugLogger::log(QStringLiteral("Auto-paste target probe completed: role=%1, valueSettable=%2, "
                                    "selectedTextRangeSettable=%3, available=%4")
                         .arg(element.role.isEmpty() ? QStringLiteral("nil") : element.role, boolText(valueSettable),
                             boolText(rangeSettable), boolText(available)));
    co_return available;
}

// Asks the accessibility client to switch support on. The answer is only logged, so a caller that
// needs to know whether it worked has to check the permission itself.
void AccessibilityPermissionService::openSettings(AccessibilityClient &accessibility)
{
    const bool on = accessibility.requestAccessibility();
    DebugLogger::log(QStringLiteral("Accessibility support switch requested: enabled=") + boolText(on));
}

} // namespace quillmot
