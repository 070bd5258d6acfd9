#pragma once

#include "core/CancellableTask.h"
#include "core/Clock.h"
#include "core/Error.h"
#include "platform/ModifierFlags.h"
#include "system/ClipboardService.h"

#include <QCoroTask>
#include <QString>

#include <chrono>
#include <functional>

namespace quillmot {

class AccessibilityClient;
class KeyboardSynthesizer;
class Pasteboard;
class Workspace;

// Reads the selection of the application in front and pastes results into it. The selection is
// read through the accessibility bus first; where that cannot answer, a synthetic copy borrows the
// clipboard and gives the user's contents back whenever it did not produce the selection.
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
        enum class Kind { accessibilityPermissionRequired, eventCreationFailed, copyTimedOut };
        explicit Error(Kind kind);
        Kind kind() const noexcept { return m_kind; }
        static QString description(Kind kind);

    private:
        Kind m_kind;
    };

    // The probe marker's prefix; a marker is this, a new upper-case UUID and "__".
    static constexpr const char *probeMarkerPrefix = "__QUILLMOT_SELECTION_PROBE_";
    static constexpr quint16 keyCodeC = 8;
    static constexpr quint16 keyCodeV = 9;
    static constexpr std::chrono::milliseconds modifierSettleDeadline { 180 };
    static constexpr std::chrono::milliseconds modifierSettlePoll { 10 };
    static constexpr std::chrono::milliseconds copyTimeout { 300 };
    static constexpr std::chrono::milliseconds copyPoll { 20 };
    static constexpr std::chrono::milliseconds pasteWaitBefore { 120 };
    static constexpr std::chrono::milliseconds pasteWaitAfter { 350 };

    AutoPasteService(AccessibilityClient &accessibility, Pasteboard &pasteboard, KeyboardSynthesizer &keyboard,
        Workspace &workspace, Clock &clock = Clock::system());

    static QString toString(SelectedTextProbeTrigger trigger);
    static QString makeProbeMarker();

    // The trimmed selection, or "" when there is none or it could not be read. Never throws.
    QCoro::Task<QString> captureSelectedTextAtInvocation(
        SelectedTextProbeTrigger trigger, CancellationToken token = {});
    // Copies through the clipboard with a probe marker and always puts the user's clipboard back.
    // The copied text, untrimmed; throws Error (copyTimedOut when no text came) or CancellationError.
    QCoro::Task<QString> copySelectedTextWithClipboardMarker(bool waitForInputToSettle, CancellationToken token = {});
    // The copy fallback of the capture: the copied text stays on the clipboard; when nothing is
    // copied the user's clipboard is put back. Throws like the marker copy.
    QCoro::Task<QString> copySelectedText(bool waitForInputToSettle, CancellationToken token = {});
    SelectedTextProbeResult accessibilitySelectionProbeSnapshot();

    // Puts the text on the clipboard and pastes it into the window in front (120 ms before the
    // key stroke, 350 ms after it). The clipboard keeps the text. Throws Error or CancellationError.
    QCoro::Task<void> pasteText(QString text, std::function<void()> onDispatch = {}, CancellationToken token = {});
    QCoro::Task<void> pasteImage(
        QByteArray data, QString mimeType, std::function<void()> onDispatch = {}, CancellationToken token = {});
    // Whether the focused element takes a paste. Where the accessibility bus has no answer for
    // the window in front (terminals, programs without accessibility) the paste is allowed.
    bool focusedEditablePasteTargetAvailable();

    ClipboardService &clipboard() { return m_clipboard; }

private:
    SelectedTextProbeResult accessibilitySelectionProbe();
    QCoro::Task<void> waitForModifiersToSettle(const QString &logPrefix);
    QCoro::Task<void> pasteClipboardContents(std::function<void()> onDispatch, CancellationToken token);
    // Waits until the clipboard moves past `seenCount` or `tick` passes, whichever is first.
    QCoro::Task<void> waitForClipboardChange(
        quint64 seenCount, std::chrono::milliseconds tick, CancellationToken token);
    // Ctrl (with Shift in a terminal) + the key; throws eventCreationFailed.
    void postShortcutKey(quint16 keyCode);
    bool restoreSnapshot(const ClipboardService::Snapshot &snapshot, const QString &logPrefix);

    AccessibilityClient &m_accessibility;
    Pasteboard &m_pasteboard;
    KeyboardSynthesizer &m_keyboard;
    Workspace &m_workspace;
    Clock &m_clock;
    ClipboardService m_clipboard;
};

// Turns the desktop's accessibility support on (the Linux counterpart of opening the privacy
// settings). Applications started before may need a restart to expose their selection.
class AccessibilityPermissionService {
public:
    static void openSettings(AccessibilityClient &accessibility);
};

} // namespace quillmot
