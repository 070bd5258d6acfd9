// A key held down on a control that deletes, creates or runs, in each window's real QML offscreen:
// one press and then the repeats the desktop sends while the key stays down (QKeyEvent's
// autoRepeat), then the release. Whatever the control is built on, and wherever the keyboard goes
// after the first press, nothing is done beyond what that one press does: no second delete, no
// helper made from a page the press only opened, no second run, and no other control pressed.
#include "windows/ActivityLog/ActivityLogDetailModel.h"
#include "windows/ActivityLog/ActivityLogModel.h"
#include "windows/CreateHelperWizard/CreateHelperWizardModel.h"
#include "windows/CreateHelperWizard/CreateHelperWizardWindowController.h"
#include "windows/Dictionary/DictionaryWindowController.h"
#include "windows/GeneratePrompt/GeneratePromptFlowModel.h"
#include "windows/GeneratePrompt/GeneratePromptWindowController.h"
#include "windows/HelperEdit/HelperEditWindowController.h"
#include "windows/PromptSandbox/PromptSandboxModel.h"
#include "windows/PromptSandbox/PromptSandboxWindowController.h"
#include "windows/Settings/SettingsWindowController.h"

#include "core/CancellableTask.h"
#include "openai/OpenAIAPIKeyStore.h"
#include "openai/OpenAIAPIKeyValidator.h"
#include "support/AccessibleTree.h"
#include "support/FakeOpenAIServer.h"
#include "support/QmlWarnings.h"
#include "support/TempHome.h"
#include "support/VirtualClock.h"
#include "support/platform/FakeAudio.h"
#include "support/platform/FakeKeyEventMonitor.h"
#include "ui/QuickAppWindow.h"
#include "ui/Theme.h"
#include "ui/UiEngine.h"

#include <QCoroTask>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// Holds Return and then Space on a list of controls, each time in a freshly opened window, and
// compares what was done with what a single press may do. Each opener builds its window, points
// `window` at it and wires the callbacks that delete, create or run to the shared counter `done`.
// The test body opens, brings the control up, tabs to it, calls hold() and checks both the clicks
// and the counter, then calls close() before the next pass. The function declared here registers
// the QML types that the Activity Log opener needs, as that window is built without a controller.
void qml_register_types_Quillmot_Windows();

using namespace quillmot;
using namespace quillmot::test;
using namespace std::chrono_literals;

namespace {

// Builds a completed run whose input and output both carry the given word, so that the entries
// differ from each other. The opener for an interrupted run changes the state afterwards.
RunHistoryEntry heldKeyEntry(const QDateTime &at, const QString &input)
{
    RunHistoryEntry entry;
    entry.id = QUuid::createUuid();
    entry.createdAt = at.toUTC();
    entry.kind = RunHistoryEntry::EntryKind::workflow;
    entry.pipelineState = RunHistoryEntry::PipelineState::completed;
    entry.helperName = QStringLiteral("Fix");
    entry.sourceLabel = QStringLiteral("Selected Text");
    entry.inputText = QStringLiteral("teh meeting %1 is moved to thursday").arg(input);
    entry.prompt = QStringLiteral("Fix the spelling.");
    entry.outputText = QStringLiteral("\n\nThe meeting %1 is moved to Thursday.\n").arg(input);
    return entry;
}

// One fixture serves all the windows, of which one is open at a time. Its members are public
// because the table in the test takes pointers to them and its lambdas reach them through a
// HeldKeyViewTest reference, which protected access would refuse to the class that TEST_F derives.
class HeldKeyViewTest : public TempHomeTest {
public:
    // Covers a pass that a failed ASSERT left before its own close(). After a full run the
    // pointers are already null and resetting them again does nothing.
    void TearDown() override { close(); }

    void close()
    {
        // The view goes before the two models it shows, and the detail model before the log model
        // it was built on.
        log.reset();
        detail.reset();
        logModel.reset();
        dictionary.reset();
        wizard.reset();
        sandbox.reset();
        generate.reset();
        helperEdit.reset();
        settings.reset();
        // A run asleep on the clock wakes on the event loop, while its clock lives.
        QCoreApplication::processEvents();
        // The Quick window belonged to one of the objects just reset, so the raw pointer must not
        // outlive them.
        window = nullptr;
        // Read last, so that warnings raised during the teardown count too.
        EXPECT_TRUE(warnings.list().isEmpty()) << warnings.text();
    }

