// The Prompt Sandbox's model on a virtual clock: the first template at the start, the library
// rows the view draws, the arrow keys in a search, putting a template or a generated prompt in
// and the user's own edits, the editor's flash, one run at a time with its failures, the save as a
// helper with its busy flag, and the recent entries offered as source texts.
#include "windows/PromptSandbox/PromptSandboxModel.h"

#include "core/CancellableTask.h"
#include "core/DebugLogger.h"
#include "core/Error.h"
#include "support/TempHome.h"
#include "support/VirtualClock.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

using namespace quillmot;
using namespace quillmot::test;
using namespace std::chrono_literals;

namespace {

PromptTemplate sandboxModelTemplate(const QString &categoryID, const QString &category, const QString &title,
    const QString &body, const QStringList &tags = {})
{
    return PromptTemplate { categoryID + QStringLiteral("::") + title.toLower() + QStringLiteral("::1"), category,
        title, tags, std::nullopt, std::nullopt, body };
}

// Hidden notes first (their template is still the first one), then two visible categories.
PromptCatalog sandboxModelCatalog()
{
    PromptCatalog catalog;
    catalog.categories << PromptCategory { QStringLiteral("notes"), QStringLiteral("Notes"),
        { sandboxModelTemplate(
            QStringLiteral("notes"), QStringLiteral("Notes"), QStringLiteral("Memo"), QStringLiteral("Keep this.")) } };
    catalog.categories << PromptCategory { QStringLiteral("writing"), QStringLiteral("Writing"),
        { sandboxModelTemplate(QStringLiteral("writing"), QStringLiteral("Writing"), QStringLiteral("Fix"),
              QStringLiteral("Fix the grammar.\nKeep the tone."), { QStringLiteral("`Tone`"), QStringLiteral("edit") }),
            sandboxModelTemplate(QStringLiteral("writing"), QStringLiteral("Writing"), QStringLiteral("Shorten"),
                QStringLiteral("Make it \U0001F4DD short.")) } };
    catalog.categories << PromptCategory { QStringLiteral("tone"), QStringLiteral("Tone"),
        { sandboxModelTemplate(QStringLiteral("tone"), QStringLiteral("Tone"), QStringLiteral("Formal"),
            QStringLiteral("Make it formal.")) } };
    return catalog;
}

QStringList rowSummary(const PromptSandboxModel &model)
{
    auto *rows = static_cast<ValueListModel<PromptSandboxLibraryRow> *>(model.libraryRows());
    QStringList summary;
    for (const PromptSandboxLibraryRow &row : rows->values()) {
        if (row.kind == PromptSandboxLibraryRow::Kind::category)
            summary << QStringLiteral("%1 %2%3")
                           .arg(row.title)
                           .arg(row.templateCount)
                           .arg(row.expanded ? QStringLiteral("v") : QStringLiteral(">"));
        else
            summary << QStringLiteral("  %1%2%3")
                           .arg(row.title,
                               row.showCategory ? QStringLiteral(" (") + row.categoryTitle + u')' : QString(),
                               row.selected ? QStringLiteral(" *") : QString());
    }
    return summary;
}

// The application's side of a run: it takes a while on the clock, then answers or throws.
struct SandboxRuns {
    explicit SandboxRuns(VirtualClock &clock)
        : clock(clock)
    {
    }

    std::function<QCoro::Task<QString>(QString, QString)> callback()
    {
        return [this](QString source, QString prompt) -> QCoro::Task<QString> {
            sent << std::pair(source, prompt);
            co_await sleepFor(200ms, {}, clock);
            if (cancel)
                throw CancellationError();
            if (failure)
                throw Error(*failure);
            co_return QStringLiteral("answer %1").arg(sent.size());
        };
    }

    VirtualClock &clock;
    QList<std::pair<QString, QString>> sent;
    std::optional<QString> failure;
    bool cancel = false;
};

class PromptSandboxModelTest : public TempHomeTest {
protected:
    void SetUp() override { DebugLogger::configure(home.path() + QStringLiteral("/log")); }

    std::unique_ptr<PromptSandboxModel> make(
        PromptCatalog catalog = sandboxModelCatalog(), QList<RunHistoryEntry> entries = {}, QStringList problems = {})
    {
        PromptSandboxModel::Setup setup;
        setup.sourceText = QStringLiteral("Source.");
        setup.recentEntries = std::move(entries);
        setup.catalog = std::move(catalog);
        setup.libraryProblems = std::move(problems);
        setup.clock = &clock;
        setup.callbacks.onRun = runs.callback();
        setup.callbacks.onCopy = [this](const QString &text) { copied << text; };
        setup.callbacks.onOpenActivityLog = [this] { ++activityLogOpened; };
        setup.callbacks.onRequestGeneratePrompt
            = [this](std::function<void(const GeneratedPromptResult &)> apply) { generate = std::move(apply); };
        setup.callbacks.onSaveAsHelper
            = [this](const PromptSandboxSaveAsHelperContext &context, std::function<void()> done) {
                  saved << context;
                  saveDone = std::move(done);
              };
        return std::make_unique<PromptSandboxModel>(std::move(setup));
    }

