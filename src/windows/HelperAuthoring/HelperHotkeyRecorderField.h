#pragma once

#include "model/Helper.h"
#include "model/HelperSaveProblem.h"
#include "model/ShortcutRecordingIssue.h"
#include "system/HotkeyRecorderSession.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>

namespace quillmot {

// A helper's shortcut slot as the helper editors record it: key caps or "No hotkey", "Press
// shortcut..." while it listens, a clear button. It never stores anything: a changed copy of the
// helper goes to the host, and only an accepted copy becomes the helper the field shows.
class HelperHotkeyRecorderField : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The hotkey editor makes its recorder.")
    Q_PROPERTY(bool isRecording READ isRecording NOTIFY changed FINAL)
    // "Press shortcut...", "No hotkey", or empty while caps are shown.
    Q_PROPERTY(QString placeholder READ placeholder NOTIFY changed FINAL)
    Q_PROPERTY(QStringList keyCaps READ keyCaps NOTIFY changed FINAL)
    Q_PROPERTY(bool hasHotkey READ hasHotkey NOTIFY changed FINAL)

public:
    struct Callbacks {
        // The helper being edited, read each time.
        std::function<Helper()> helper;
        // The helper takes an accepted copy.
        std::function<void(const Helper &)> setHelper;
        // The host's answer to a changed copy; a problem refuses it.
        std::function<std::optional<HelperSaveProblem>(const Helper &)> onChange;
        // A message to show, or none to clear the one shown.
        std::function<void(const std::optional<QString> &)> onIssue;
        std::function<void()> onRecorderExit;
        // Moves the helper to another mode as the editor's radios do; false when the host refused.
        // Without it the field empties every shortcut itself.
        std::function<bool(Helper::HotkeyMode)> switchMode;
    };

    HelperHotkeyRecorderField(
        KeyEventMonitor &monitor, Helper::HotkeyMode targetMode, Callbacks callbacks, QObject *parent = nullptr);

    // The slot's key and modifiers as the field reads them back: a press field of a helper in hold
    // mode reads the hold key (and shows nothing, having no modifiers), the legacy pair fills in
    // an empty slot.
    static std::optional<QString> modeKey(const Helper &helper, Helper::HotkeyMode targetMode);
    static QList<HotkeyModifier> modeModifiers(const Helper &helper, Helper::HotkeyMode targetMode);
    static bool hasHotkey(const Helper &helper, Helper::HotkeyMode targetMode);
    // "Super+Shift+K", "K" (a voice helper), "Right Alt"; nothing without a shortcut.
    static std::optional<QString> hotkeyDisplay(const Helper &helper, Helper::HotkeyMode targetMode);
    // The helper with every shortcut field emptied, in `mode`.
    static Helper withoutShortcuts(Helper helper, Helper::HotkeyMode mode);

    Helper::HotkeyMode targetMode() const { return m_targetMode; }
    bool isRecording() const { return m_session->isRecording(); }
    QString placeholder() const;
    QStringList keyCaps() const;
    bool hasHotkey() const { return hasHotkey(current(), m_targetMode); }
    HotkeyRecorderSession &session() { return *m_session; }

    // A click on the field: moves the helper to this field's mode first (as the mode's radio
    // does), and does not record when the host refuses that.
    Q_INVOKABLE void beginRecording();
    Q_INVOKABLE void stopRecording() { m_session->stop(); }
    Q_INVOKABLE void clearHotkey();
    bool activateTargetModeIfNeeded();

signals:
    void changed();

private:
    Helper current() const { return m_callbacks.helper ? m_callbacks.helper() : Helper(); }
    // Hands a copy to the host; an accepted one becomes the helper and clears the message.
    std::optional<HelperSaveProblem> propose(const Helper &copy, bool reportsRefusal = true);
    void report(const std::optional<QString> &message);

    Helper::HotkeyMode m_targetMode;
    Callbacks m_callbacks;
    std::unique_ptr<HotkeyRecorderSession> m_session;
};

} // namespace quillmot