    // ---- The windows, each with a count of what it deleted, created or ran ----
    // The newest entry was cut off with its source and prompt kept: its card offers Retry.
    void openActivityLogOnAnInterruptedRun()
    {
        // The delete connection made in there stays, so in this window a key that slips from Retry
        // to a confirmed Delete is counted as well.
        openActivityLog();
        QList<RunHistoryEntry> entries = logModel->entries();
        // entries() is changed as a local list and handed back through setEntries(). The first
        // entry is the newest, as the opener adds them from new to old.
        entries.first().pipelineState = RunHistoryEntry::PipelineState::interrupted;
        entries.first().outputText.clear();
        logModel->setEntries(entries);
        QObject::connect(detail.get(), &ActivityLogDetailModel::retryInterruptedRequested, &sink, [this] { ++done; });
    }
    void openActivityLog()
    {
        ActivityLogModel::Environment environment;
        environment.clock = &clock;
        environment.recoveryFolder = home.path() + QStringLiteral("/Recovery");
        logModel = std::make_unique<ActivityLogModel>(std::move(environment));
        QList<RunHistoryEntry> entries;
        // size() is read before the entry is added: "one" lies 60 s before the clock's now, "two"
        // 120 s and "five" 300 s. Several entries are needed so that a repeat has a next Delete it
        // could wrongly reach.
        for (const char *word : { "one", "two", "three", "four", "five" })
            entries << heldKeyEntry(clock.now().addSecs(-60 * (entries.size() + 1)), QString::fromLatin1(word));
        logModel->setEntries(entries);
        detail = std::make_unique<ActivityLogDetailModel>(*logModel);
        // The connection only counts the request. `sink` is its receiver and lives as long as the
        // fixture, while the sender goes with each close().
        QObject::connect(detail.get(), &ActivityLogDetailModel::deleteRequested, &sink, [this] { ++done; });
        UiEngine::registerTypes(&qml_register_types_Quillmot_Windows);
        QuickAppWindow::Options options;
        options.source
            = UiEngine::fileUrl(QStringLiteral("Quillmot/Windows"), QStringLiteral("ActivityLogRootView.qml"));
        options.title = QStringLiteral("Quillmot Activity Log");
        options.contentSize = QSize(1240, 860);
        options.properties.insert(QStringLiteral("detail"), QVariant::fromValue(detail.get()));
        log = std::make_unique<QuickAppWindow>(std::move(options), logModel.get());
        log->show();
        window = log->quickWindow();
    }
    void openDictionary()
    {
        DictionaryWindowController::Setup setup;
        // Two words, so that after one is deleted another row with its own Delete remains for the
        // repeats to hit.
        setup.entries = { DictionaryEntry(QUuid::createUuid(), QStringLiteral("Quillmot"), QStringLiteral("quill mot")),
            DictionaryEntry(QUuid::createUuid(), QStringLiteral("Dana"), std::nullopt) };
        // Both adding and deleting a word end in a save, so this one counter serves all the
        // Dictionary rows. The list comes back unchanged, as accepted.
        setup.callbacks.onSave = [this](const QList<DictionaryEntry> &, const QList<DictionaryEntry> &list) {
            ++done;
            return list;
        };
        setup.makeWindow = &DictionaryWindowController::makeQuickWindow;
        dictionary = std::make_unique<DictionaryWindowController>(std::move(setup));
        dictionary->showWindow();
        window = static_cast<QuickAppWindow *>(dictionary->appWindow())->quickWindow();
    }
    void openCreateHelper()
    {
        CreateHelperWizardWindowController::Setup setup;
        setup.callbacks.onImprovePrompt
            = [this](QString prompt, PromptLanguageMode, CancellationToken token) -> QCoro::Task<QString> {
            // Sleeps one virtual second and returns the prompt as it came. A row that needs this
            // work finished has to advance the clock further than that.
            co_await sleepFor(std::chrono::seconds(1), token, clock);
            co_return prompt;
        };
        // An empty optional reports no problem, so the creation goes through.
        setup.callbacks.onCreate = [this](const GeneratedPromptResult &) -> std::optional<HelperSaveProblem> {
            ++done;
            return std::nullopt;
        };
        setup.environment.clock = &clock;
        setup.environment.keyEventMonitor = &keys;
        // Answered here, so that the window does not depend on the permissions of the desktop the
        // test runs on.
        setup.environment.isAccessibilityTrusted = [] { return true; };
        setup.makeWindow = &CreateHelperWizardWindowController::makeQuickWindow;
        wizard = std::make_unique<CreateHelperWizardWindowController>(std::move(setup));
        wizard->showWindow();
        window = static_cast<QuickAppWindow *>(wizard->appWindow())->quickWindow();
    }
    void openSandbox()
    {
        PromptSandboxWindowController::Setup setup;
        setup.initialSourceText = QStringLiteral("hey team, the launch moved to thursday");
        setup.clock = &clock;
        setup.callbacks.onRun = [this](QString, QString) -> QCoro::Task<QString> {
            // Running and saving as a helper add to the same counter, so a key that slips from one
            // button to the other shows up as 2.
            ++done;
            // Shorter than the 40 ms that hold() advances between repeats, so the run finishes
            // while the key is still down. Later repeats then meet a sandbox that is idle again,
            // the case where a second run could start.
            co_await sleepFor(20ms, {}, clock);
            co_return QStringLiteral("Hey team, the launch moved to Thursday.");
        };
        setup.callbacks.onCopy = [](const QString &) {};
        // Calls `end` before returning, so the save is over long before the key comes up.
        setup.callbacks.onSaveAsHelper = [this](const PromptSandboxSaveAsHelperContext &, std::function<void()> end) {
            ++done;
            end();
        };
        setup.callbacks.onRequestGeneratePrompt = [](std::function<void(const GeneratedPromptResult &)>) {};
        setup.callbacks.onOpenActivityLog = [] {};
        setup.makeWindow = &PromptSandboxWindowController::makeQuickWindow;
        sandbox = std::make_unique<PromptSandboxWindowController>(std::move(setup));
        sandbox->showWindow();
        sandbox->model()->editPrompt(QStringLiteral("Fix the capitals."));
        window = static_cast<QuickAppWindow *>(sandbox->appWindow())->quickWindow();
    }
    void openGenerate()
    {
        generate = std::make_unique<GeneratePromptWindowController>(
            GeneratePromptFlowModel::Mode::generatePromptStandalone, PromptLanguageMode::translateToEnglish,
            [this](QString, PromptLanguageMode, CreateHelperDraft) -> QCoro::Task<void> {
                ++done;
                co_await sleepFor(20ms, {}, clock);
                // close() may drop the controller while this sleeps; reset() empties the pointer
                // before it deletes, so the check finds null.
                if (generate)
                    generate->model()->replaceDescriptionText(QStringLiteral("You are an editor."));
            },
            [](const QString &) {}, [](PromptLanguageMode) {}, [] {}, &GeneratePromptWindowController::makeQuickWindow,
            clock);
        generate->showWindow();
        // The flow sends nothing for a blank description, so the button needs a text before it is
        // held. Once the request returns, the standalone window offers Generate again, which the
        // remaining repeats must not press.
        generate->model()->replaceDescriptionText(QStringLiteral("Rewrite release notes."));
        window = static_cast<QuickAppWindow *>(generate->appWindow())->quickWindow();
    }

