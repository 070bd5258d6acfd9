#pragma once

#include "core/CancellableTask.h"
#include "core/Clock.h"
#include "core/Error.h"
#include "platform/ModifierFlags.h"
#include "system/ClipboardService.h"
#include "system/LateCopyGuard.h"

#include <QCoroTask>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

namespace quillmot {

class AccessibilityClient;
class KeyboardSynthesizer;
class Pasteboard;
class Workspace;

// Reads the selection of the application in front and pastes results into it. The selection is
// read through the accessibility bus first; where that cannot answer, a synthetic copy asks the
// application, confirming the primary selection when the application in front holds one (it may
// be left over from a highlight that is gone). A copy leaves the user's clipboard as it was
// whenever it did not produce the selection, also when the application copies too late.
// Terminals never get a synthetic copy or Ctrl+V: their selection is the primary one and they
// paste with Shift+Insert, without control characters. Every text read has its line ends as LF.
class AutoPasteService {
public:
    // Why the selection is read; log lines name the case.
    enum class SelectedTextProbeTrigger { askPanelOpen, helpersPanelOpen, helperPress, helperHold };

    // What one accessibility read found.
    struct SelectedTextProbeResult {
        enum class Kind { text, noSelection, unavailable };
        Kind kind = Kind::unavailable;
        QString text; // untrimmed, for `text`
    };

    class Error : public quillmot::Error {
    public:
        enum class Kind {
            accessibilityPermissionRequired,
            eventCreationFailed,
            copyTimedOut,
            clipboardUnreadable,
            imageIntoTerminal,
            clipboardWriteFailed,
            keyboardHeld,
            ownWindowHasKeyboard,
        };
        explicit Error(Kind kind);
        Kind kind() const noexcept { return m_kind; }
        static QString description(Kind kind);

    private:
        Kind m_kind;
    };

    // What a run read at its invocation: the trimmed selection ("" when there is none or it could
    // not be read), and the window of ours the keyboard was in as it was read (none: another
    // application's). That window is the run's own: its answer may be pasted there, into no other
    // window of ours, and no other run or opening lends it.
    struct InvocationSelection {
        QString text;
        std::optional<quint64> ownWindow;
    };

    // The probe marker's prefix; a marker is this, a new upper-case UUID and "__".
    static constexpr const char *probeMarkerPrefix = "__QUILLMOT_SELECTION_PROBE_";
    static constexpr quint16 keyCodeC = 8;
    static constexpr quint16 keyCodeV = 9;
    static constexpr quint16 keyCodeInsert = 114;
    static constexpr std::chrono::milliseconds modifierSettleDeadline { 180 };
    static constexpr std::chrono::milliseconds modifierSettlePoll { 10 };
    // How long a paste waits for a shortcut's key still held to go up; people let go of a
    // shortcut within this even when they hold it through a fast answer.
    static constexpr std::chrono::milliseconds keyReleaseDeadline { 2000 };
    // Long enough for a browser or an editor that is busy; the wait ends as soon as it copies.
    static constexpr std::chrono::milliseconds copyTimeout { 1000 };
    static constexpr std::chrono::milliseconds copyPoll { 20 };
    static constexpr std::chrono::milliseconds pasteWaitBefore { 120 };
    static constexpr std::chrono::milliseconds pasteWaitAfter { 350 };
    // The application in front answers for its primary selection within this, or it is passed by.
    static constexpr std::chrono::milliseconds primaryReadTimeout { 500 };

    // What a copy made to confirm a highlighted (primary) selection says about it.
    enum class Confirmation {
        same, // the copy is the highlighted text
        different, // another text, taken as the application's own word on its selection
        refused, // nothing, blanks, or another text where the application said nothing is selected
    };

    AutoPasteService(AccessibilityClient &accessibility, Pasteboard &pasteboard, KeyboardSynthesizer &keyboard,
        Workspace &workspace, Clock &clock = Clock::system());

    static QString toString(SelectedTextProbeTrigger trigger);
    static QString makeProbeMarker();
    // CRLF turned into LF: applications that offer Windows line ends under the plain text types
    // (GTK) would otherwise hand a helper text with stray carriage returns.
    static QString withUnixLineEnds(QString text);
    // The text as it may be pasted into a terminal: no control characters but tab and line feed,
    // no DEL, no C1 controls, no bidirectional overrides or isolates; line ends as LF.
    static QString terminalSafeText(const QString &text);
    static Confirmation confirmPrimarySelection(
        const QString &primary, const QString &copied, SelectedTextProbeResult::Kind accessibility);

