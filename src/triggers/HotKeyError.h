#pragma once

#include "core/Error.h"

#include <QString>

namespace quillmot {

// A shortcut that could not be taken: a key the key table does not know, or a grab or handler
// that the platform refused. The message is the only text the error supplies; the shortcut
// recorders turn these errors into their own issue texts by looking at kind().
class HotKeyError : public Error {
public:
    enum class Kind {
        unsupportedKey, // payload: the key name as written
        registrationFailed, // payload: the platform's status code
        handlerInstallFailed, // payload: the platform's status code
    };

    // "Unsupported hotkey key: <name>"
    static HotKeyError unsupportedKey(const QString &keyName);
    // "Failed to register hotkey, OSStatus: <status>"
    static HotKeyError registrationFailed(qint32 status);
    // The same refusal naming the shortcut, in X11's terms (the desktop or another client
    // holds the combination): "Failed to register hotkey Super+Shift+J, X error: 10"
    static HotKeyError registrationFailed(qint32 status, const QString &shortcut);
    // A refusal that did not come from the X server, saying why: "Failed to register hotkey
    // Super+Shift+J: two shortcuts use this combination". Its kind is registrationFailed.
    static HotKeyError registrationFailed(qint32 status, const QString &shortcut, const QString &reason);
    // "Failed to install hotkey handler, OSStatus: <status>"
    static HotKeyError handlerInstallFailed(qint32 status);

    Kind kind() const noexcept { return m_kind; }
    // The key name of unsupportedKey; empty for the other kinds.
    const QString &keyName() const noexcept { return m_keyName; }
    // The status of registrationFailed and handlerInstallFailed; 0 for unsupportedKey.
    qint32 status() const noexcept { return m_status; }

    friend bool operator==(const HotKeyError &a, const HotKeyError &b)
    {
        return a.m_kind == b.m_kind && a.m_keyName == b.m_keyName && a.m_status == b.m_status;
    }

private:
    HotKeyError(Kind kind, QString message, QString keyName, qint32 status);

    Kind m_kind;
    QString m_keyName;
    qint32 m_status;
};

} // namespace quillmot