    void openHelperEdit()
    {
        Helper::Fields fields;
        fields.name = QStringLiteral("Translate Text");
        fields.prompt = QStringLiteral("Translate the text into English.");
        fields.symbolName = QStringLiteral("globe");
        HelperEditWindowController::Setup setup;
        setup.target = HelperEditTarget::custom(Helper(fields));
        // Saving succeeds and is not counted; in this window only a delete adds to `done`.
        setup.callbacks.form.onSaveHelper
            = [](const Helper &, const Helper &) { return std::optional<HelperSaveProblem>(); };
        setup.callbacks.form.onDeleteHelper = [this](const QUuid &) { ++done; };
        setup.environment.clock = &clock;
        setup.environment.keyEventMonitor = &keys;
        setup.environment.isAccessibilityTrusted = [] { return true; };
        setup.makeWindow = &HelperEditWindowController::makeQuickWindow;
        helperEdit = std::make_unique<HelperEditWindowController>(std::move(setup));
        helperEdit->showWindow();
        window = static_cast<QuickAppWindow *>(helperEdit->appWindow())->quickWindow();
    }

    // Verify checks the stored key with the service: each check begun counts, as the press starts
    // it (the reply comes later, in real time).
    void openSettings()
    {
        const QString folder = home.path() + QStringLiteral("/config");
        QDir().mkpath(folder);
        auto store = std::make_shared<OpenAIAPIKeyStore>(folder, home.path() + QStringLiteral("/support"));
        // The key is stored and the reply prepared before the controller is built, so Verify has
        // something to check as soon as the window is up.
        store->saveAPIKey(QStringLiteral("sk-held"));
        server.setDefaultReply(QStringLiteral("/v1/models"), FakeReply::models());
        SettingsWindowController::Setup setup;
        setup.callbacks.onSave = [](const AppConfig &) {};
        setup.callbacks.openURL = [](const QUrl &) { return true; };
        setup.environment.clock = &clock;
        setup.environment.apiKeyStore = store;
        // The validator is given the fake server's address, so the check goes to this process and
        // not to the real service.
        setup.environment.apiKeyTester = std::make_shared<OpenAIAPIKeyValidator>(nullptr, server.url());
        setup.environment.audioDevices = std::make_shared<FakeAudioDevices>();
        setup.environment.keyEventMonitor = &keys;
        setup.makeWindow = &SettingsWindowController::makeQuickWindow;
        settings = std::make_unique<SettingsWindowController>(std::move(setup));
        // Counts only the change into "checking". The signal may come several times during one
        // check: the names checking, checking, then another, then checking again count as 2. The
        // lambda keeps the last state itself, so each opened window starts afresh.
        QObject::connect(&settings->model(), &SettingsModel::apiKeyChanged, &sink, [this, checking = false]() mutable {
            const bool now = settings->model().apiKeyValidationName() == QLatin1String("checking");
            if (now && !checking)
                ++done;
            checking = now;
        });
        settings->showWindow();
        window = static_cast<QuickAppWindow *>(settings->appWindow())->quickWindow();
    }

