/*
 * Refuses shortcuts that are restricted or used twice, by throwing a HelperValidationError at the
 * first problem found. AppConfig::validate() turns the shortcut of each helper, and then of each
 * window target, into a signature text and looks it up among those accepted before it. The
 * restriction is tested ahead of the lookup, so a shortcut that fails both ways is reported as
 * restricted. Helpers go first, so a clash between a helper and a window names the helper as the
 * earlier holder.
 */
#include "model/ConfigValidation.h"

#include "model/AppConfig.h"

#include <QHash>

#include <algorithm>

namespace quillmot {

HelperValidationError::HelperValidationError(Kind kind, QString message, QString first, QString second)
    : Error(std::move(message))
    , m_kind(kind)
    , m_first(std::move(first))
    , m_second(std::move(second))
{
}

HelperValidationError HelperValidationError::duplicateHotkey(const QString &first, const QString &second)
{
    // The two-argument arg() fills both places in one pass, so a helper name that itself contains
    // "%2" is not expanded.
    return HelperValidationError(Kind::duplicateHotkey,
        QStringLiteral("Helpers \"%1\" and \"%2\" use the same hotkey.").arg(first, second), first, second);
}

HelperValidationError HelperValidationError::reservedHotkey(const QString &holder, const QString &reason)
{
    return HelperValidationError(Kind::reservedHotkey,
        QStringLiteral("Helpers \"%1\" uses restricted shortcut \"%2\". Choose a safer combination.")
            .arg(holder, reason),
        holder, reason);
}

QString pressHotkeySignature(const QString &key, const QList<HotkeyModifier> &modifiers)
{
    QStringList names;
    for (const HotkeyModifier modifier : modifiers)
        names.append(toString(modifier));
    // Sorted before the key goes in, so the key stays in front. Sorting all of them would turn
    // "k+command+shift" into "command+k+shift".
    std::sort(names.begin(), names.end());
    names.prepend(key.toLower());
    return names.join(QLatin1Char('+'));
}

// Gives a reason when the modifiers are nothing but command or nothing but control. An empty list
// gives none, which is how validate() lets hold shortcuts through.
std::optional<QString> AppConfig::restrictedHotkeyReason(const QString &key, const QList<HotkeyModifier> &modifiers)
{
    if (modifiers.isEmpty())
        return std::nullopt;
    const HotkeyModifier only = modifiers.first();
    // Compares values rather than the list length, so a repeated modifier still counts as one:
    // command twice with "k" gives "Super+K (…)", while command with shift gives no reason.
    if (!std::all_of(modifiers.cbegin(), modifiers.cend(), [only](HotkeyModifier m) { return m == only; }))
        return std::nullopt;
    switch (only) {
    case HotkeyModifier::command:
        return QStringLiteral("Super+%1 (Super-only shortcuts are blocked)").arg(key.toUpper());
    case HotkeyModifier::control:
        return QStringLiteral("Ctrl+%1 (Ctrl-only shortcuts are blocked)").arg(key.toUpper());
    // Shift or option alone passes this test.
    case HotkeyModifier::shift:
    case HotkeyModifier::option:
        return std::nullopt;
    }
    return std::nullopt;
}

void AppConfig::validate(const std::optional<QUuid> &savingHelperID) const
{
    // The helper being saved goes last, so a clash with it names the other helper first.
    QList<Helper> ordered = helpers;
    // Without an id, or with one that no helper has, the stored order is kept.
    if (savingHelperID) {
        const auto saving = std::find_if(
            ordered.begin(), ordered.end(), [&](const Helper &helper) { return helper.id == *savingHelperID; });
        if (saving != ordered.end()) {
            // Copied first, because erase() invalidates the iterator.
            Helper moved = *saving;
            ordered.erase(saving);
            ordered.append(moved);
        }
    }
    // Searches the stored list, not the reordered one, so when several helpers share an id the
    // first stored one gives the name.
    const auto nameOfFirstWithID = [this](const QUuid &id) {
        const auto found
            = std::find_if(helpers.cbegin(), helpers.cend(), [&](const Helper &helper) { return helper.id == id; });
        return found != helpers.cend() ? found->name : QString();
    };

    QHash<QString, QUuid> helperSignatures;
    for (const Helper &helper : ordered) {
        // A helper without a complete shortcut skips both checks and claims no signature.
        const std::optional<QString> signature = helper.hotkeyValidationSignature();
        if (!signature)
            continue;
        // A hold shortcut is a key alone and is never refused.
        const std::optional<QString> reason = helper.hotkeyMode == Helper::HotkeyMode::hold
            ? restrictedHotkeyReason(helper.holdKey.value_or(QString()), {})
            : restrictedHotkeyReason(
                (helper.pressKey ? helper.pressKey : helper.key).value_or(QString()), helper.effectivePressModifiers());
        if (reason)
            throw HelperValidationError::reservedHotkey(helper.name, *reason);

        // Entries with the same id do not clash with each other. When A and B share a signature
        // and A is being saved, B is visited first and the error names B, then A.
        const auto holder = helperSignatures.constFind(*signature);
        if (holder != helperSignatures.cend() && *holder != helper.id)
            throw HelperValidationError::duplicateHotkey(nameOfFirstWithID(*holder), helper.name);
        helperSignatures.insert(*signature, helper.id);
    }

    // Kept apart from the helper signatures because the values are window targets, whose names
    // come from displayName() and not from an id.
    QHash<QString, WindowHotkeyTarget> windowSignatures;
    for (const WindowHotkeyTarget target : registrableWindowHotkeyTargets) {
        const std::optional<WindowHotkey> binding = windowHotkeys.binding(target);
        if (!binding)
            continue;
        const QString key = binding->key.value_or(QString());
        if (const auto reason = restrictedHotkeyReason(key, binding->modifiers))
            throw HelperValidationError::reservedHotkey(displayName(target), *reason);

        const QString signature = pressHotkeySignature(key, binding->modifiers);
        // Helpers are looked up before earlier windows, so a helper is the one named if both hold
        // the signature.
        if (const auto holder = helperSignatures.constFind(signature); holder != helperSignatures.cend())
            throw HelperValidationError::duplicateHotkey(nameOfFirstWithID(*holder), displayName(target));
        if (const auto earlier = windowSignatures.constFind(signature); earlier != windowSignatures.cend())
            throw HelperValidationError::duplicateHotkey(displayName(*earlier), displayName(target));
        windowSignatures.insert(signature, target);
    }
}

} // namespace quillmot
