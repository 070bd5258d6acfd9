#pragma once

#include "model/HotkeyModifier.h"
#include "model/ShortcutRecordingIssue.h"
#include "platform/KeyEventMonitor.h"

#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>
#include <variant>

namespace quillmot {

// A combination the recorder accepted: the key table's name and the modifiers in the fixed
// order Super, Shift, Alt, Ctrl.
struct RecordedShortcut {
    QString key;
    QList<HotkeyModifier> modifiers;
    friend bool operator==(const RecordedShortcut &, const RecordedShortcut &) = default;
};

struct HotkeyRecorderOptions {
    // Joins the focus coordinator: beginning stops any other joined recorder.
    bool oneAtATime = true;
};

// One shortcut field's recording: from the click that begins it to Escape, an accepted
// combination, a click anywhere, another recorder beginning or the application going to the
// background. While it records, every key of this application is swallowed, keys sent elsewhere
// are read too, and the capture shield keeps the global shortcuts from acting. The shortcut
// fields of every window are thin shells over it.
class HotkeyRecorderSession : public QObject {
    Q_OBJECT
public:
    struct Callbacks {
        // The host's answer to an accepted combination; an issue means it refused it.
        std::function<std::optional<ShortcutRecordingIssue>(const RecordedShortcut &)> onChange;
        // Every issue the field starts to show.
        std::function<void(const ShortcutRecordingIssue &)> onIssue;
        // Once for every recording that ends, however it ends.
        std::function<void()> onRecorderExit;
        std::function<void()> beep;
    };

    HotkeyRecorderSession(
        KeyEventMonitor &monitor, Callbacks callbacks, HotkeyRecorderOptions options = {}, QObject *parent = nullptr);
    // Leaving the screen ends a recording.
    ~HotkeyRecorderSession() override;

    // A click in the field. Nothing while already recording.
    void begin();
    // Ends a recording; for an idle field it only drops stray monitors.
    void stop();
    // The application is no longer in front.
    void applicationDidResignActive() { stop(); }
    // Key-downs as the monitors hand them over; exposed for the field's own key handling.
    // Returns whether the key was taken.
    bool handleKeyDown(const KeyEvent &event);

    bool isRecording() const { return m_isRecording; }
    const QString &recorderID() const { return m_recorderID; }
    // The problem the field shows (its border); it outlives the recording until the next begins,
    // a later combination is accepted, or the host clears it.
    const std::optional<ShortcutRecordingIssue> &issue() const { return m_issue; }
    // The host's own outcome (a cleared shortcut, say): shown, and an issue passed to onIssue.
    void showOutcome(const std::optional<ShortcutRecordingIssue> &issue);

    // The rule chain for one key-down: a key the table names, at least one modifier, not Super
    // alone, not restricted by the settings' rule.
    static std::variant<RecordedShortcut, ShortcutRecordingIssue> capture(const KeyEvent &event);

signals:
    void stateChanged();

private:
    void refuse(const ShortcutRecordingIssue &issue);
    void removeMonitors();

    KeyEventMonitor &m_monitor;
    Callbacks m_callbacks;
    HotkeyRecorderOptions m_options;
    QString m_recorderID;
    bool m_isRecording = false;
    std::optional<ShortcutRecordingIssue> m_issue;
    KeyEventMonitor::MonitorId m_localKeys = 0;
    KeyEventMonitor::MonitorId m_globalKeys = 0;
    KeyEventMonitor::MonitorId m_localClicks = 0;
    QMetaObject::Connection m_focus;
};

} // namespace quillmot
