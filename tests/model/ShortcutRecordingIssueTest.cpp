/*
 * Checks how an error turns into a ShortcutRecordingIssue or into none, how a duplicate issue
 * words its title and detail, and how the display text of a shortcut is split into keys. The first
 * test hands ready-made errors to fromError and compares the issues as values. The second builds
 * duplicate issues directly and reads their texts, and the last covers hotkeyTokens on its own.
 */
#include "model/ShortcutRecordingIssue.h"
#include "model/ConfigValidation.h"
#include "model/HotkeyTokens.h"
#include "triggers/HotKeyError.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace quillmot;

namespace {

using Kind = ShortcutRecordingIssue::Kind;

} // namespace

TEST(ShortcutRecordingIssueTest, ErrorsMapToTheIssueTheUserSees)
{
    struct Case {
        const char *why;
        // A function rather than a stored error, because the rows pass errors of unrelated types,
        // from HelperValidationError to std::runtime_error, and each must reach fromError with its
        // own type.
        std::function<std::optional<ShortcutRecordingIssue>()> map;
        // No value means that the error is not about the shortcut, as in the file error row.
        std::optional<ShortcutRecordingIssue> expected;
    };
    const std::optional<QString> label = QStringLiteral("Super+Shift+H");
    const Case cases[] = {
        { "a restricted combination",
            [&] {
                return ShortcutRecordingIssue::fromError(
                    HelperValidationError::reservedHotkey("Fix", "Super+K (Super-only shortcuts are blocked)"), label);
            },
            ShortcutRecordingIssue::of(Kind::restrictedShortcut) },
        { "a duplicate names the error's first holder as the owner",
            [&] {
                // The error carries two names, and the issue must keep "Summarize", the first. The
                // shortcut shown comes from the label argument, not from the error.
                return ShortcutRecordingIssue::fromError(
                    HelperValidationError::duplicateHotkey("Summarize", "Fix"), label);
            },
            ShortcutRecordingIssue::duplicateShortcut("Super+Shift+H", QStringLiteral("Summarize")) },
        { "without a label the duplicate says \"This shortcut\"",
            [] {
                return ShortcutRecordingIssue::fromError(
                    HelperValidationError::duplicateHotkey("Summarize", "Fix"), std::nullopt);
            },
            ShortcutRecordingIssue::duplicateShortcut("This shortcut", QStringLiteral("Summarize")) },
        { "an unknown key",
            [&] { return ShortcutRecordingIssue::fromError(HotKeyError::unsupportedKey("f13"), label); },
            ShortcutRecordingIssue::of(Kind::unsupportedKey) },
        { "a grab the desktop refused",
            [&] { return ShortcutRecordingIssue::fromError(HotKeyError::registrationFailed(10), label); },
            ShortcutRecordingIssue::of(Kind::macOSRejected) },
        { "a file error is no shortcut issue",
            [&] { return ShortcutRecordingIssue::fromError(std::runtime_error("disk full"), label); }, std::nullopt },
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.map(), c.expected) << c.why;
}

TEST(ShortcutRecordingIssueTest, ADuplicateReadsWithItsOwnerOrAsAnotherHelpers)
{
    const auto owned = ShortcutRecordingIssue::duplicateShortcut("Super+Shift+H", QStringLiteral("Summarize"));
    EXPECT_EQ(owned.title(), QString("Super+Shift+H is already used by Summarize"));
    EXPECT_EQ(owned.detail(), QString("Choose a different combination or clear it there."));

    const auto emptyOwner = ShortcutRecordingIssue::duplicateShortcut("A", QString());
    const auto noOwner = ShortcutRecordingIssue::duplicateShortcut("A", std::nullopt);
    EXPECT_EQ(emptyOwner.title(), QString("A is already used by another helper"));
    EXPECT_EQ(emptyOwner.detail(), noOwner.detail());
    // An empty owner and a missing one produce the same words, but the comparison still tells them
    // apart, so code that compares issues must not treat the two as equal.
    EXPECT_NE(emptyOwner, noOwner) << "the texts agree, the values do not";
}

// The text is split at plus signs, each piece is trimmed and empty pieces are dropped: "Super++K+"
// gives "Super", "", "K" and "", of which two remain. Blanks inside a piece do not split it, which
// keeps "Right Alt" whole.
TEST(HotkeyTokensTest, ADisplayTextBecomesOneCapPerKey)
{
    EXPECT_EQ(hotkeyTokens("Super+Shift+K"), (QStringList { "Super", "Shift", "K" }));
    EXPECT_EQ(hotkeyTokens(" Alt + Space "), (QStringList { "Alt", "Space" }));
    EXPECT_EQ(hotkeyTokens("Right Alt"), (QStringList { "Right Alt" }));
    EXPECT_EQ(hotkeyTokens("+"), QStringList());
    EXPECT_EQ(hotkeyTokens("Super++K+"), (QStringList { "Super", "K" })) << "no empty caps";
    EXPECT_EQ(hotkeyTokens("cmd+k"), (QStringList { "cmd", "k" })) << "kept as written";
}
