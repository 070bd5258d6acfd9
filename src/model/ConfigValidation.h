#pragma once

#include "core/Error.h"
#include "model/HotkeyModifier.h"

#include <QList>
#include <QString>

namespace quillmot {

// Why a settings document's shortcuts cannot be saved. Thrown by AppConfig::validate(); the
// message is what the settings window, the editors' recorders or the save status show.
class HelperValidationError : public Error {
public:
    enum class Kind {
        duplicateHotkey, // first: the earlier holder, second: the later one
        reservedHotkey, // first: the holder, second: the reason from restrictedHotkeyReason()
    };

    // Helpers "A" and "B" use the same hotkey.
    static HelperValidationError duplicateHotkey(const QString &first, const QString &second);
    // Helpers "A" uses restricted shortcut "Super+K (Super-only shortcuts are blocked)". Choose a safer combination.
    static HelperValidationError reservedHotkey(const QString &holder, const QString &reason);

    Kind kind() const noexcept { return m_kind; }
    const QString &first() const noexcept { return m_first; }
    const QString &second() const noexcept { return m_second; }

    friend bool operator==(const HelperValidationError &a, const HelperValidationError &b)
    {
        return a.m_kind == b.m_kind && a.m_first == b.m_first && a.m_second == b.m_second;
    }

private:
    HelperValidationError(Kind kind, QString message, QString first, QString second);

    Kind m_kind;
    QString m_first;
    QString m_second;
};

// The text by which press shortcuts are compared: the key lower-cased, then the modifier names
// sorted ("command" < "control" < "option" < "shift"), joined with "+". Key K with shift and
// command gives "k+command+shift", whatever order they were chosen in; a modifier listed twice
// is written twice. (A hold shortcut's signature is its bare key name.)
QString pressHotkeySignature(const QString &key, const QList<HotkeyModifier> &modifiers);

} // namespace quillmot