    VirtualClock clock;
    SandboxRuns runs { clock };
    QStringList copied;
    int activityLogOpened = 0;
    std::function<void(const GeneratedPromptResult &)> generate;
    QList<PromptSandboxSaveAsHelperContext> saved;
    std::function<void()> saveDone;
};

GeneratedPromptResult generatedPrompt()
{
    GeneratedPromptResult result;
    result.prompt = QStringLiteral("Reply to the customer.");
    result.suggestion
        = GeneratedHelperSuggestion { QStringLiteral("Support Reply"), QStringLiteral("bubble"), Helper::Accent::sage };
    return result;
}

} // namespace

TEST_F(PromptSandboxModelTest, ItStartsOnTheFirstTemplateEvenInAHiddenCategoryWithEveryCategoryClosed)
{
    auto model = make();
    EXPECT_EQ(model->promptText(), QStringLiteral("Keep this."));
    EXPECT_EQ(model->selectedTemplateID(), QStringLiteral("notes::memo::1"));
    EXPECT_EQ(model->expandedCategoryID(), std::nullopt);
    EXPECT_FALSE(model->promptApplyHighlight());
    EXPECT_EQ(model->promptSelectionStart(), -1);
    EXPECT_EQ(model->sourceText(), QStringLiteral("Source."));
    EXPECT_EQ(rowSummary(*model), (QStringList { QStringLiteral("Writing 2>"), QStringLiteral("Tone 1>") }));
    EXPECT_EQ(clock.pendingTimers(), 0) << "no flash at the start";

    auto empty = make(PromptCatalog {});
    EXPECT_EQ(empty->promptText(), QString());
    EXPECT_EQ(empty->selectedTemplateID(), std::nullopt);
    EXPECT_EQ(empty->libraryRows()->count(), 0);
}

TEST_F(PromptSandboxModelTest, TheLibraryRowsFollowTheOpenCategoryTheSearchAndTheSelection)
{
    auto model = make();
    const QHash<int, QByteArray> roles = model->libraryRows()->roleNames();
    for (const char *name : { "kind", "key", "categoryID", "title", "templateCount", "expanded", "templateID",
             "categoryTitle", "showCategory", "preview", "tags", "hasTags", "selected" })
        EXPECT_TRUE(roles.values().contains(QByteArray(name))) << name;

    model->toggleCategory(QStringLiteral("writing"));
    EXPECT_EQ(rowSummary(*model),
        (QStringList { QStringLiteral("Writing 2v"), QStringLiteral("  Fix"), QStringLiteral("  Shorten"),
            QStringLiteral("Tone 1>") }));
    const QModelIndex fix = model->libraryRows()->index(1);
    const auto role = [&](const char *name) { return roles.key(name); };
    EXPECT_EQ(fix.data(role("kind")).toString(), QStringLiteral("template"));
    EXPECT_EQ(fix.data(role("preview")).toString(), QStringLiteral("Fix the grammar. Keep the tone."));
    EXPECT_EQ(fix.data(role("tags")).toStringList(), (QStringList { QStringLiteral("Tone"), QStringLiteral("edit") }));
    EXPECT_EQ(model->libraryRows()->index(0).data(role("kind")).toString(), QStringLiteral("category"));

    // Opening another closes the first; the open one's header closes it.
    model->toggleCategory(QStringLiteral("tone"));
    EXPECT_EQ(rowSummary(*model),
        (QStringList { QStringLiteral("Writing 2>"), QStringLiteral("Tone 1v"), QStringLiteral("  Formal") }));
    model->chooseTemplateRow(QStringLiteral("c2/t0"));
    EXPECT_EQ(model->promptText(), QStringLiteral("Make it formal."));
    EXPECT_EQ(rowSummary(*model),
        (QStringList { QStringLiteral("Writing 2>"), QStringLiteral("Tone 1v"), QStringLiteral("  Formal *") }));
    model->toggleCategory(QStringLiteral("tone"));
    EXPECT_EQ(rowSummary(*model), (QStringList { QStringLiteral("Writing 2>"), QStringLiteral("Tone 1>") }));

    // A search shows the matching cards with their categories, whichever category is open.
    model->setSearchText(QStringLiteral("TONE"));
    EXPECT_TRUE(model->searchMode());
    EXPECT_EQ(
        rowSummary(*model), (QStringList { QStringLiteral("  Fix (Writing)"), QStringLiteral("  Formal (Tone) *") }));
    model->setSearchText(QStringLiteral("nothing like it"));
    EXPECT_EQ(model->libraryRows()->count(), 0);

    // A card that is gone by the time its click arrives changes nothing.
    const QString prompt = model->promptText();
    model->chooseTemplateRow(QStringLiteral("c1/t0"));
    EXPECT_EQ(model->promptText(), prompt);
}

