/*
 * Checks how a helper's fields are filled in, trimmed and derived from one another, and how
 * helpers are sorted, compared and written as stored names. Helpers are mostly built from
 * designated initialisers, so a field left out takes its default and a test names just the inputs
 * it depends on. Several tests pair inputs with expected results in a table and loop over it,
 * printing a label or the input where a failing row would be hard to find. The later mutations,
 * such as choosing a display type or a hold key, change several fields together, so those tests
 * check the related fields after each call.
 */
#include "model/Helper.h"

#include <gtest/gtest.h>

using namespace quillmot;

namespace {

using Mode = Helper::HotkeyMode;
using Mod = HotkeyModifier;

QStringList names(const QList<Helper> &helpers)
{
    QStringList result;
    for (const Helper &helper : helpers)
        result.append(helper.name);
    return result;
}

} // namespace

TEST(HelperTest, ConstructionNormalisesEveryHelper)
{
    const Helper helper({
        .name = " \n Notes \t",
        .source = Helper::Source::voice,
        .prompt = "\n  Summarise this.  \n",
        .pressKey = "  ",
        .holdKey = " Right_Option ",
    });
    EXPECT_EQ(helper.name, QString("Notes"));
    EXPECT_EQ(helper.prompt, QString("Summarise this."));
    // No workflow was given, so it follows the source: voice gives dictate here, and assistant
    // gives transform below.
    EXPECT_EQ(helper.workflow, Helper::Workflow::dictate);
    EXPECT_EQ(helper.pressKey, std::nullopt); // blank → absent
    // Hold keys are trimmed and lower-cased, which gives the spelling that the display test
    // expects a title for.
    EXPECT_EQ(helper.holdKey, QString("right_option"));
    EXPECT_TRUE(helper.showInPanel);
    EXPECT_TRUE(helper.showInSystemMenu);
    EXPECT_EQ(helper.symbolName, QString("sparkles"));
    EXPECT_EQ(helper.storageFileName, QString("notes.md"));
    EXPECT_FALSE(helper.id.isNull());

    EXPECT_EQ(Helper({ .source = Helper::Source::assistant }).workflow, Helper::Workflow::transform);
    // A supplied file name is kept; deriving one from "A" would give "a.md" instead.
    EXPECT_EQ(Helper({ .name = "A", .storageFileName = "kept.md" }).storageFileName, QString("kept.md"));
}

// The constructor normalises `key` and copies it to `pressKey` or `holdKey` according to the mode.
// The other key must stay absent, or one legacy shortcut would turn into two.
TEST(HelperTest, LegacyKeyFillsTheKeyOfTheMode)
{
    const Helper press({ .key = "  K ", .hotkeyMode = Mode::press });
    EXPECT_EQ(press.key, QString("k"));
    EXPECT_EQ(press.pressKey, QString("k"));
    EXPECT_EQ(press.holdKey, std::nullopt);

    const Helper hold({ .key = "  K ", .hotkeyMode = Mode::hold });
    EXPECT_EQ(hold.holdKey, QString("k"));
    EXPECT_EQ(hold.pressKey, std::nullopt);

    // A key of the mode's own wins over the legacy one.
    EXPECT_EQ(Helper({ .key = "a", .pressKey = "b" }).pressKey, QString("b"));
}

// The word matches in any case, but only with word boundaries on both sides. An explicit false
// beats a matching name, so the constructor has to tell "not supplied" from "false".
TEST(HelperTest, UniversalFromTheWholeWordUnlessSupplied)
{
    EXPECT_TRUE(Helper({ .name = "My universal fixer" }).isUniversal);
    EXPECT_TRUE(Helper({ .name = "UNIVERSAL" }).isUniversal);
    EXPECT_FALSE(Helper({ .name = "Universality" }).isUniversal);
    EXPECT_FALSE(Helper({ .name = "Multiuniversal" }).isUniversal);
    EXPECT_FALSE(Helper({ .name = "My universal fixer", .isUniversal = false }).isUniversal);
    EXPECT_TRUE(Helper({ .name = "Fixer", .isUniversal = true }).isUniversal);
}

