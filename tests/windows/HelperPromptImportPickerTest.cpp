// The import picker's rules without a view: what a search lists, where the keyboard's highlight
// goes and stays, and what a choice hands over.
#include "windows/HelperAuthoring/HelperPromptImportPickerModel.h"

#include "model/PromptCatalogLoader.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace quillmot;

namespace {

// Built without a template, since the search and highlight rules are tested on id, title and
// prompt alone.
HelperPromptImportOption importOption(const char *id, const char *title, const char *prompt)
{
    return { QString::fromUtf8(id), QString::fromUtf8(title), QString::fromUtf8(prompt), std::nullopt };
}

// Indices 0 to 3 are fix, reply, translate and code, and the tests below count on that order.
// "question" occurs only in a prompt, and "code" in both the title and the prompt of one option.
QList<HelperPromptImportOption> importOptions()
{
    return {
        importOption("fix", "Fix Grammar", "Correct the spelling."),
        importOption("reply", "Reply to Email", "Answer each question."),
        importOption("translate", "Übersetzen", "Translate into German."),
        importOption("code", "Explain This Code", "Explain what the code does."),
    };
}

QStringList importIDs(const QList<HelperPromptImportOption> &options)
{
    QStringList ids;
    for (const HelperPromptImportOption &option : options)
        ids << option.id;
    return ids;
}

} // namespace

TEST(HelperPromptImportRulesTest, ASearchListsTitlesThenPromptsInTheirOrder)
{
    // The query is trimmed and case is ignored, beyond ASCII too. For "e", Fix Grammar matches
    // only through its prompt yet stays first, so title matches are not moved ahead of prompt
    // matches.
    const QList<std::pair<QString, QStringList>> cases = {
        { QString(), { "fix", "reply", "translate", "code" } },
        { QStringLiteral("   "), { "fix", "reply", "translate", "code" } },
        { QStringLiteral(" EMAIL "), { "reply" } },
        { QStringLiteral("question"), { "reply" } }, // only in the prompt
        { QStringLiteral("übers"), { "translate" } },
        { QStringLiteral("ÜBERS"), { "translate" } },
        { QStringLiteral("code"), { "code" } }, // title and prompt: listed once
        { QStringLiteral("e"), { "fix", "reply", "translate", "code" } },
        { QStringLiteral("zebra"), {} },
    };
    for (const auto &[query, ids] : cases)
        EXPECT_EQ(importIDs(filteredPromptImportOptions(importOptions(), query)), ids) << query.toStdString();
}

TEST(HelperPromptImportRulesTest, TheHighlightStaysInsideTheList)
{
    // (index, delta, count) -> moved; (index, count) -> normalised.
    const QList<std::array<int, 4>> moves = {
        { 0, 1, 4, 1 },
        { 3, 1, 4, 3 },
        { 0, -1, 4, 0 },
        { 2, -1, 4, 1 },
        { 2, 1, 0, 2 },
        { 9, -1, 4, 3 },
    };
    // The highlight stops at the ends and does not wrap. The step is applied before the limit: 9 -
    // 1 = 8 becomes 3, where limiting first would give 2. With nothing listed the index comes back
    // unchanged.
    for (const auto &[index, delta, count, moved] : moves)
        EXPECT_EQ(movedPromptImportSelection(index, delta, count), moved) << index << " " << delta << " " << count;
    EXPECT_EQ(normalizedPromptImportSelection(7, 3), 2);
    EXPECT_EQ(normalizedPromptImportSelection(-2, 3), 0);
    EXPECT_EQ(normalizedPromptImportSelection(5, 0), 0);
    EXPECT_EQ(selectedPromptImportOptionID(importOptions(), 2), QStringLiteral("translate"));
    // An index past the end falls back to the first option, unlike the normalising above, which
    // goes to the last.
    EXPECT_EQ(selectedPromptImportOptionID(importOptions(), 9), QStringLiteral("fix"));
    EXPECT_EQ(selectedPromptImportOptionID({}, 0), std::nullopt);
}