TEST_F(PromptSandboxModelTest, TheArrowsMoveThroughTheMatchesOnlyInASearchAndStopAtTheEnds)
{
    auto model = make();
    // Outside a search (spaces are none) the arrows do nothing.
    model->setSearchText(QStringLiteral("   "));
    model->moveTemplateSelection(1);
    EXPECT_EQ(model->selectedTemplateID(), QStringLiteral("notes::memo::1"));
    EXPECT_FALSE(model->promptApplyHighlight());

    // The selection (the hidden memo) is not among the matches: Up starts at the first match.
    model->setSearchText(QStringLiteral("tone"));
    model->moveTemplateSelection(-1);
    EXPECT_EQ(model->selectedTemplateID(), QStringLiteral("writing::fix::1"));
    EXPECT_EQ(model->expandedCategoryID(), QStringLiteral("writing"));
    EXPECT_EQ(model->promptText(), QStringLiteral("Fix the grammar.\nKeep the tone."));
    model->moveTemplateSelection(-1);
    EXPECT_EQ(model->selectedTemplateID(), QStringLiteral("writing::fix::1"));

    model->moveTemplateSelection(1);
    EXPECT_EQ(model->selectedTemplateID(), QStringLiteral("tone::formal::1"));
    EXPECT_EQ(model->expandedCategoryID(), QStringLiteral("tone"));
    clock.advance(600ms);
    ASSERT_FALSE(model->promptApplyHighlight());
    // Down on the last match puts it in again and flashes again.
    model->moveTemplateSelection(1);
    EXPECT_EQ(model->selectedTemplateID(), QStringLiteral("tone::formal::1"));
    EXPECT_TRUE(model->promptApplyHighlight());

    // No match: the selection goes, the prompt stays.
    model->setSearchText(QStringLiteral("zzz"));
    model->moveTemplateSelection(1);
    EXPECT_EQ(model->selectedTemplateID(), std::nullopt);
    EXPECT_EQ(model->promptText(), QStringLiteral("Make it formal."));
    clock.advance(600ms);
}

TEST_F(PromptSandboxModelTest, ATemplatePutInSetsTheCaretAtItsEndAndIsNoEditOfTheUsers)
{
    auto model = make();
    const PromptTemplate shorten = model->catalog().categories[1].templates[1];
    std::optional<bool> flagWhileChanging;
    // The editor hears of the new text and reports it back as an edit, as the window's editor does.
    QObject::connect(model.get(), &PromptSandboxModel::promptTextChanged, [&] {
        flagWhileChanging = model->isApplyingTemplateProgrammatically();
        model->editPrompt(model->promptText());
    });
    // What a view binding the numbers sees.
    QList<int> caretAsked;
    QObject::connect(
        model.get(), &PromptSandboxModel::promptSelectionChanged, [&] { caretAsked << model->promptSelectionStart(); });

    model->applyPromptTemplate(shorten);
    EXPECT_EQ(flagWhileChanging, true);
    EXPECT_FALSE(model->isApplyingTemplateProgrammatically());
    EXPECT_EQ(model->selectedTemplateID(), shorten.id);
    // UTF-16 units: the emoji counts two.
    EXPECT_EQ(model->promptSelectionStart(), 17);
    EXPECT_EQ(model->promptSelectionLength(), 0);

    // The user moves the caret (the editor is not told back); the same template put in again
    // asks for the end once more, seen as a change.
    model->notePromptSelection(3, 2);
    EXPECT_EQ(caretAsked, (QList<int> { -1, 17 }));
    model->applyPromptTemplate(shorten);
    EXPECT_EQ(caretAsked, (QList<int> { -1, 17, -1, 17 }));
    EXPECT_EQ(model->promptSelectionStart(), 17);
    clock.advance(600ms);
}