TEST(HelperTest, ShortcutDisplayAndUsability)
{
    struct Case {
        const char *label;
        Helper helper;
        // Absent means there is no usable shortcut, and the loop derives the expected
        // `hasHotkey()` from it.
        std::optional<QString> display;
    };
    // A press shortcut needs a key and at least one modifier; `modifiers` counts only when
    // `pressModifiers` is empty. A hold shortcut needs the key alone. Command is shown as Super
    // and option as Alt, and a hold key without a title of its own is upper-cased, "a" to "A".
    const Case cases[] = {
        { "legacy modifiers stand in", Helper({ .modifiers = { Mod::command }, .pressKey = "k" }), "Super+K" },
        { "no modifiers anywhere", Helper({ .pressKey = "k" }), std::nullopt },
        { "stored order, not sorted", Helper({ .pressKey = "k", .pressModifiers = { Mod::shift, Mod::command } }),
            "Shift+Super+K" },
        { "press modifiers win over legacy",
            Helper({ .modifiers = { Mod::command }, .pressKey = "7", .pressModifiers = { Mod::option, Mod::control } }),
            "Alt+Ctrl+7" },
        { "hold key title", Helper({ .hotkeyMode = Mode::hold, .holdKey = "right_option" }), "Right Alt" },
        { "hold key outside the table", Helper({ .hotkeyMode = Mode::hold, .holdKey = "a" }), "A" },
        { "hold ignores modifiers",
            Helper({ .modifiers = { Mod::shift },
                .hotkeyMode = Mode::hold,
                .pressModifiers = { Mod::command },
                .holdKey = "fn" }),
            "Fn" },
        { "hold without a key", Helper({ .hotkeyMode = Mode::hold }), std::nullopt },
    };
    for (const Case &c : cases) {
        EXPECT_EQ(c.helper.hotkeyDisplay(), c.display) << c.label;
        EXPECT_EQ(c.helper.hasHotkey(), c.display.has_value()) << c.label;
    }
}

TEST(HelperTest, DisplayTypeAndHistoryLabel)
{
    struct Case {
        Helper::Source source;
        Helper::DisplayType chosen;
        Helper::Source source_after;
        Helper::Workflow workflow_after;
        bool universal_after;
        const char *label_after;
    };
    using S = Helper::Source;
    using D = Helper::DisplayType;
    using W = Helper::Workflow;
    // Universal keeps voice as the source but turns assistant and screenshot into selected text.
    // The other choices set the source whatever it was before.
    const Case cases[] = {
        { S::assistant, D::universal, S::selectedText, W::transform, true, "Universal" },
        { S::screenshot, D::universal, S::selectedText, W::transform, true, "Universal" },
        { S::voice, D::universal, S::voice, W::dictate, true, "Universal" },
        { S::voice, D::transform, S::selectedText, W::transform, false, "Selected Text" },
        { S::selectedText, D::dictate, S::voice, W::dictate, false, "Voice" },
        { S::voice, D::assistant, S::assistant, W::transform, false, "Assistant" },
    };
    for (const Case &c : cases) {
        Helper helper({ .source = c.source });
        helper.setDisplayType(c.chosen);
        EXPECT_EQ(helper.source, c.source_after);
        EXPECT_EQ(helper.workflow, c.workflow_after);
        EXPECT_EQ(helper.isUniversal, c.universal_after);
        // Universal takes precedence over the source: the third row still has voice as its source,
        // yet its label is "Universal".
        EXPECT_EQ(helper.sourceHistoryLabel(), QString(c.label_after));
        // The display type is worked out from the fields just set, so this closes the round trip.
        EXPECT_EQ(helper.displayType(), c.chosen);
    }
    EXPECT_EQ(Helper({ .source = S::screenshot }).sourceHistoryLabel(), QString("Screenshot"));
    // Screenshot has no display type of its own and is shown as transform.
    EXPECT_EQ(Helper({ .source = S::screenshot }).displayType(), D::transform);
}

TEST(HelperTest, AssigningAHoldKeyClearsThePressShortcut)
{
    // Both modifier lists start filled, so a list that was not cleared would show up below.
    Helper helper({ .modifiers = { Mod::command }, .pressKey = "k", .pressModifiers = { Mod::shift } });
    helper.assignHoldHotkey(" Right_Shift ");
    EXPECT_EQ(helper.hotkeyMode, Mode::hold);
    EXPECT_EQ(helper.holdKey, QString("right_shift"));
    // The legacy key follows the hold key, so the two cannot disagree.
    EXPECT_EQ(helper.key, QString("right_shift"));
    EXPECT_EQ(helper.pressKey, std::nullopt);
    EXPECT_TRUE(helper.modifiers.isEmpty());
    EXPECT_TRUE(helper.pressModifiers.isEmpty());
    EXPECT_EQ(helper.hotkeyDisplay(), QString("Right Shift"));

    // A blank key removes the shortcut but leaves the mode at hold; it does not fall back to
    // press.
    helper.assignHoldHotkey("   ");
    EXPECT_EQ(helper.hotkeyMode, Mode::hold);
    EXPECT_EQ(helper.holdKey, std::nullopt);
    EXPECT_FALSE(helper.hasHotkey());
}