    // ---- The hold ----
    // The key goes down once and repeats `repeats` times, a turn of the event loop (and of the
    // work's clock) between two, as the desktop sends a held key; then it comes up. What every item
    // of the window that clicks clicked meanwhile, one line each.
    QStringList hold(Qt::Key key, int repeats = 10)
    {
        // QSignalSpy is a QObject and cannot be moved, so the growing vector holds pointers.
        std::vector<std::unique_ptr<QSignalSpy>> clicks;
        QStringList clickable;
        QList<QQuickItem *> items { window->contentItem() };
        // Walks the item tree breadth first: the list grows inside the loop and its size is read
        // again on each turn. Items created after this walk have no spy, but what they do still
        // reaches `done`.
        for (qsizetype at = 0; at < items.size(); ++at) {
            items << items[at]->childItems();
            // Looks for the signal without arguments. An item that lacks it, a MouseArea for
            // instance, whose clicked carries a mouse event, is skipped, though its children are
            // already in the list.
            if (items[at]->metaObject()->indexOfSignal("clicked()") < 0)
                continue;
            clicks.push_back(std::make_unique<QSignalSpy>(items[at], SIGNAL(clicked())));
            // The label is taken before the key goes down, since a button's text may change while
            // the work runs and the item itself may be gone by the end.
            clickable << items[at]->objectName() + QLatin1Char(' ') + items[at]->property("text").toString();
        }
        const QString text = key == Qt::Key_Space ? QStringLiteral(" ") : QStringLiteral("\r");
        // The last argument is the autoRepeat flag, which QTest::keyClick does not offer: false
        // for the fresh press and for the release, true for the repeats.
        QTest::simulateEvent(window, true, key, Qt::NoModifier, text, false);
        for (int repeat = 0; repeat < repeats; ++repeat) {
            // Settling comes before the repeat, so that a page or a focus change caused by the
            // previous event is in place and the repeat lands where it would for a person. Ten
            // repeats take 400 ms of the work's clock.
            letTheWindowSettle();
            clock.advance(40ms);
            QTest::simulateEvent(window, true, key, Qt::NoModifier, text, true);
        }
        QTest::simulateEvent(window, false, key, Qt::NoModifier, text, false);
        // Some controls click on the release and not on the press, so the spies are read only
        // after this.
        letTheWindowSettle();
        QStringList clicked;
        for (size_t at = 0; at < clicks.size(); ++at) {
            // A control that clicked twice gives two lines, so the size of the result is the
            // number of clicks.
            for (qsizetype times = 0; times < clicks[at]->size(); ++times)
                clicked << clickable[qsizetype(at)];
        }
        return clicked;
    }