TEST_F(PromptSandboxModelTest, AGeneratedPromptBringsItsSuggestionUntilTheUserTypes)
{
    auto model = make();
    model->notePromptSelection(4, 0);
    // The editor echoes every text the model puts in.
    QObject::connect(
        model.get(), &PromptSandboxModel::promptTextChanged, [&] { model->editPrompt(model->promptText()); });

    model->requestGeneratePrompt();
    ASSERT_TRUE(generate);
    generate(generatedPrompt());
    EXPECT_EQ(model->promptText(), QStringLiteral("Reply to the customer."));
    EXPECT_EQ(model->pendingGeneratedSuggestion(), generatedPrompt().suggestion);
    EXPECT_EQ(model->selectedTemplateID(), std::nullopt);
    EXPECT_TRUE(model->promptApplyHighlight());
    EXPECT_EQ(model->promptSelectionStart(), 4) << "a generated prompt leaves the editor's selection alone";

    // A template put in keeps the suggestion; the user's typing drops both.
    model->applyPromptTemplate(model->catalog().categories[2].templates[0]);
    EXPECT_EQ(model->pendingGeneratedSuggestion(), generatedPrompt().suggestion);
    EXPECT_EQ(model->selectedTemplateID(), QStringLiteral("tone::formal::1"));
    model->editPrompt(QStringLiteral("Make it formal!"));
    EXPECT_EQ(model->pendingGeneratedSuggestion(), std::nullopt);
    EXPECT_EQ(model->selectedTemplateID(), std::nullopt);

    // Typed back to a template's body: that template is the one the prompt stands for.
    model->editPrompt(QStringLiteral("  Make it formal.\n"));
    EXPECT_EQ(model->selectedTemplateID(), std::nullopt);
    ASSERT_TRUE(model->selectedTemplate());
    EXPECT_EQ(model->selectedTemplate()->id, QStringLiteral("tone::formal::1"));

    // Generation answering after the window's model is gone reaches nothing.
    model->requestGeneratePrompt();
    model.reset();
    generate(generatedPrompt());
    clock.advance(600ms);
}

TEST_F(PromptSandboxModelTest, EachFlashEndsOnItsOwnTimeSoASecondOneEndsWithTheFirst)
{
    auto model = make();
    const PromptTemplate formal = model->catalog().categories[2].templates[0];
    model->applyPromptTemplate(formal);
    EXPECT_TRUE(model->promptApplyHighlight());
    clock.advance(300ms);
    model->applyPromptTemplate(formal);
    clock.advance(219ms);
    EXPECT_TRUE(model->promptApplyHighlight());
    clock.advance(1ms);
    EXPECT_FALSE(model->promptApplyHighlight());
    clock.advance(300ms);
    EXPECT_FALSE(model->promptApplyHighlight());
    EXPECT_EQ(clock.pendingTimers(), 0);

    // A model gone before its flash ends leaves no reset behind.
    model->applyPromptTemplate(formal);
    model.reset();
    EXPECT_EQ(clock.pendingTimers(), 0);
}

TEST_F(PromptSandboxModelTest, OneRunAtATimeAndAFailureKeepsTheLastResultWithTheMessage)
{
    auto model = make();
    model->run();
    model->setSourceText(QStringLiteral("Changed while running."));
    model->run();
    EXPECT_TRUE(model->isRunning());
    ASSERT_EQ(runs.sent.size(), 1);
    EXPECT_EQ(runs.sent[0], std::pair(QStringLiteral("Source."), QStringLiteral("Keep this.")));
    clock.advance(200ms);
    EXPECT_FALSE(model->isRunning());
    EXPECT_EQ(model->resultText(), QStringLiteral("answer 1"));

    runs.failure = QStringLiteral("The selected input was empty");
    model->run();
    clock.advance(200ms);
    EXPECT_FALSE(model->isRunning());
    EXPECT_EQ(model->errorMessage(), QStringLiteral("The selected input was empty"));
    EXPECT_EQ(model->errorMessageText(), QStringLiteral("The selected input was empty"));
    EXPECT_EQ(model->resultText(), QStringLiteral("answer 1"));
    EXPECT_EQ(runs.sent[1].first, QStringLiteral("Changed while running."));

    // The next run clears the message as it starts; the user's own cancel shows none.
    runs.failure.reset();
    runs.cancel = true;
    model->run();
    EXPECT_EQ(model->errorMessage(), std::nullopt);
    clock.advance(200ms);
    EXPECT_FALSE(model->isRunning());
    EXPECT_EQ(model->errorMessage(), std::nullopt);
    EXPECT_EQ(model->resultText(), QStringLiteral("answer 1"));

    // A window's model gone while its run is out: the run ends without reaching it.
    runs.cancel = false;
    model->run();
    model.reset();
    clock.advance(200ms);
    EXPECT_EQ(runs.sent.size(), 4);
}

