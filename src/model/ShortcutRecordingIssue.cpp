/*
 * Sorts refusals of a shortcut into kinds and words each kind for the person. An issue comes from
 * duplicateShortcut(), from of(), or from fromError(), which picks one of those two by the type
 * and kind of the error. title() and detail() then choose their texts by the kind alone, except
 * for a duplicate, whose texts also depend on whether an owner's name is known.
 */
#include "model/ShortcutRecordingIssue.h"

#include "model/ConfigValidation.h"
#include "triggers/HotKeyError.h"

namespace quillmot {

ShortcutRecordingIssue ShortcutRecordingIssue::duplicateShortcut(
    const QString &attemptedLabel, const std::optional<QString> &conflictingOwner)
{
    ShortcutRecordingIssue issue(Kind::duplicateShortcut);
    issue.m_attemptedLabel = attemptedLabel;
    issue.m_conflictingOwner = conflictingOwner;
    return issue;
}

ShortcutRecordingIssue ShortcutRecordingIssue::of(Kind kind)
{
    // Leaves label and owner unset, so a duplicate should come from duplicateShortcut():
    // of(Kind::duplicateShortcut) would give a title starting " is already used by".
    return ShortcutRecordingIssue(kind);
}

std::optional<ShortcutRecordingIssue> ShortcutRecordingIssue::fromError(
    const std::exception &error, const std::optional<QString> &attemptedLabel)
{
    // The pointer form of dynamic_cast gives null for another type instead of throwing, so each
    // error type is tried in turn.
    if (const auto *validation = dynamic_cast<const HelperValidationError *>(&error)) {
        if (validation->kind() == HelperValidationError::Kind::reservedHotkey)
            return of(Kind::restrictedShortcut);
        // Each validation kind other than reservedHotkey ends up here as a duplicate.
        return duplicateShortcut(attemptedLabel.value_or(QStringLiteral("This shortcut")), validation->first());
    }
    if (const auto *hotKey = dynamic_cast<const HotKeyError *>(&error)) {
        if (hotKey->kind() == HotKeyError::Kind::unsupportedKey)
            return of(Kind::unsupportedKey);
        return of(Kind::macOSRejected);
    }
    return std::nullopt;
}

QString ShortcutRecordingIssue::title() const
{
    // There is no default label, so a compiler that warns about unhandled enum values can point at
    // a Kind added without a title. The empty return after the switch covers values outside the
    // enum.
    switch (m_kind) {
    case Kind::duplicateShortcut:
        return m_attemptedLabel + QStringLiteral(" is already used by ")
            + (hasOwner() ? *m_conflictingOwner : QStringLiteral("another helper"));
    case Kind::missingModifier:
        return QStringLiteral("Add Super, Alt, Ctrl, or Shift");
    case Kind::commandOnlyNotAllowed:
        return QStringLiteral("Super-only shortcuts are not allowed");
    case Kind::unsupportedKey:
        return QStringLiteral("This key is not supported yet");
    case Kind::restrictedShortcut:
        return QStringLiteral("This shortcut is restricted");
    case Kind::macOSRejected:
        return QStringLiteral("The desktop rejected this shortcut");
    case Kind::accessibilityRequired:
        return QStringLiteral("An X11 session is required for hold shortcuts");
    }
    return {};
}

QString ShortcutRecordingIssue::detail() const
{
    switch (m_kind) {
    case Kind::duplicateShortcut:
        // "There" means the owner that title() names, so this text makes sense next to the title.
        // Without an owner the text names the other helper itself.
        return hasOwner()
            ? QStringLiteral("Choose a different combination or clear it there.")
            : QStringLiteral("Choose a different combination or clear the shortcut from the other helper");
    case Kind::missingModifier:
        return QStringLiteral("Regular helpers need at least one modifier so the app does not capture normal typing");
    case Kind::commandOnlyNotAllowed:
        return QStringLiteral("Use a more specific shortcut such as Super+Shift+Key or Super+Ctrl+Key");
    case Kind::unsupportedKey:
        return QStringLiteral("This recorder currently supports letters, numbers, and modifier keys");
    case Kind::restrictedShortcut:
        return QStringLiteral(
            "Ctrl-only and Super-only combinations like Ctrl+C, Ctrl+V, Super+L are blocked to avoid collisions");
    case Kind::macOSRejected:
        return QStringLiteral("It may be reserved by the desktop or already used by another app");
    case Kind::accessibilityRequired:
        return QStringLiteral("Log in to an X11 session to use hold shortcuts");
    }
    return {};
}

} // namespace quillmot