    QmlWarnings warnings;
    QObject sink;
    // Starts at a fixed moment, so the entries' times do not depend on when the test runs.
    VirtualClock clock { QDateTime(QDate(2026, 3, 5), QTime(16, 30), Qt::LocalTime) };
    FakeKeyEventMonitor keys;
    std::unique_ptr<ActivityLogModel> logModel;
    std::unique_ptr<ActivityLogDetailModel> detail;
    std::unique_ptr<QuickAppWindow> log;
    std::unique_ptr<DictionaryWindowController> dictionary;
    std::unique_ptr<CreateHelperWizardWindowController> wizard;
    std::unique_ptr<PromptSandboxWindowController> sandbox;
    std::unique_ptr<GeneratePromptWindowController> generate;
    std::unique_ptr<HelperEditWindowController> helperEdit;
    // Declared before the settings controller, so that it outlives the window whose validator
    // talks to it.
    FakeOpenAIServer server;
    std::unique_ptr<SettingsWindowController> settings;
    QQuickWindow *window = nullptr;
    // What the open window deleted, created or ran so far.
    int done = 0;
};

} // namespace

// Fourteen rows with two keys each make 28 holds. Two things are checked: at most one click
// anywhere in the window, and exactly the expected change of the counter. The second also catches
// a control that acts on a key without a clicked() signal.
TEST_F(HeldKeyViewTest, AHeldKeyOnAControlThatDeletesCreatesOrRunsActsOnceWhateverTheControlIsBuiltOn)
{
    // The last two fields have defaults, so a row that ends after `reach` is unarmed and expects
    // one action.
    struct Row {
        const char *window;
        const char *control; // its objectName, else its accessible name, reached by Tab
        void (HeldKeyViewTest::*open)();
        // Brings the control up (a page, a sheet).
        std::function<void(HeldKeyViewTest &)> reach;
        // A Delete that asks for a second press: armed first by one Return, as a person confirms.
        bool armed = false;
        int byOnePress = 1; // deleted, created or run by the one fresh press held
    };
    const auto nothing = [](HeldKeyViewTest &) {};
    const Row rows[] = {
        // The first press arms Delete; the repeats neither confirm it nor reach the next entry's.
        { "Activity Log, Delete", "deleteButton", &HeldKeyViewTest::openActivityLog, nothing, false, 0 },
        { "Activity Log, Delete armed", "deleteButton", &HeldKeyViewTest::openActivityLog, nothing, true, 1 },
        { "Activity Log, Retry", "retryButton", &HeldKeyViewTest::openActivityLogOnAnInterruptedRun, nothing },
        { "Dictionary, Delete word", "deleteButton", &HeldKeyViewTest::openDictionary, nothing, false, 0 },
        { "Dictionary, Delete word armed", "deleteButton", &HeldKeyViewTest::openDictionary, nothing, true, 1 },
        { "Dictionary, Add", "submitButton", &HeldKeyViewTest::openDictionary,
            [](HeldKeyViewTest &test) {
                test.dictionary->model().presentAddSheet();
                letTheWindowSettle();
                // Typed as keys and not set in the model, so the letters go to whatever the sheet
                // has focused. The settling before gives it time to take the focus, and Add then
                // has a word to save.
                for (const char letter : { 'w', 'o', 'r', 'd' })
                    QTest::keyClick(test.window, letter);
            } },
        // Next opens the last page; what is held there does not press Create Helper.
        { "Create Helper, Next", "primaryButton", &HeldKeyViewTest::openCreateHelper,
            [](HeldKeyViewTest &test) {
                // Moves off the first page and fills in the prompt, so that the press under test
                // is the one that opens the last page. Only a creation counts here, hence the
                // expected 0.
                test.wizard->model()->goNext();
                test.wizard->model()->editPrompt(QStringLiteral("Fix it."));
                letTheWindowSettle();
            },
            false, 0 },
        { "Create Helper, Create Helper", "primaryButton", &HeldKeyViewTest::openCreateHelper,
            [](HeldKeyViewTest &test) {
                test.wizard->model()->goNext();
                test.wizard->model()->editPrompt(QStringLiteral("Fix it."));
                test.wizard->model()->goNext();
                // Longer than the one second onImprovePrompt sleeps, so an improvement begun on
                // the way is over before the key goes down.
                test.clock.advance(2s);
                letTheWindowSettle();
            } },
        { "Prompt Sandbox, Run", "runButton", &HeldKeyViewTest::openSandbox, nothing },
        { "Prompt Sandbox, Save as Helper", "saveAsHelperButton", &HeldKeyViewTest::openSandbox, nothing },
        { "Generate Prompt, Generate", "generateButton", &HeldKeyViewTest::openGenerate, nothing },
        { "Settings, Verify API Key", "Verify API Key", &HeldKeyViewTest::openSettings, nothing },
        { "Edit Helper, Delete", "deleteButton", &HeldKeyViewTest::openHelperEdit, nothing, false, 0 },
        { "Edit Helper, Delete armed", "deleteButton", &HeldKeyViewTest::openHelperEdit, nothing, true, 1 },
    };
    for (const Row &row : rows) {
        for (const Qt::Key key : { Qt::Key_Return, Qt::Key_Space }) {
            SCOPED_TRACE(std::string(row.window) + (key == Qt::Key_Return ? ", Return held" : ", Space held"));
            // The fixture lives through the whole table and close() leaves the counter alone.
            done = 0;
            ASSERT_NO_FATAL_FAILURE((this->*row.open)());
            ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
            // Items get active focus only in an active window, and both the tabbing and the held
            // key depend on it.
            window->requestActivate();
            ASSERT_TRUE(QTest::qWaitForWindowActive(window));
            // Where the window puts the keyboard as it opens, it has put it.
            letTheWindowSettle();
            // Runs delayed focus steps, such as the one 120 ms after Generate Prompt is shown. One
            // that fired later would pull the keyboard off the control Tab had reached.
            clock.advance(500ms);
            letTheWindowSettle();
            row.reach(*this);
            const QString wanted = QString::fromLatin1(row.control);
            // Stops at the first match in tab order, so in a list with a Delete for each entry it
            // takes the first one reached.
            QQuickItem *control = tabUntil(window, [&](const QQuickItem *item) {
                if (item->objectName() == wanted)
                    return true;
                const QList<const QObject *> attached = detail::accessibleAttached(item);
                return std::any_of(attached.cbegin(), attached.cend(),
                    [&](const QObject *accessible) { return accessible->property("name").toString() == wanted; });
            });
            ASSERT_TRUE(control) << "Tab did not reach " << row.control;
            if (row.armed) {
                // Arming uses Return whichever key is tested, so the Space pass shows that a held
                // Space confirms just once.
                QTest::keyClick(window, Qt::Key_Return);
                letTheWindowSettle();
                // The controls name this state differently. property() gives an invalid value for
                // a name the item lacks, which reads as false, so either name is enough.
                ASSERT_TRUE(control->property("armed").toBool() || control->property("confirmingDelete").toBool())
                    << "the first Return did not arm it";
                // If arming moved the focus, the hold would press some other control and the row
                // would prove nothing.
                ASSERT_EQ(window->activeFocusItem(), control);
            }
            const QStringList clicked = hold(key);
            // Not exactly one, because a control may act on the key without emitting clicked();
            // the next check is the strict one. For an unarmed Delete one click is fine while the
            // counter stays 0.
            EXPECT_LE(clicked.size(), 1) << "pressed: " << clicked.join(u", ").toStdString();
            EXPECT_EQ(done, row.byOnePress);
            // The work the press started ends; nothing more is done after it either.
            clock.advance(2s);
            letTheWindowSettle();
            EXPECT_EQ(done, row.byOnePress) << "done after the work ended";
            // Closed inside the loop, so that QML warnings are reported under this row's trace and
            // the next pass starts with a new window.
            close();
        }
    }
}
