#pragma once

#include <QString>

#include <exception>
#include <optional>

namespace quillmot {

// Why a shortcut the user recorded or chose was refused: a one-line title and an explanation.
// Recorders make the simple cases themselves; the save and registration paths turn their errors
// into one with fromError(). The texts name the keys as this desktop does (Super, Alt, Ctrl).
class ShortcutRecordingIssue {
public:
    enum class Kind {
        duplicateShortcut, // another helper or window action already has the combination
        missingModifier, // none of Super, Alt, Ctrl and Shift
        commandOnlyNotAllowed, // Super is the only modifier
        unsupportedKey, // the key has no name in the key table
        restrictedShortcut, // the settings' rules restrict the combination
        macOSRejected, // the desktop refused to register it, or saving failed otherwise
        accessibilityRequired, // a hold shortcut without keyboard access
    };

    // `attemptedLabel` is the shortcut as the user sees it; an absent or empty owner reads
    // "another helper".
    static ShortcutRecordingIssue duplicateShortcut(
        const QString &attemptedLabel, const std::optional<QString> &conflictingOwner);
    static ShortcutRecordingIssue of(Kind kind);

    // The issue a save or registration error stands for: a restricted shortcut, a duplicate
    // (owner: the first name the error carries; label: `attemptedLabel`, else "This shortcut"),
    // an unknown key, or any other shortcut refusal of the desktop. Nothing for other errors.
    static std::optional<ShortcutRecordingIssue> fromError(
        const std::exception &error, const std::optional<QString> &attemptedLabel);

    Kind kind() const { return m_kind; }
    const QString &attemptedLabel() const { return m_attemptedLabel; }
    const std::optional<QString> &conflictingOwner() const { return m_conflictingOwner; }

    QString title() const;
    QString detail() const;

    // A duplicate's label and owner count ("A" without an owner differs from "A" with "").
    friend bool operator==(const ShortcutRecordingIssue &, const ShortcutRecordingIssue &) = default;

private:
    explicit ShortcutRecordingIssue(Kind kind)
        : m_kind(kind)
    {
    }

    bool hasOwner() const { return m_conflictingOwner && !m_conflictingOwner->isEmpty(); }

    Kind m_kind;
    QString m_attemptedLabel;
    std::optional<QString> m_conflictingOwner;
};

} // namespace quillmot
