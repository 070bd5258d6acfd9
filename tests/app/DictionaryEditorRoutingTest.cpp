// The dictionary editor as the application opens it from Settings and saves it: into settings.json
// and Settings' copy of the document, or, when the save fails, nowhere at all.
#include "app/ControllerFixture.h"

#include "windows/WindowControllers.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

using namespace quillmot;
using namespace quillmot::test;

namespace {

class DictionaryEditorRoutingTest : public ControllerFixture {
protected:
    void SetUp() override
    {
        writeSettings(R"({"askHelperMigrationCompleted": true,
            "dictionary": {"entries": [{"id": "6f1c7c1e-0d7b-4f55-9a51-2f0c6a9d1e01", "preferred": "Papaya"}]}})");
        launch();
        delegate->openSettings();
        delegate->windows.settings->model().editDictionary();
        ASSERT_TRUE(delegate->windows.dictionary);
    }

    DictionaryEditorModel &editor() { return delegate->windows.dictionary->model(); }

    void addWord(const QString &preferred, const QString &recognized)
    {
        editor().presentAddSheet();
        editor().setDraftIsMisspelling(true);
        editor().setDraftPreferredText(preferred);
        editor().setDraftRecognizedText(recognized);
        editor().submitSheet();
    }

    QJsonArray storedEntries() const
    {
        return QJsonDocument::fromJson(readFile(settingsFile()))
            .object()
            .value(QStringLiteral("dictionary"))
            .toObject()
            .value(QStringLiteral("entries"))
            .toArray();
    }

    int beeps() const { return int(sounds->filter(QStringLiteral("load beep.wav")).size()); }
};

} // namespace

TEST_F(DictionaryEditorRoutingTest, AWordIsSavedIntoTheDocumentAndSettingsCopyOfIt)
{
    EXPECT_TRUE(dictionaryWindow->visible);
    EXPECT_FALSE(settingsWindow->visible);

    addWord(QStringLiteral("Kubernetes"), QStringLiteral("cooper netties"));
    EXPECT_FALSE(editor().bannerVisible());
    const QJsonArray stored = storedEntries();
    ASSERT_EQ(stored.size(), 2);
    EXPECT_EQ(stored[1].toObject().value(QStringLiteral("preferred")).toString(), QString("Kubernetes"));
    EXPECT_EQ(delegate->shell.config.dictionary.entries, editor().entries());
    EXPECT_EQ(delegate->windows.settings->model().config().dictionary.entries, editor().entries());

    // Opened again, the editor shows what the document holds, even if it showed something else.
    editor().setEntries({});
    delegate->windows.dictionary->closeWindow();
    delegate->openDictionaryEditor();
    EXPECT_TRUE(dictionaryWindow->visible);
    EXPECT_EQ(editor().entries(), delegate->shell.config.dictionary.entries);
}

TEST_F(DictionaryEditorRoutingTest, AFailedSaveLeavesTheDocumentSettingsAndTheListAsTheyWere)
{
    const AppConfig before = delegate->shell.config;
    const QList<DictionaryEntry> shown = editor().entries();
    // settings.json cannot be replaced while a folder stands in its place.
    ASSERT_TRUE(QFile::remove(settingsFile()));
    ASSERT_TRUE(QDir().mkpath(settingsFile()));

    addWord(QStringLiteral("Kubernetes"), QStringLiteral("cooper netties"));
    EXPECT_EQ(editor().bannerTitle(), QString("Save failed"));
    EXPECT_FALSE(editor().bannerDetail().isEmpty());
    EXPECT_EQ(beeps(), 1);
    EXPECT_EQ(editor().entries(), shown);
    EXPECT_TRUE(editor().sheetVisible());
    EXPECT_EQ(delegate->shell.config.dictionary, before.dictionary);
    EXPECT_EQ(delegate->windows.settings->model().config().dictionary, before.dictionary);
    EXPECT_GE(logCount(QStringLiteral("dictionary: Save failed: ")), 1);
}
