#pragma once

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

// One field of the window shortcuts section: shows a window shortcut as key caps and records a
// new one. The shortcut it shows is read from its host each time (the settings document), and
// what it records goes to the host, whose answer it shows.
class WindowHotkeyRecorderField : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The window shortcuts section makes its fields.")
    // The row's title: the window the shortcut opens.
    Q_PROPERTY(QString title READ title CONSTANT FINAL)
    Q_PROPERTY(bool isRecording READ isRecording NOTIFY changed FINAL)
    // "Press shortcut...", "No hotkey", or empty while caps are shown.
    Q_PROPERTY(QString placeholder READ placeholder NOTIFY changed FINAL)
    Q_PROPERTY(QStringList keyCaps READ keyCaps NOTIFY changed FINAL)
    Q_PROPERTY(bool showsClearButton READ showsClearButton NOTIFY changed FINAL)
    Q_PROPERTY(bool hasIssue READ hasIssue NOTIFY changed FINAL)
    // Why the last shortcut was refused, shown under the field while the issue stands.
    Q_PROPERTY(QString issueTitle READ issueTitle NOTIFY changed FINAL)

public:
    struct Callbacks {
        std::function<WindowHotkey()> hotkey;
        // The host's answer to a new value; an issue means it refused it.
        std::function<std::optional<ShortcutRecordingIssue>(const WindowHotkey &)> onChange;
        std::function<void(const ShortcutRecordingIssue &)> onIssue;
        std::function<void()> onRecorderExit;
        std::function<void()> beep;
    };

    WindowHotkeyRecorderField(KeyEventMonitor &monitor, Callbacks callbacks, QObject *parent = nullptr);

    // "Super+Shift+H": modifiers in their stored order, the key upper-cased; nothing unless the
    // shortcut is enabled, has a key and a modifier.
    static std::optional<QString> displayText(const WindowHotkey &hotkey);

    const QString &title() const { return m_title; }
    // Given once, when the section makes the field.
    void setTitle(const QString &title) { m_title = title; }
    bool isRecording() const { return m_session->isRecording(); }
    QString placeholder() const;
    QStringList keyCaps() const;
    bool showsClearButton() const { return displayText(current()).has_value(); }
    bool hasIssue() const { return m_session->issue().has_value(); }
    const std::optional<ShortcutRecordingIssue> &issue() const { return m_session->issue(); }
    QString issueTitle() const { return hasIssue() ? issue()->title() : QString(); }
    HotkeyRecorderSession &session() { return *m_session; }

    Q_INVOKABLE void beginRecording() { m_session->begin(); }
    Q_INVOKABLE void stopRecording() { m_session->stop(); }
    // The "×" button: the shortcut becomes none, and the host saves it.
    Q_INVOKABLE void clearHotkey();

signals:
    void changed();

private:
    WindowHotkey current() const { return m_callbacks.hotkey ? m_callbacks.hotkey() : WindowHotkey(); }

    Callbacks m_callbacks;
    QString m_title;
    std::unique_ptr<HotkeyRecorderSession> m_session;
};

} // namespace quillmot