    // The selection, and the window of ours it was read in. Never throws. Accessibility first. In a terminal, then its
    // primary selection. Anywhere else the primary selection only hints: a copy through a marker confirms it (an
    // application copies nothing when nothing is selected); without a hint, a synthetic copy. The helpers panel never
    // copies.
    QCoro::Task<InvocationSelection> captureSelectedTextAtInvocation(
        SelectedTextProbeTrigger trigger, CancellationToken token = {});
    // Copies through the clipboard with a probe marker and always puts the user's clipboard back.
    // The copied text, untrimmed; throws Error (copyTimedOut when no text came) or CancellationError.
    // In a terminal it reads the primary selection instead.
    QCoro::Task<QString> copySelectedTextWithClipboardMarker(bool waitForInputToSettle, CancellationToken token = {});
    // The copy fallback of the capture: the copied text stays on the clipboard. The clipboard is
    // not cleared first, so when nothing is copied the user's contents were never touched; when
    // the application copied something that is no text, they are put back. Throws like the
    // marker copy; never copies in a terminal (copyTimedOut).
    QCoro::Task<QString> copySelectedText(bool waitForInputToSettle, CancellationToken token = {});
    QCoro::Task<SelectedTextProbeResult> accessibilitySelectionProbeSnapshot();
    // The primary selection, when the application in front holds it; the text is untrimmed.
    QCoro::Task<SelectedTextProbeResult> primarySelectionProbe();

    // Puts the text on the clipboard and pastes it into the window in front (120 ms before the
    // key stroke, 350 ms after it). Into a window of ours only when it is `selectionWindow`, the
    // one the run's own selection was read in (InvocationSelection::ownWindow), still holding the
    // keyboard. The clipboard keeps the text. A terminal gets the text as the
    // primary selection too, and Shift+Insert. Throws Error or CancellationError; nothing is pasted
    // when the clipboard did not take the text (the key stroke would paste what it held before).
    QCoro::Task<void> pasteText(QString text, std::function<void()> onDispatch = {}, CancellationToken token = {},
        std::optional<quint64> selectionWindow = std::nullopt);
    // Puts the image on the clipboard and pastes it; a terminal takes no image (imageIntoTerminal,
    // the image stays on the clipboard). Like the text, never pasted when the write failed.
    QCoro::Task<void> pasteImage(QByteArray data, QString mimeType, std::function<void()> onDispatch = {},
        CancellationToken token = {}, std::optional<quint64> selectionWindow = std::nullopt);
    // Whether the focused element takes a paste. Where the accessibility bus has no answer for
    // the window in front (terminals, programs without accessibility) the paste is allowed.
    QCoro::Task<bool> focusedEditablePasteTargetAvailable();

    // The window of ours that has the keyboard now; none when another application's has it.
    std::optional<quint64> ownWindowWithKeyboard() const;

    ClipboardService &clipboard() { return m_clipboard; }
    const LateCopyGuard &lateCopyGuard() const { return m_lateCopyGuard; }

private:
    // The trimmed selection, or "" when there is none or it could not be read.
    QCoro::Task<QString> readSelectedTextAtInvocation(SelectedTextProbeTrigger trigger, CancellationToken token);
    QCoro::Task<SelectedTextProbeResult> accessibilitySelectionProbe();
    QCoro::Task<void> waitForModifiersToSettle(const QString &logPrefix);
    // Until no key but a modifier is down, at most `keyReleaseDeadline`.
    QCoro::Task<void> waitForKeysToGoUp(CancellationToken token);
    QCoro::Task<void> pasteClipboardContents(std::function<void()> onDispatch, bool terminal,
        std::optional<quint64> selectionWindow, CancellationToken token);
    bool frontIsTerminal();
    // Waits until the clipboard moves past `seenCount` or `tick` passes, whichever is first.
    QCoro::Task<void> waitForClipboardChange(
        quint64 seenCount, std::chrono::milliseconds tick, CancellationToken token);
    // What a synthetic copy's wait makes of each new clipboard content.
    enum class CopyVerdict { take, skip, stop };
    struct CopiedText {
        std::optional<QString> text;
        bool cancelled = false;
    };
    // Reads every new clipboard content (past `seenCount`) until `judge` takes one or stops the
    // wait, the deadline passes or the run is cancelled. `judge` gets the read and its text with
    // Unix line ends.
    QCoro::Task<CopiedText> waitForCopiedText(quint64 seenCount, qint64 deadline, CancellationToken token,
        std::function<CopyVerdict(const SelectionText &read, const QString &text)> judge);
    // The key with these modifiers (held ones are let go first); throws eventCreationFailed.
    void postShortcutKey(quint16 keyCode, ModifierFlags modifiers);
    // Waits for the snapshot begun by `reading`, then writes it back.
    // Returns what was written back.
    QCoro::Task<ClipboardService::Snapshot> restoreSnapshot(
        std::unique_ptr<PasteboardReading> reading, const QString &logPrefix);

    AccessibilityClient &m_accessibility;
    Pasteboard &m_pasteboard;
    KeyboardSynthesizer &m_keyboard;
    Workspace &m_workspace;
    Clock &m_clock;
    ClipboardService m_clipboard;
    LateCopyGuard m_lateCopyGuard { m_clipboard, m_clock };
};

// Turns the desktop's accessibility support on (the Linux counterpart of opening the privacy
// settings). Applications started before may need a restart to expose their selection.
class AccessibilityPermissionService {
public:
    static void openSettings(AccessibilityClient &accessibility);
};

} // namespace quillmot
