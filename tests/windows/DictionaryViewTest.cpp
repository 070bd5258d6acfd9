// The dictionary window's real QML around its model, offscreen, light and dark, without a QML
// warning: the list with its columns and count, an empty and a full list, the word sheet driven by
// the keyboard (one submit per Return, Escape cancels), the banner over the sheet, and the delete
// that takes two clicks. QUILLMOT_SCREENSHOT_DIR (scripts/screenshots) keeps pictures of the list,
// the sheet and a banner.
#include "windows/Dictionary/DictionaryWindowController.h"

#include "support/AccessibleTree.h"
#include "support/ShownTexts.h"
#include "support/TempHome.h"
#include "ui/QuickAppWindow.h"
#include "ui/Theme.h"
#include "ui/UiEngine.h"

#include <QDir>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

using namespace quillmot;
using namespace quillmot::test;

namespace {

QList<DictionaryEntry> dictionaryViewWords(int count)
{
    QList<DictionaryEntry> words;
    for (int index = 1; index <= count; ++index)
        words << DictionaryEntry(QUuid::createUuid(), QStringLiteral("Word %1").arg(index),
            index % 2 ? std::optional(QStringLiteral("word %1").arg(index)) : std::nullopt);
    return words;
}

class DictionaryViewTest : public TempHomeTest {
protected:
    void SetUp() override
    {
        QObject::connect(UiEngine::engine(), &QQmlEngine::warnings, &sink, [this](const QList<QQmlError> &list) {
            for (const QQmlError &warning : list)
                warnings << warning.toString();
        });
    }
    void TearDown() override
    {
        controller.reset();
        Theme::instance()->setDark(false);
        EXPECT_TRUE(warnings.isEmpty()) << warnings.join(QLatin1Char('\n')).toStdString();
    }

    void show(QList<DictionaryEntry> entries)
    {
        DictionaryWindowController::Setup setup;
        setup.entries = std::move(entries);
        setup.callbacks.onSave = [this](const QList<DictionaryEntry> &, const QList<DictionaryEntry> &list) {
            saved << list;
            return DictionaryStoring(list, waitsBecause);
        };
        setup.callbacks.beep = [this] { ++beeps; };
        setup.makeWindow = &DictionaryWindowController::makeQuickWindow;
        controller = std::make_unique<DictionaryWindowController>(std::move(setup));
        controller->showWindow();
        quick = static_cast<QuickAppWindow *>(controller->appWindow());
        ASSERT_TRUE(quick->hasContent());
        ASSERT_TRUE(QTest::qWaitForWindowExposed(quick->quickWindow()));
        quick->quickWindow()->requestActivate();
        ASSERT_TRUE(QTest::qWaitForWindowActive(quick->quickWindow()));
        QTest::qWait(20);
    }

    QQuickWindow *window() const { return quick->quickWindow(); }
    DictionaryEditorModel &model() { return controller->model(); }
    QQuickItem *item(const char *name) const
    {
        return window()->contentItem()->findChild<QQuickItem *>(QLatin1String(name));
    }
    // The named item inside the list's row `row`.
    QQuickItem *inRow(int row, const char *name) const
    {
        auto *rows = item("wordRows");
        if (!rows)
            return nullptr;
        QQuickItem *delegate = nullptr;
        QMetaObject::invokeMethod(rows, "itemAtIndex", Q_RETURN_ARG(QQuickItem *, delegate), Q_ARG(int, row));
        return delegate ? delegate->findChild<QQuickItem *>(QLatin1String(name)) : nullptr;
    }
    QPoint centreOf(const QQuickItem *target) const
    {
        return target->mapToScene(QPointF(target->width() / 2, target->height() / 2)).toPoint();
    }
    QStringList shown() const { return shownTexts(window()->contentItem()); }
    void type(const QString &text)
    {
        // QTest types into a widget only; a window gets one key at a time.
        for (const char character : text.toLatin1())
            QTest::keyClick(window(), character);
        QTest::qWait(20);
    }
    void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(window(), key, modifiers);
        QTest::qWait(20);
    }
    void picture(const QString &name, bool dark) const
    {
        const QString folder = qEnvironmentVariable("QUILLMOT_SCREENSHOT_DIR");
        if (folder.isEmpty() || !QDir().mkpath(folder))
            return;
        EXPECT_TRUE(
            window()->grabWindow().save(QStringLiteral("%1/dictionary-%2-%3@%4x.png")
                                            .arg(folder, name, dark ? QStringLiteral("dark") : QStringLiteral("light"))
                                            .arg(window()->devicePixelRatio())));
    }