TEST(HelperPromptImportRulesTest, TheLibraryGivesOneOptionPerTemplateInFileOrder)
{
    // Two categories with one template each, so the second option shows that the list runs on
    // across categories.
    const PromptCatalog catalog = PromptCatalogLoader::parse(
        QStringLiteral("## A\n### One\n```\nFirst\n```\n## B\n### Two\n```\nSecond\n```\n"));
    const QList<HelperPromptImportOption> options = promptImportOptions(catalog);
    // Fatal, because the second option is read below.
    ASSERT_EQ(options.size(), 2);
    EXPECT_EQ(options[1].id, QStringLiteral("b::two::1"));
    EXPECT_EQ(options[1].title, QStringLiteral("Two"));
    EXPECT_EQ(options[1].prompt, QStringLiteral("Second"));
    // The option also carries the template it came from, not just the texts copied out of it.
    EXPECT_EQ(options[1].promptTemplate, catalog.categories[1].templates[0]);
}

class HelperPromptImportPickerModelTest : public ::testing::Test {
protected:
    // `imported` is declared after the model and does not exist yet while the model is built, so
    // the callback may run only on a choice and never from the constructor.
    HelperPromptImportPickerModel model { importOptions(), HelperPromptImportPickerModel::VisualStyle::Standard,
        [this](const HelperPromptImportOption &option) { imported << option.id; } };
    QStringList imported;
};

TEST_F(HelperPromptImportPickerModelTest, TheKeyboardWalksTheMatchesAndReturnImportsAndCloses)
{
    // Opens the picker with the highlight at 0; the two steps then bring it to index 2.
    model.toggle();
    model.moveSelection(1);
    model.moveSelection(1);
    EXPECT_EQ(model.selectedOptionID(), QStringLiteral("translate"));
    // A keystroke brings the highlight back to the first match.
    model.setQuery(QStringLiteral("e"));
    EXPECT_EQ(model.selectedIndex(), 0);
    // A step of 5 from 0 stops at index 3, the last of the four matches.
    model.moveSelection(5);
    EXPECT_EQ(model.selectedOptionID(), QStringLiteral("code"));
    model.chooseSelected();
    EXPECT_EQ(imported, QStringList { QStringLiteral("code") });
    EXPECT_FALSE(model.isPresented());
    // Reopened, the search is still there.
    model.toggle();
    EXPECT_EQ(model.query(), QStringLiteral("e"));
    // All four options contain "e", so the kept search still lists them all.
    EXPECT_EQ(model.rowList()->count(), 4);
}

TEST_F(HelperPromptImportPickerModelTest, WithNothingListedArrowsAndReturnDoNothing)
{
    model.toggle();
    model.setQuery(QStringLiteral("zebra"));
    EXPECT_EQ(model.rowList()->count(), 0);
    // The model gives an empty string here, where the free function gives no value.
    EXPECT_EQ(model.selectedOptionID(), QString());
    model.moveSelection(1);
    model.chooseSelected();
    model.choose(QStringLiteral("fix")); // not shown: not offered
    EXPECT_TRUE(imported.isEmpty());
    // A Return with nothing to import must also leave the picker open.
    EXPECT_TRUE(model.isPresented());
}

TEST_F(HelperPromptImportPickerModelTest, AClickImportsItsRowWhateverIsHighlighted)
{
    model.toggle();
    model.moveSelection(1);
    // The highlight is on "reply", so importing "code" shows that the clicked id decides.
    model.choose(QStringLiteral("code"));
    EXPECT_EQ(imported, QStringList { QStringLiteral("code") });
    EXPECT_FALSE(model.isPresented());
}

TEST_F(HelperPromptImportPickerModelTest, FewerOptionsMoveTheHighlightToTheLast)
{
    // Highlights index 3, which no longer exists once the list is cut to two.
    model.moveSelection(3);
    // Created after the move, so it records only what `setOptions` emits.
    QSignalSpy selection(&model, &HelperPromptImportPickerModel::selectionChanged);
    model.setOptions(importOptions().mid(0, 2));
    EXPECT_EQ(model.selectedIndex(), 1);
    EXPECT_EQ(model.selectedOptionID(), QStringLiteral("reply"));
    EXPECT_FALSE(selection.isEmpty());
}

TEST_F(HelperPromptImportPickerModelTest, LeavingARowForgetsOnlyItsOwnHover)
{
    // One id is kept at a time, so entering "reply" replaces "fix".
    model.hoverOption(QStringLiteral("fix"));
    model.hoverOption(QStringLiteral("reply"));
    model.leaveOption(QStringLiteral("fix")); // the pointer entered the next row first
    EXPECT_EQ(model.hoveredOptionID(), QStringLiteral("reply"));
    model.leaveOption(QStringLiteral("reply"));
    EXPECT_EQ(model.hoveredOptionID(), QString());
}
