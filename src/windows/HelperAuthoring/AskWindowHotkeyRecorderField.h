#pragma once

#include "model/HelperSaveProblem.h"
#include "model/ShortcutRecordingIssue.h"
#include "model/WindowHotkey.h"
#include "system/HotkeyRecorderSession.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>

namespace quillmot {

// The Ask window's shortcut in its action form. Unlike a helper's field it keeps and shows its
// own message and beeps with it; a registered shortcut pressed while it records is swallowed by
// the dispatcher and the field keeps recording.
class AskWindowHotkeyRecorderField : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The Ask action form makes its recorder.")
    Q_PROPERTY(bool isRecording READ isRecording NOTIFY changed FINAL)
    Q_PROPERTY(QString placeholder READ placeholder NOTIFY changed FINAL)
    Q_PROPERTY(QStringList keyCaps READ keyCaps NOTIFY changed FINAL)
    Q_PROPERTY(bool showsClearButton READ showsClearButton NOTIFY changed FINAL)
    Q_PROPERTY(bool hasIssue READ hasIssue NOTIFY changed FINAL)
    Q_PROPERTY(QString issueText READ issueText NOTIFY changed FINAL)

public:
    struct Callbacks {
        std::function<WindowHotkey()> hotkey;
        std::function<void(const WindowHotkey &)> setHotkey;
        // The host's answer to a shortcut; a problem refuses it.
        std::function<std::optional<HelperSaveProblem>(const WindowHotkey &)> onChange;
        std::function<void()> onRecorderExit;
        std::function<void()> beep;
    };

    AskWindowHotkeyRecorderField(KeyEventMonitor &monitor, Callbacks callbacks, QObject *parent = nullptr);

    bool isRecording() const { return m_session->isRecording(); }
    QString placeholder() const;
    QStringList keyCaps() const;
    bool showsClearButton() const;
    bool hasIssue() const { return m_session->issue().has_value() || m_saveFailure.has_value(); }
    QString issueText() const;
    HotkeyRecorderSession &session() { return *m_session; }

    Q_INVOKABLE void beginRecording();
    Q_INVOKABLE void stopRecording() { m_session->stop(); }
    // The "×" beside the field: no shortcut, disabled, through the host.
    Q_INVOKABLE void clearHotkey() { apply(WindowHotkey()); }
    void apply(const WindowHotkey &hotkey);

signals:
    void changed();

private:
    WindowHotkey current() const { return m_callbacks.hotkey ? m_callbacks.hotkey() : WindowHotkey(); }

    Callbacks m_callbacks;
    std::unique_ptr<HotkeyRecorderSession> m_session;
    // The title of a save that failed for a reason other than the shortcut (the session knows
    // only refused shortcuts), until the next recording or an accepted shortcut.
    std::optional<QString> m_saveFailure;
};

} // namespace quillmot