    QObject sink;
    QStringList warnings;
    std::unique_ptr<DictionaryWindowController> controller;
    QuickAppWindow *quick = nullptr;
    QList<QList<DictionaryEntry>> saved;
    // Why a save waits (settings.json half written by another program), when it does.
    std::optional<QString> waitsBecause;
    int beeps = 0;
};

} // namespace

TEST_F(DictionaryViewTest, TheListTheKeyboardsSheetAndTheBannerInBothAppearances)
{
    for (const bool dark : { false, true }) {
        SCOPED_TRACE(dark ? "dark" : "light");
        Theme::instance()->setDark(dark);
        saved.clear();
        beeps = 0;
        ASSERT_NO_FATAL_FAILURE(
            show({ DictionaryEntry(QUuid::createUuid(), QStringLiteral("Quillmot"), QStringLiteral("quill mot")),
                DictionaryEntry(QUuid::createUuid(), QStringLiteral("Papaya")),
                DictionaryEntry(QUuid::createUuid(), QStringLiteral("OpenAI"), QStringLiteral("open a i")) }));

        // The list: a correct word shows the dash in the softer colour, a misspelling what is
        // heard in the muted one; the last row has no divider under it.
        QStringList texts = shown();
        for (const char *text : { "Add word", "Import\u2026", "Export\u2026", "From", "To", "quill mot", "Quillmot",
                 "\u2014", "Papaya", "open a i", "OpenAI", "3 of 30 words" })
            EXPECT_TRUE(texts.contains(QString::fromUtf8(text))) << text;
        EXPECT_FALSE(texts.contains(QStringLiteral("No dictionary words yet.")));
        ASSERT_TRUE(inRow(0, "fromText") && inRow(1, "fromText"));
        // (QML keeps a colour in 8 bits a channel.)
        EXPECT_EQ(inRow(0, "fromText")->property("color").value<QColor>().rgba(), Theme::instance()->muted().rgba());
        EXPECT_EQ(inRow(1, "fromText")->property("color").value<QColor>().rgba(), Theme::instance()->soft().rgba());
        picture(QStringLiteral("list"), dark);
        EXPECT_EQ(test::accessibilityFaults(window()).join(u'\n').toStdString(), "");

        // The keyboard alone: Space on "Add word", where the window starts; the caret is in
        // "Desired word" and the button waits for a word.
        ASSERT_TRUE(item("addWordButton"));
        EXPECT_TRUE(item("addWordButton")->hasActiveFocus());
        ASSERT_TRUE(test::tabTo(window(), QStringLiteral("addWordButton")));
        picture(QStringLiteral("focus-add-word"), dark);
        press(Qt::Key_Space);
        ASSERT_TRUE(model().sheetVisible());
        ASSERT_TRUE(item("wordSheet")->isVisible());
        EXPECT_TRUE(shown().contains(QStringLiteral("Add to dictionary")));
        EXPECT_FALSE(item("submitButton")->isEnabled());
        auto *desired = item("desiredWordField")->findChild<QQuickItem *>(QStringLiteral("fieldInput"));
        EXPECT_TRUE(desired->hasActiveFocus());
        // The switch, and the caret moves to "From"; the word typed so far is now "To".
        type(QStringLiteral("Kubernetes"));
        press(Qt::Key_Backtab, Qt::ShiftModifier);
        EXPECT_TRUE(item("misspellingToggle")->hasActiveFocus());
        press(Qt::Key_Space);
        EXPECT_TRUE(model().draftIsMisspelling());
        auto *from = item("fromField")->findChild<QQuickItem *>(QStringLiteral("fieldInput"));
        auto *to = item("toField")->findChild<QQuickItem *>(QStringLiteral("fieldInput"));
        EXPECT_TRUE(from->hasActiveFocus());
        EXPECT_EQ(to->property("text").toString(), QStringLiteral("Kubernetes"));
        EXPECT_FALSE(item("submitButton")->isEnabled()) << "a misspelling needs what is heard";
        type(QStringLiteral("  cooper netties "));
        EXPECT_TRUE(item("submitButton")->isEnabled());
        picture(QStringLiteral("sheet"), dark);
        EXPECT_EQ(test::accessibilityFaults(window()).join(u'\n').toStdString(), "");
        press(Qt::Key_Return);
        ASSERT_EQ(saved.size(), 1) << "one Return, one save";
        EXPECT_EQ(saved.last().last().preferred, QStringLiteral("Kubernetes"));
        EXPECT_EQ(saved.last().last().recognized, QStringLiteral("cooper netties"));
        EXPECT_FALSE(model().sheetVisible());
        EXPECT_TRUE(shown().contains(QStringLiteral("4 of 30 words")));
        EXPECT_TRUE(item("addWordButton")->hasActiveFocus()) << "the keyboard goes on from Add word";

        // A word already there, with Ctrl+Return: refused once, the sheet stays with the text and
        // the banner lies over it.
        press(Qt::Key_Space);
        type(QStringLiteral("papaya"));
        press(Qt::Key_Return, Qt::ControlModifier);
        EXPECT_EQ(saved.size(), 1);
        EXPECT_EQ(beeps, 1);
        EXPECT_TRUE(model().sheetVisible());
        texts = shown();
        EXPECT_TRUE(texts.contains(QStringLiteral("Could not save word")));
        EXPECT_TRUE(texts.contains(QStringLiteral("The dictionary file contains an invalid entry.")));
        EXPECT_EQ(item("desiredWordField")->property("text").toString(), QStringLiteral("papaya"));
        ASSERT_TRUE(item("banner")->isVisible());
        picture(QStringLiteral("banner"), dark);

        // Escape puts the sheet away and leaves the window and the banner; the banner's close
        // button removes it.
        press(Qt::Key_Escape);
        EXPECT_FALSE(model().sheetVisible());
        EXPECT_TRUE(window()->isVisible());
        EXPECT_TRUE(model().bannerVisible());
        QTest::mouseClick(window(), Qt::LeftButton, Qt::NoModifier, centreOf(item("bannerClose")));
        QTest::qWait(20);
        EXPECT_FALSE(model().bannerVisible());
        EXPECT_FALSE(item("banner")->isVisible());

        // A word whose save waits for a settings file another program is half way through: listed,
        // with the banner saying why over the list, and no beep.
        waitsBecause = QStringLiteral("The settings file '/home/ada/Documents/Quillmot/settings.json' was changed on "
                                      "disk and cannot be read (unterminated object), so it was not overwritten. "
                                      "Quillmot reads it again, then saves your change onto it.");
        QMetaObject::invokeMethod(item("addWordButton"), "forceActiveFocus");
        press(Qt::Key_Space);
        type(QStringLiteral("guava"));
        press(Qt::Key_Return);
        waitsBecause.reset();
        EXPECT_FALSE(model().sheetVisible());
        EXPECT_EQ(beeps, 1) << "a waiting save beeped";
        texts = shown();
        EXPECT_TRUE(texts.contains(QStringLiteral("Dictionary not saved yet"))) << texts.join(" | ").toStdString();
        EXPECT_TRUE(texts.contains(QStringLiteral("5 of 30 words"))) << texts.join(" | ").toStdString();
        ASSERT_TRUE(item("banner")->isVisible());
        picture(QStringLiteral("banner-waiting"), dark);

        controller->appWindow()->close();
    }
}

