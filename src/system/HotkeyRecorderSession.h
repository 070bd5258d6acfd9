#pragma once

#include "model/HotkeyModifier.h"
#include "model/ShortcutRecordingIssue.h"
#include "platform/KeyEventMonitor.h"
#include "system/HotkeyCaptureShield.h"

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

// How a field treats a press without any modifier.
enum class HotkeyModifierRule {
    required, // every press shortcut needs one
    optional, // a voice helper's press shortcut may go without
    none, // a hold key: no modifier rule applies, nor the Super-only and restricted ones
};

// When a field beeps by itself; a field that never does leaves the sound to its host.
enum class HotkeyRecorderBeep { never, onKeyRule, onEveryIssue };

// Where the shortcut fields of the application differ; everything else they share.
struct HotkeyRecorderOptions {
    // Joins the focus coordinator: beginning stops any other joined recorder. Fields that do not
    // join end only on a click, which a second field's click always is.
    bool oneAtATime = true;
    // The application going to the background ends a recording; otherwise keys pressed in the
    // other application still count.
    bool endsWhenApplicationResigns = true;
    // A registered shortcut pressed while recording ends the recording with the duplicate
    // message; otherwise the dispatcher's notice is not this field's business.
    bool stopsOnCollision = false;
    // The field's own value takes an accepted combination before the host is asked (and keeps
    // it whatever the host answers); otherwise only once the host accepts it.
    bool writesBeforeOnChange = true;
    HotkeyRecorderBeep beep = HotkeyRecorderBeep::onKeyRule;
    HotkeyModifierRule modifierRule = HotkeyModifierRule::required;

    // The window shortcuts of the settings window.
    static HotkeyRecorderOptions settingsField() { return {}; }
    // A helper's shortcut in the helper editors; its host beeps.
    static HotkeyRecorderOptions helperField(HotkeyModifierRule rule)
    {
        return { false, false, true, false, HotkeyRecorderBeep::never, rule };
    }
    // The Ask window's shortcut in its action form.
    static HotkeyRecorderOptions askField()
    {
        return { false, false, false, false, HotkeyRecorderBeep::onEveryIssue, HotkeyModifierRule::required };
    }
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
        // The field's own value takes the combination: before onChange or once it accepted,
        // as the options say. Optional.
        std::function<void(const RecordedShortcut &)> write;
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
    // The application is no longer in front: ends the recording where the options say so.
    void applicationDidResignActive();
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

    const HotkeyRecorderOptions &options() const { return m_options; }
    // A helper's source or slot can change between two recordings.
    void setModifierRule(HotkeyModifierRule rule) { m_options.modifierRule = rule; }

    // The rule chain for one key-down: a key the table names, then (unless the rule is none) at
    // least one modifier (unless optional), not Super alone, not restricted by the settings' rule.
    static std::variant<RecordedShortcut, ShortcutRecordingIssue> capture(
        const KeyEvent &event, HotkeyModifierRule rule = HotkeyModifierRule::required);

signals:
    void stateChanged();

private:
    void refuse(const ShortcutRecordingIssue &issue);
    void onCollision(const HotkeyCollisionNotice &notice);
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
    QMetaObject::Connection m_collisions;
};

} // namespace quillmot