TEST_F(PromptSandboxModelTest, ARunWithoutTheApplicationSaysSo)
{
    PromptSandboxModel::Setup setup;
    setup.clock = &clock;
    PromptSandboxModel model(std::move(setup));
    model.run();
    ASSERT_TRUE(waitUntil([&] { return !model.isRunning(); }));
    EXPECT_EQ(model.errorMessage(), QStringLiteral("Running a prompt is not available."));
}

TEST_F(PromptSandboxModelTest, SaveAsHelperHandsOverTheTrimmedPromptOnceUntilTheApplicationIsDone)
{
    auto model = make();
    model->editPrompt(QStringLiteral("  \n "));
    model->saveAsHelper();
    EXPECT_TRUE(saved.isEmpty());
    EXPECT_FALSE(model->isSavingHelper());

    model->requestGeneratePrompt();
    generate(generatedPrompt());
    // Typed to match a template's body: the template goes along without being selected.
    model->editPrompt(QStringLiteral("\n Make it formal. \n"));
    model->saveAsHelper();
    model->saveAsHelper();
    ASSERT_EQ(saved.size(), 1);
    EXPECT_TRUE(model->isSavingHelper());
    EXPECT_EQ(saved[0].prompt, QStringLiteral("Make it formal."));
    ASSERT_TRUE(saved[0].selectedTemplate);
    EXPECT_EQ(saved[0].selectedTemplate->id, QStringLiteral("tone::formal::1"));
    EXPECT_EQ(saved[0].generatedSuggestion, std::nullopt) << "typing dropped the suggestion";
    EXPECT_EQ(model->promptText(), QStringLiteral("\n Make it formal. \n"));

    saveDone();
    ASSERT_TRUE(waitUntil([&] { return !model->isSavingHelper(); }));

    // A generated prompt's suggestion goes along with it.
    generate(generatedPrompt());
    model->saveAsHelper();
    ASSERT_EQ(saved.size(), 2);
    EXPECT_EQ(saved[1].generatedSuggestion, generatedPrompt().suggestion);
    EXPECT_EQ(saved[1].selectedTemplate, std::nullopt);
    // Done after the window's model is gone: nothing to tell.
    model.reset();
    saveDone();
    QCoreApplication::processEvents();
    clock.advance(600ms);
}

TEST_F(PromptSandboxModelTest, RecentEntriesCopyingAndTheActivityLog)
{
    QList<RunHistoryEntry> entries;
    for (int i = 0; i < 13; ++i) {
        RunHistoryEntry entry;
        entry.id = QUuid::createUuid();
        entry.createdAt = QDateTime(QDate(2026, 3, 5), QTime(9, i), Qt::UTC);
        entry.inputText = i == 12 ? QString() : QStringLiteral("Input %1\nmore").arg(i);
        entries << entry;
    }
    auto model = make(PromptCatalog {}, entries, { QStringLiteral("First problem."), QStringLiteral("Second.") });
    const QStringList labels = model->recentEntryLabels();
    ASSERT_EQ(labels.size(), 12);
    EXPECT_EQ(labels.first(), QStringLiteral("No source text"));
    EXPECT_EQ(labels[1], QStringLiteral("Input 11"));
    EXPECT_EQ(labels.last(), QStringLiteral("Input 1"));
    EXPECT_EQ(model->libraryNotice(), QStringLiteral("First problem.\nSecond."));
    EXPECT_EQ(make()->libraryNotice(), QString());

    model->chooseRecentEntry(1);
    EXPECT_EQ(model->sourceText(), QStringLiteral("Input 11\nmore"));
    model->chooseRecentEntry(12);
    EXPECT_EQ(model->sourceText(), QStringLiteral("Input 11\nmore"));
    model->chooseRecentEntry(0);
    EXPECT_EQ(model->sourceText(), QString()) << "an empty input empties the source";

    // Copies are of the texts as they stand; blank ones are not copied.
    model->copyPrompt();
    model->copyResult();
    EXPECT_TRUE(copied.isEmpty());
    model->editPrompt(QStringLiteral("  Prompt \n"));
    model->setResultText(QStringLiteral("\tResult "));
    model->copyPrompt();
    model->copyResult();
    EXPECT_EQ(copied, (QStringList { QStringLiteral("  Prompt \n"), QStringLiteral("\tResult ") }));

    model->openActivityLog();
    EXPECT_EQ(activityLogOpened, 1);
}