// An empty list says so and a full one cannot grow; a row's controls show under the pointer, its
// delete arms on the first click and deletes on the second; a click on the row edits its word.
TEST_F(DictionaryViewTest, EmptyAndFullListsTheTwoClickDeleteAndARowsClick)
{
    ASSERT_NO_FATAL_FAILURE(show({}));
    QStringList texts = shown();
    EXPECT_TRUE(texts.contains(QStringLiteral("No dictionary words yet.")));
    EXPECT_TRUE(texts.contains(QStringLiteral("0 of 30 words")));
    EXPECT_FALSE(item("wordRows")->isVisible());
    controller->appWindow()->close();

    ASSERT_NO_FATAL_FAILURE(show(dictionaryViewWords(30)));
    EXPECT_TRUE(shown().contains(QStringLiteral("30 of 30 words")));
    EXPECT_FALSE(item("addWordButton")->isEnabled());
    EXPECT_TRUE(item("importButton")->isEnabled());
    EXPECT_TRUE(item("exportButton")->isEnabled());

    // Away from the row its controls are hidden; over it they show.
    QQuickItem *remove = inRow(0, "deleteButton");
    QQuickItem *controls = inRow(0, "rowControls");
    ASSERT_TRUE(remove && controls);
    const QPoint button = centreOf(remove);
    QTest::mouseMove(window(), QPoint(300, 390));
    QTest::qWait(20);
    EXPECT_EQ(controls->opacity(), 0);
    QTest::mouseMove(window(), button);
    QTest::qWait(20);
    EXPECT_EQ(controls->opacity(), 1);

    const QString first = model().entries().first().id.toString(QUuid::WithoutBraces);
    QTest::mouseClick(window(), Qt::LeftButton, Qt::NoModifier, button);
    QTest::qWait(20);
    EXPECT_EQ(model().armedDeleteEntryID(), first);
    EXPECT_TRUE(remove->property("armed").toBool());
    EXPECT_TRUE(saved.isEmpty()) << "the first click only arms";
    picture(QStringLiteral("armed"), false);
    // Leaving the row hides the armed button and does not disarm it.
    QTest::mouseMove(window(), QPoint(300, 390));
    QTest::qWait(20);
    EXPECT_EQ(model().armedDeleteEntryID(), first);
    QTest::mouseMove(window(), button);
    QTest::mouseClick(window(), Qt::LeftButton, Qt::NoModifier, button);
    QTest::qWait(20);
    ASSERT_EQ(saved.size(), 1);
    EXPECT_EQ(saved.last().size(), 29);
    EXPECT_TRUE(shown().contains(QStringLiteral("29 of 30 words")));
    EXPECT_TRUE(item("addWordButton")->isEnabled());

    // A click on a row's words opens its sheet: a misspelling, the caret in "From".
    QQuickItem *words = inRow(1, "toText");
    ASSERT_TRUE(words);
    QTest::mouseClick(window(), Qt::LeftButton, Qt::NoModifier, centreOf(words));
    QTest::qWait(20);
    ASSERT_TRUE(model().sheetVisible());
    texts = shown();
    EXPECT_TRUE(texts.contains(QStringLiteral("Edit dictionary word")));
    EXPECT_TRUE(texts.contains(QStringLiteral("Save word")));
    EXPECT_TRUE(item("misspellingToggle")->property("checked").toBool());
    auto *from = item("fromField")->findChild<QQuickItem *>(QStringLiteral("fieldInput"));
    EXPECT_EQ(from->property("text").toString(), QStringLiteral("word 3"));
    EXPECT_TRUE(from->hasActiveFocus());
    // A click on the dimmed page beside the sheet cancels it.
    QTest::mouseClick(window(), Qt::LeftButton, Qt::NoModifier, QPoint(8, 200));
    QTest::qWait(20);
    EXPECT_FALSE(model().sheetVisible());
    EXPECT_EQ(saved.size(), 1);
}

