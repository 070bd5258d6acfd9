/*
 * Writes the panel's selection and mode as text, maps digit key codes to list positions and trims
 * instructions; each function depends only on its input, so calls need no order.
 */
#include "panels/HelpersPanelTypes.h"

namespace quillmot {

QString HelpersPanelSelection::description() const
{
    switch (kind) {
    case Kind::helper:
        return QStringLiteral("helper(") + idText(helperID) + QLatin1Char(')');
    case Kind::ask:
        return QStringLiteral("ask");
    case Kind::capture:
        return QStringLiteral("capture");
    }
    return {};
}

QString HelpersPanelSelection::key() const
{
    switch (kind) {
    case Kind::helper:
        return idText(helperID);
    case Kind::ask:
        return QStringLiteral("ask");
    case Kind::capture:
        return QStringLiteral("capture");
    }
    return {};
}

QString HelpersPanelMode::description() const
{
    return editingHelperID ? QStringLiteral("edit(") + idText(*editingHelperID) + QLatin1Char(')')
                           : QStringLiteral("list");
}

namespace HelpersPanelNumericShortcuts {

std::optional<int> index(quint16 keyCode)
{
    switch (keyCode) {
    case 18:
        return 0;
    case 19:
        return 1;
    case 20:
        return 2;
    case 21:
        return 3;
    // The codes do not follow digit order: 23 gives position 4 and 22 gives position 5, so
    // subtracting 18 from the code would pick the wrong helper from here on.
    case 23:
        return 4;
    case 22:
        return 5;
    case 26:
        return 6;
    case 28:
        return 7;
    case 25:
        return 8;
    case 29:
        return 9;
    default:
        return std::nullopt;
    }
}

} // namespace HelpersPanelNumericShortcuts

std::optional<QString> nonEmptyInstruction(const QString &text)
{
    // Only the ends are trimmed, so inner spaces and line breaks stay: " fix this " gives "fix
    // this".
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    return trimmed;
}

} // namespace quillmot
