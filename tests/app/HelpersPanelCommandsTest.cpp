// What the helpers panel asks of the controller: the selection frozen before it shows and used by
// the run started from it, saving an edited helper into its file, reordering and deleting.
#include "ControllerFixture.h"

#include "panels/HelpersPanelController.h"

#include <QFile>

using namespace std::chrono_literals;

namespace quillmot::test {
namespace {

constexpr quint16 digit1 = 18;

class HelpersPanelCommandsTest : public ControllerFixture {
protected:
    void SetUp() override
    {
        qputenv("QUILLMOT_OPENAI_BASE_URL", model.url().toString().toUtf8());
        keyStore->key = QStringLiteral("sk-test");
        writeSettings(R"({"askHelperMigrationCompleted": true})");
        writeFile(helperFile(QStringLiteral("fix.md")),
            "---\nname: Fix\nsource: selectedText\norder: 0\npressHotkey: command + shift + g\n---\nFix it.\n");
        writeFile(helperFile(QStringLiteral("sum.md")),
            "---\nname: Sum\nsource: selectedText\norder: 1\npressHotkey: option + control + s\n---\nSum it up.\n");
        writeFile(
            helperFile(QStringLiteral("tr.md")), "---\nname: Tr\nsource: selectedText\norder: 2\n---\nTranslate.\n");
        launch();
        clock.advance(5s);
        processEvents();
    }
    void TearDown() override { qunsetenv("QUILLMOT_OPENAI_BASE_URL"); }

    QString helperFile(const QString &name) const { return helpersFolder() + QLatin1Char('/') + name; }
    Helper named(const QString &name) const
    {
        for (const Helper &helper : delegate->shell.helpers) {
            if (helper.name == name)
                return helper;
        }
        ADD_FAILURE() << "no helper " << name.toStdString();
        return {};
    }
    QStringList names() const
    {
        QStringList result;
        for (const Helper &helper : delegate->shell.helpers)
            result << QStringLiteral("%1:%2").arg(helper.name).arg(helper.order);
        return result;
    }
    // Real network, virtual waits.
    bool drive(const std::function<bool()> &done)
    {
        return waitUntil(
            [&] {
                clock.advance(10ms);
                return done();
            },
            8000);
    }

    FakeOpenAIServer model;
};

} // namespace

TEST_F(HelpersPanelCommandsTest, TheSelectionInFrontIsFrozenBeforeThePanelShowsAndARunFromItWorksOnIt)
{
    workspace.bringToFront(100, QStringLiteral("Gedit"), 0x2a00007);
    accessibility.focusTextField(QStringLiteral("selected words"));
    delegate->handleWindowHotkey(WindowHotkeyTarget::helpersPanel);
    ASSERT_TRUE(drive([&] { return delegate->panels.helpersPanelController->isVisible(); }));
    EXPECT_TRUE(
        log().contains(QStringLiteral("helpers panel frozen selection captured before panel show: chars=14\n")));

    // The panel has the keyboard now; what the field in front says no longer matters.
    accessibility.focusTextField(QString());
    model.enqueue(FakeReply::responsesText(QStringLiteral("Fixed words.")));
    EXPECT_TRUE(keys.sendLocal(KeyEvent { KeyEvent::Type::keyDown, digit1, {}, false }));
    ASSERT_TRUE(drive([&] { return model.requestCount() == 1 && !delegate->workflows().processingTask().current(); }));
    EXPECT_TRUE(model.requests().at(0).body.contains("selected words"));
    EXPECT_FALSE(delegate->panels.helpersPanelController->isVisible());
    EXPECT_EQ(workspace.activated, QList<quint32> { 0x2a00007 }) << "the keyboard went back before the paste";
    EXPECT_FALSE(delegate->helperRuns().hasFrozenSelection()) << "used once";
}

TEST_F(HelpersPanelCommandsTest, AnEditedHelperIsSavedIntoItsFileUnlessItsShortcutIsTaken)
{
    Helper fix = named(QStringLiteral("Fix"));
    fix.prompt = QStringLiteral("  Fix the spelling only.\n");
    EXPECT_EQ(delegate->saveEditedHelper(fix), std::nullopt);
    EXPECT_TRUE(readFile(helperFile(QStringLiteral("fix.md"))).trimmed().endsWith("---\nFix the spelling only."));
    EXPECT_EQ(named(QStringLiteral("Fix")).prompt, QString("Fix the spelling only."));

    const QByteArray saved = readFile(helperFile(QStringLiteral("fix.md")));
    Helper clash = named(QStringLiteral("Fix"));
    clash.pressKey = QStringLiteral("s");
    clash.pressModifiers = { HotkeyModifier::option, HotkeyModifier::control };
    clash.prompt = QStringLiteral("Never saved.");
    const auto issue = delegate->saveEditedHelper(clash);
    ASSERT_TRUE(issue);
    EXPECT_EQ(issue->title(), QString("Alt+Ctrl+S is already used by Sum"));
    EXPECT_EQ(readFile(helperFile(QStringLiteral("fix.md"))), saved);

    Helper unknown = fix;
    unknown.id = QUuid::createUuid();
    EXPECT_EQ(delegate->saveEditedHelper(unknown), std::nullopt);
    EXPECT_EQ(names(), (QStringList { "Fix:0", "Sum:1", "Tr:2" }));
}

TEST_F(HelpersPanelCommandsTest, ADraggedHelperTakesTheTargetsPlaceAndADeletedOneIsGone)
{
    delegate->reorderHelpersInPanel(named(QStringLiteral("Tr")).id, named(QStringLiteral("Fix")).id);
    EXPECT_EQ(names(), (QStringList { "Tr:0", "Fix:1", "Sum:2" }));
    EXPECT_TRUE(readFile(helperFile(QStringLiteral("tr.md"))).contains("order: 0\n"));

    delegate->deleteHelperFromPanel(named(QStringLiteral("Sum")).id);
    EXPECT_EQ(names(), (QStringList { "Tr:0", "Fix:1" }));
    EXPECT_FALSE(QFile::exists(helperFile(QStringLiteral("sum.md"))));
}

} // namespace quillmot::test