// Without the mouse: Tab takes the list, the arrows choose a word whose Edit and delete controls
// then show and come next with Tab; Return edits the word and the keyboard comes back to it when
// the sheet goes; Delete arms the word and deletes it at the second press. The reader follows one
// focused node named by the word.
TEST_F(DictionaryViewTest, TheKeyboardChoosesAWordEditsItAndDeletesItInTwoPresses)
{
    ASSERT_NO_FATAL_FAILURE(
        show({ DictionaryEntry(QUuid::createUuid(), QStringLiteral("Quillmot"), QStringLiteral("quill mot")),
            DictionaryEntry(QUuid::createUuid(), QStringLiteral("Papaya")),
            DictionaryEntry(QUuid::createUuid(), QStringLiteral("OpenAI"), QStringLiteral("open a i")) }));
    QTest::mouseMove(window(), QPoint(300, 390));
    const auto focusedNames = [&] {
        test::AccessibilityOn on;
        QStringList names;
        for (const test::AccessibleNode &node : test::accessibleNodes(window())) {
            if (node.accessible->state().focused)
                names << node.name;
        }
        return names;
    };
    const auto controlsShown = [&](int row) { return inRow(row, "rowControls")->opacity() == 1; };

    ASSERT_TRUE(item("addWordButton")->hasActiveFocus());
    press(Qt::Key_Tab);
    press(Qt::Key_Tab);
    press(Qt::Key_Tab);
    ASSERT_TRUE(item("wordRows")->hasActiveFocus());
    EXPECT_EQ(focusedNames(), QStringList { QStringLiteral("quill mot to Quillmot") });
    EXPECT_TRUE(controlsShown(0));
    EXPECT_FALSE(controlsShown(1));
    press(Qt::Key_Down);
    EXPECT_EQ(focusedNames(), QStringList { QStringLiteral("Papaya") });
    EXPECT_FALSE(controlsShown(0));
    EXPECT_TRUE(controlsShown(1));
    picture(QStringLiteral("focus-word"), false);
    EXPECT_EQ(test::accessibilityFaults(window()).join(u'\n').toStdString(), "");

    // Tab goes on to the chosen word's Edit, then its delete control; Shift+Tab comes back to the word.
    press(Qt::Key_Tab);
    EXPECT_EQ(window()->activeFocusItem(), inRow(1, "editButton"));
    press(Qt::Key_Tab);
    EXPECT_EQ(window()->activeFocusItem(), inRow(1, "deleteButton"));
    EXPECT_TRUE(controlsShown(1)) << "the controls stay while the keyboard is on them";
    press(Qt::Key_Backtab, Qt::ShiftModifier);
    press(Qt::Key_Backtab, Qt::ShiftModifier);
    ASSERT_TRUE(item("wordRows")->hasActiveFocus());
    EXPECT_EQ(focusedNames(), QStringList { QStringLiteral("Papaya") });

    // Return edits the chosen word; Escape comes back to it.
    press(Qt::Key_Return);
    ASSERT_TRUE(model().sheetVisible());
    EXPECT_EQ(item("desiredWordField")->property("text").toString(), QStringLiteral("Papaya"));
    press(Qt::Key_Escape);
    EXPECT_FALSE(model().sheetVisible());
    ASSERT_TRUE(item("wordRows")->hasActiveFocus());
    EXPECT_EQ(focusedNames(), QStringList { QStringLiteral("Papaya") });

    // Delete arms the word (the reader is told to press again), the second press deletes it; the
    // keyboard stays on the word that took its place.
    const QString papaya = model().entries().at(1).id.toString(QUuid::WithoutBraces);
    press(Qt::Key_Delete);
    EXPECT_EQ(model().armedDeleteEntryID(), papaya);
    EXPECT_TRUE(saved.isEmpty()) << "the first press only arms";
    EXPECT_TRUE(inRow(1, "deleteButton")->property("armed").toBool());
    press(Qt::Key_Delete);
    ASSERT_EQ(saved.size(), 1);
    EXPECT_EQ(saved.last().size(), 2);
    EXPECT_EQ(saved.last().last().preferred, QStringLiteral("OpenAI"));
    EXPECT_TRUE(item("wordRows")->hasActiveFocus());
    EXPECT_EQ(focusedNames(), QStringList { QStringLiteral("open a i to OpenAI") });

    // The last words deleted from the keyboard: it goes on from "Add word".
    press(Qt::Key_Delete);
    press(Qt::Key_Delete);
    press(Qt::Key_Delete);
    press(Qt::Key_Delete);
    EXPECT_EQ(model().entryCount(), 0);
    EXPECT_TRUE(item("addWordButton")->hasActiveFocus());
}