TEST(HelperTest, DefaultFileNames)
{
    const std::pair<QString, QString> cases[] = {
        { "Fix Grammar!", "fix-grammar.md" }, { "Über Café", "über-café.md" }, { "???", "helper.md" },
        { "", "helper.md" }, { "A/B", "a-b.md" }, { "  --Notes--  ", "notes.md" },
        { "翻訳ヘルパー", "翻訳ヘルパー.md" },
        { QString::fromUtf8("Cafe\u0301 2"), QString::fromUtf8("cafe\u0301-2.md") }, // a combining accent stays
        { QString::fromUtf8("smile 😀 now"), "smile-now.md" }, // a character outside the BMP is one separator
    };
    for (const auto &[name, file] : cases)
        EXPECT_EQ(Helper::defaultStorageFileName(name), file) << name.toStdString();
}

TEST(HelperTest, CanonicalOrder)
{
    // Order decides first, then the name without regard to case. Sorting by name alone would put
    // "b" before "beta".
    const QList<Helper> ordered = normalizedHelperOrder({
        Helper({ .name = "b", .order = 3 }),
        Helper({ .name = "beta", .order = 1 }),
        Helper({ .name = "Alpha", .order = 1 }),
    });
    EXPECT_EQ(names(ordered), (QStringList { "Alpha", "beta", "b" }));
    // Orders are rewritten as positions from 0, so 1, 1, 3 become 0, 1, 2.
    for (qsizetype index = 0; index < ordered.size(); ++index)
        EXPECT_EQ(ordered[index].order, index);

    // Names equal apart from case keep their input order.
    EXPECT_EQ(
        names(normalizedHelperOrder({ Helper({ .name = "x", .order = 1 }), Helper({ .name = "X", .order = 1 }) })),
        (QStringList { "x", "X" }));
    // Both input orders are tried because a tie-break on case would pass one of them and fail the
    // other.
    EXPECT_EQ(
        names(normalizedHelperOrder({ Helper({ .name = "X", .order = 1 }), Helper({ .name = "x", .order = 1 }) })),
        (QStringList { "X", "x" }));
    // Gaps and negative orders close up.
    EXPECT_EQ(
        names(normalizedHelperOrder({ Helper({ .name = "c", .order = 40 }), Helper({ .name = "d", .order = -2 }) })),
        (QStringList { "d", "c" }));
    EXPECT_TRUE(normalizedHelperOrder({}).isEmpty());
}

TEST(HelperTest, EqualityCoversEveryStoredField)
{
    const Helper helper({ .name = "Notes" });
    Helper other = helper;
    EXPECT_EQ(helper, other);
    other.storageFileName = "other.md";
    EXPECT_FALSE(helper == other);
    // Starting again from the original makes the next difference come from `askLastCompactView`
    // alone.
    other = helper;
    other.askLastCompactView = false;
    EXPECT_FALSE(helper == other);
}

// Reading a stored name neither trims nor folds case; a name that does not match exactly gives no
// value rather than a default.
TEST(HelperTest, StoredNamesAreExact)
{
    EXPECT_EQ(toString(Helper::OutputMode::automatic), QString("auto"));
    EXPECT_EQ(fromString<Helper::OutputMode>("auto"), Helper::OutputMode::automatic);
    EXPECT_EQ(fromString<Helper::Source>("selectedText"), Helper::Source::selectedText);
    EXPECT_EQ(fromString<Helper::Source>("ask"), std::nullopt); // the file reader maps this legacy name itself
    EXPECT_EQ(fromString<Helper::Accent>("Blue"), std::nullopt);
    EXPECT_EQ(fromString<Helper::Kind>("builtIn"), Helper::Kind::builtIn);
    EXPECT_EQ(fromString<HotkeyModifier>("command"), HotkeyModifier::command);
    EXPECT_EQ(fromString<HotkeyModifier>("cmd"), std::nullopt);
    EXPECT_EQ(fromString<RuntimeInputMode>("keyboard"), RuntimeInputMode::keyboard);
    EXPECT_EQ(fromString<RuntimeInputMode>(" voice"), std::nullopt);
    for (const Helper::Accent accent : Helper::allAccents)
        EXPECT_EQ(fromString<Helper::Accent>(toString(accent)), accent);
}
