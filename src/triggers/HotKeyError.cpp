/*
 * Builds the hotkey errors: each factory composes the message and passes it, with the kind and
 * payload, to the one private constructor.
 */
#include "triggers/HotKeyError.h"

namespace quillmot {

// The text goes to the base class only; equality looks at kind, key name and status.
HotKeyError::HotKeyError(Kind kind, QString message, QString keyName, qint32 status)
    : Error(std::move(message))
    , m_kind(kind)
    , m_keyName(std::move(keyName))
    , m_status(status)
{
}

HotKeyError HotKeyError::unsupportedKey(const QString &keyName)
{
    return HotKeyError(Kind::unsupportedKey, QStringLiteral("Unsupported hotkey key: ") + keyName, keyName, 0);
}

HotKeyError HotKeyError::registrationFailed(qint32 status)
{
    return HotKeyError(Kind::registrationFailed,
        QStringLiteral("Failed to register hotkey, OSStatus: ") + QString::number(status), QString(), status);
}

HotKeyError HotKeyError::registrationFailed(qint32 status, const QString &shortcut)
{
    // The shortcut appears only in the message and keyName() stays empty, so two refusals with
    // status 10 for different shortcuts compare equal.
    return HotKeyError(Kind::registrationFailed,
        QStringLiteral("Failed to register hotkey ") + shortcut + QStringLiteral(", X error: ") + QString::number(status),
        QString(), status);
}

HotKeyError HotKeyError::registrationFailed(qint32 status, const QString &shortcut, const QString &reason)
{
    // The message gives the reason in place of the status, which remains available from status().
    return HotKeyError(Kind::registrationFailed,
        QStringLiteral("Failed to register hotkey ") + shortcut + QStringLiteral(": ") + reason, QString(), status);
}

HotKeyError HotKeyError::handlerInstallFailed(qint32 status)
{
    return HotKeyError(Kind::handlerInstallFailed,
        QStringLiteral("Failed to install hotkey handler, OSStatus: ") + QString::number(status), QString(), status);
}

} // namespace quillmot
