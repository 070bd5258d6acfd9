// The Activity Log's run-prompt choices as the application builds them: the helpers' prompts,
// then every prompt of the library file as it stands at each opening, an edit included.
#include "app/ControllerFixture.h"

#include "windows/WindowControllers.h"

#include <QFile>

using namespace quillmot;
using namespace quillmot::test;

namespace {

class PromptLibraryOptionsTest : public ControllerFixture {
protected:
    void SetUp() override
    {
        writeSettings(R"({"askHelperMigrationCompleted": true})");
        writeFile(helpersFolder() + QStringLiteral("/fix.md"),
            "---\nname: Fix\nsource: selectedText\nkind: custom\norder: 0\nsymbolName: checkmark\naccent: blue\n"
            "outputMode: autoPaste\n---\nFix the spelling.\n");
        launch();
    }

    QStringList offeredIDs()
    {
        emit tray.actionTriggered(StatusMenuAction::openHistoryWindow, 0);
        QStringList ids;
        for (const RunPromptOption &option : delegate->windows.runHistory->runPromptOptions())
            ids << option.id;
        return ids;
    }
};

} // namespace

TEST_F(PromptLibraryOptionsTest, TheLibraryFollowsTheHelpersAndAnEditShowsAtTheNextOpening)
{
    // The first opening makes the library from the default one.
    const QStringList first = offeredIDs();
    const qsizetype library = first.indexOf(QStringLiteral("library::writing-editing::fix-grammar::1"));
    ASSERT_GE(library, 1) << first.join(QLatin1Char(' ')).toStdString();
    for (qsizetype index = 0; index < first.size(); ++index)
        EXPECT_EQ(first[index].startsWith(QStringLiteral("helper::")), index < library) << first[index].toStdString();

    QFile file(configFolder() + QStringLiteral("/library.md"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("## Mine\n### Shout\n```\nSay it louder.\n```\n");
    file.close();
    const QStringList second = offeredIDs();
    EXPECT_EQ(second.mid(library), QStringList { QStringLiteral("library::mine::shout::1") });
}
