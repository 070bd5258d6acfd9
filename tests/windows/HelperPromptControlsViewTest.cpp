// The prompt controls of the helper editors in their real QML, offscreen, light and dark, without
// a QML warning: the prompt editor (placeholder, keystrokes reported one by one, the caller's text
// shown without losing the cursor, the focus taken once, its find bar), the import picker in both styles driven
// from its search field, and hover hints placed on each side. QUILLMOT_SCREENSHOT_DIR
// (scripts/screenshots) keeps pictures of the gallery.
#include "windows/HelperAuthoring/HelperPromptAuthoringTypes.h"
#include "windows/HelperAuthoring/HelperPromptImportPickerModel.h"
#include "windows/HelperAuthoring/HelperPromptLineSpacing.h"

#include "model/PromptCatalogLoader.h"
#include "support/QmlWarnings.h"
#include "support/TempHome.h"
#include "support/VirtualClock.h"
#include "ui/Theme.h"
#include "ui/UiEngine.h"

#include <QDir>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickTextDocument>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>

using namespace quillmot;
using namespace quillmot::test;

namespace {

// The window under test binds each editor in a loop: `text` reads a root property and `onEdited`
// writes the typed text back to it, so a test can act as the caller by setting that property. The
// blank editor alone counts its reports in `edits`, and the filled one alone asks for focus. Tests
// find items by `objectName`; the repeater makes three controls, so `hintAbove` and `previewBelow`
// each occur three times. `hintsShown` switches all six hints together.
const char *promptGallerySource = R"(
import QtQuick
import Quillmot.Ui
import Quillmot.Windows

Window {
    id: root
    required property HelperPromptImportPickerModel standardPicker
    required property HelperPromptImportPickerModel subduedPicker
    property string prompt
    property string filledPrompt: "Rewrite the text below in a warm, friendly tone while keeping it professional.\n\nKeep its meaning, its facts and its language."
    property int edits: 0
    property bool hintsShown: false
    width: 820
    height: 720
    color: Theme.windowBackground

    Column {
        x: 20
        y: 20
        spacing: 20

        Row {
            spacing: 20
            Rectangle {
                width: 360
                height: 120
                radius: Theme.radiusField
                color: Theme.textBackground
                border.color: Theme.line
                HelperPromptTextEditor {
                    objectName: "blankEditor"
                    anchors.fill: parent
                    anchors.margins: 4
                    text: root.prompt
                    placeholder: "Describe what this helper should do with the text."
                    fontSize: Theme.fontBody
                    onEdited: text => {
                        root.edits += 1
                        root.prompt = text
                    }
                }
            }
            Rectangle {
                width: 360
                height: 120
                radius: Theme.radiusField
                color: Theme.textBackground
                border.color: Theme.line
                HelperPromptTextEditor {
                    objectName: "filledEditor"
                    anchors.fill: parent
                    anchors.margins: 4
                    text: root.filledPrompt
                    placeholder: "Unused"
                    fontSize: Theme.fontBody
                    autoFocus: true
                    onEdited: text => root.filledPrompt = text
                }
            }
        }

        Row {
            spacing: 370
            HelperPromptImportPicker {
                objectName: "standardImport"
                model: root.standardPicker
            }
            HelperPromptImportPicker {
                objectName: "subduedImport"
                model: root.subduedPicker
            }
        }
    }

    Row {
        x: 60
        y: 600
        spacing: 250
        Repeater {
            model: [HoverHint.Leading, HoverHint.Center, HoverHint.Trailing]
            delegate: Rectangle {
                required property int modelData
                width: 60
                height: 24
                radius: Theme.radiusSmallButton
                color: Theme.button
                HoverHint {
                    objectName: "hintAbove"
                    text: "Open the Activity Log"
                    placement: HoverHint.Top
                    horizontal: parent.modelData
                    shown: root.hintsShown
                }
                HoverHint {
                    objectName: "previewBelow"
                    text: "Translate the text below into natural English. Keep its tone, its formatting and any names, numbers and code exactly as they are."
                    placement: HoverHint.Bottom
                    horizontal: parent.modelData
                    maxWidth: 150
                    lineLimit: 2
                    shown: root.hintsShown
                }
            }
        }
    }
}
)";

// Types as a person does, one key at a time; a line break is the Return key.
void typeInto(QWindow *window, const QString &text)
{
    // Each character is one full press and release, so an editor that gets the keys reports once
    // per character. Text must stay within Latin-1: `toLatin1` gives 0 for anything else.
    for (const QChar c : text) {
        if (c == QLatin1Char('\n'))
            QTest::keyClick(window, Qt::Key_Return);
        else
            QTest::keyClick(window, c.toLatin1());
    }
}

// The items of that name under `from` in the scene (a repeater's items are not its QObject
// children).
QList<QQuickItem *> itemsNamed(QQuickItem *from, const QString &name)
{
    // Walks the visual tree depth first, a parent before its descendants. `from` itself is not
    // tested, and the search goes on inside an item that already matched.
    QList<QQuickItem *> found;
    for (QQuickItem *child : from->childItems()) {
        if (child->objectName() == name)
            found << child;
        // Recursion is needed because the hints sit several levels below the window's content
        // item.
        found << itemsNamed(child, name);
    }
    // An unknown name gives an empty list, which callers have to tell apart from a list whose
    // items all pass.
    return found;
}

// Parses the default library afresh on each call, so the two pickers get separate lists with the
// same options in the same order.
QList<HelperPromptImportOption> galleryImportOptions()
{
    return promptImportOptions(PromptCatalogLoader::parse(PromptCatalogLoader().defaultLibraryMarkdown()));
}

// Joins a live window to two picker models that the test can also drive from C++. The models
// belong to the fixture and QML holds plain pointers to them, so the window has to go before they
// do. Both pickers report to one `imported` list.
class HelperPromptControlsViewTest : public TempHomeTest {
protected:
    void SetUp() override
    {
        // Has to come before `setData`, which compiles source that names these types.
        registerHelperPromptAuthoringTypes();
        QQmlComponent component(UiEngine::engine());
        // The source comes from memory; the URL gives it a base address and the name that appears
        // in its error messages.
        component.setData(promptGallerySource, QUrl(QStringLiteral("qrc:/tests/PromptGallery.qml")));
        ASSERT_TRUE(component.isReady()) << component.errorString().toStdString();
        // The pickers are `required` properties, so they must be supplied during creation.
        // Assigning them afterwards would be too late: creation would already have failed and left
        // `root` null.
        root.reset(qobject_cast<QQuickWindow *>(component.createWithInitialProperties({
            { QStringLiteral("standardPicker"), QVariant::fromValue(&standard) },
            { QStringLiteral("subduedPicker"), QVariant::fromValue(&subdued) },
        })));
        // A fatal failure here skips the test body, but `TearDown` still runs, so it has to cope
        // with a null `root`.
        ASSERT_TRUE(root) << component.errorString().toStdString();
        root->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(root.get()));
        // An item has active focus only in an active window, and the tests both send keys and
        // check `hasActiveFocus`, so being exposed is not enough.
        root->requestActivate();
        ASSERT_TRUE(QTest::qWaitForWindowActive(root.get()));
        // Runs the event loop a little longer, so that work queued by showing and activating the
        // window is done before the test body starts.
        QTest::qWait(30);
    }
    void TearDown() override
    {
        // The window goes first, so no binding in it reacts to the theme change below and warnings
        // raised during its destruction are still in time for the check at the end.
        root.reset();
        // The theme is one shared instance, so a dark setting left behind would carry over into
        // the next test.
        Theme::instance()->setDark(false);
        // This makes a QML warning fail whichever test raised it, even when all of that test's own
        // expectations held.
        EXPECT_TRUE(warnings.list().isEmpty()) << warnings.text();
    }

    // Looks through QObject children and returns the first match or null, so it suits names that
    // occur once. The repeated hints need `itemsNamed`.
    QQuickItem *item(const char *name) const { return root->findChild<QQuickItem *>(QLatin1String(name)); }
    QQuickItem *in(QQuickItem *parent, const char *name) const
    {
        // Passes a null parent on as a null result, so a missing editor shows up in the caller's
        // assertion rather than as a crash here.
        return parent ? parent->findChild<QQuickItem *>(QLatin1String(name)) : nullptr;
    }
    // Opens the filled editor's find bar and types `query` into it.
    void findInFilledEditor(const QString &query)
    {
        // The shortcut goes to whatever has the focus, so the text area must hold it first. After
        // Ctrl+F the query is typed without a click, which relies on the find bar taking the
        // keyboard as it opens.
        in(item("filledEditor"), "promptTextArea")->forceActiveFocus();
        QTest::keyClick(root.get(), Qt::Key_F, Qt::ControlModifier);
        typeInto(root.get(), query);
    }
    // Every hint of that name has faded in and slid to its place.
    bool hintsSettled(const QString &name) const
    {
        // The empty check matters because `all_of` is true for an empty list, and a misspelt name
        // would then count as settled. Opacity must be exactly 1.0, the end of the fade; a hint at
        // 0.99 is still moving.
        const QList<QQuickItem *> hints = itemsNamed(root->contentItem(), name);
        return !hints.isEmpty() && std::all_of(hints.begin(), hints.end(), [](QQuickItem *hint) {
            return hint->isVisible() && hint->opacity() == 1.0;
        });
    }
    // Covers both kinds of hint and looks at visibility rather than opacity, so a hint that is
    // still fading out does not count as gone.
    bool hintsGone() const
    {
        const QList<QQuickItem *> hints = itemsNamed(root->contentItem(), QStringLiteral("hintAbove"))
            + itemsNamed(root->contentItem(), QStringLiteral("previewBelow"));
        return std::none_of(hints.begin(), hints.end(), [](QQuickItem *hint) { return hint->isVisible(); });
    }
    void picture(const QString &name, bool dark)
    {
        // Without the variable this returns before the wait below, so ordinary runs lose no time
        // to pictures. `mkpath` also succeeds when the folder already exists.
        const QString folder = qEnvironmentVariable("QUILLMOT_SCREENSHOT_DIR");
        if (folder.isEmpty() || !QDir().mkpath(folder))
            return;
        // Gives animations that the caller did not wait for time to finish before the window is
        // grabbed.
        QTest::qWait(150);
        EXPECT_TRUE(
            root->grabWindow().save(QStringLiteral("%1/helper-prompt-%2-%3@%4x.png")
                                        .arg(folder, name, dark ? QStringLiteral("dark") : QStringLiteral("light"))
                                        .arg(root->devicePixelRatio())));
    }

    // Declared first, so it exists before the models and the window and outlives them.
    QmlWarnings warnings;
    QStringList imported;
    // The callback keeps `this` and records only the id, so a test can see what was chosen and how
    // often, but not which of the two pickers it came from.
    HelperPromptImportPickerModel standard { galleryImportOptions(),
        HelperPromptImportPickerModel::VisualStyle::Standard,
        [this](const HelperPromptImportOption &option) { imported << option.id; } };
    HelperPromptImportPickerModel subdued { galleryImportOptions(), HelperPromptImportPickerModel::VisualStyle::Subdued,
        [this](const HelperPromptImportOption &option) { imported << option.id; } };
    // Declared last, so it is destroyed before the models it points to even if `TearDown` has not
    // reset it.
    std::unique_ptr<QQuickWindow> root;
};

} // namespace

// Follows text both ways through the editor: typed keys go out as reports, and a value set on the
// root comes in without causing one.
TEST_F(HelperPromptControlsViewTest, TheEditorReportsEveryKeystrokeAndShowsThePlaceholderWhileBlank)
{
    QQuickItem *blank = item("blankEditor");
    QQuickItem *area = in(blank, "promptTextArea");
    QQuickItem *placeholder = in(blank, "promptPlaceholder");
    // Fatal, because both pointers are dereferenced from here on.
    ASSERT_TRUE(area && placeholder);
    // The filled editor asked for the keyboard once, when it was first shown.
    EXPECT_TRUE(in(item("filledEditor"), "promptTextArea")->hasActiveFocus());
    EXPECT_TRUE(placeholder->isVisible());

    // Takes the focus from the filled editor; the end of the test checks that it stays here.
    area->forceActiveFocus();
    typeInto(root.get(), QStringLiteral("  \n"));
    EXPECT_TRUE(placeholder->isVisible()) << "blank lines still show the placeholder";
    typeInto(root.get(), QStringLiteral("Hi"));
    EXPECT_FALSE(placeholder->isVisible());
    // Two spaces, one Return, then H and i make five keys and so five reports; a report per word
    // or per pause would give fewer.
    EXPECT_EQ(root->property("edits").toInt(), 5);
    EXPECT_EQ(root->property("prompt").toString(), QStringLiteral("  \nHi"));

    // The caller's own value replaces the text; an equal value leaves the cursor where it is.
    area->setProperty("cursorPosition", 1);
    root->setProperty("prompt", QStringLiteral("  \nHi"));
    EXPECT_EQ(area->property("cursorPosition").toInt(), 1);
    // Typing must not have assigned the editor's own `text`: that would have broken its binding to
    // `prompt`, and this value would never arrive.
    root->setProperty("prompt", QStringLiteral("Imported"));
    EXPECT_EQ(area->property("text").toString(), QStringLiteral("Imported"));
    EXPECT_EQ(root->property("prompt").toString(), QStringLiteral("Imported"));
    EXPECT_EQ(root->property("edits").toInt(), 5) << "a value from the caller is not reported back";
    // Each paragraph keeps the editor's line spacing, typed or set.
    auto *document = area->property("textDocument").value<QQuickTextDocument *>();
    // The spacing is checked on the underlying document because it belongs to each paragraph's
    // format, which the plain text does not show.
    ASSERT_TRUE(document);
    EXPECT_TRUE(HelperPromptLineSpacing::isSpaced(document->textDocument(), Theme::promptEditorLineSpacing()));
    // Two line breaks start two new paragraphs, one of them empty, and both must get the spacing
    // as well.
    typeInto(root.get(), QStringLiteral("\n\nmore"));
    EXPECT_TRUE(HelperPromptLineSpacing::isSpaced(document->textDocument(), Theme::promptEditorLineSpacing()));

    // Moving the focus away does not make the auto-focusing editor take it back.
    QTest::qWait(30);
    // The wait above gives a delayed focus request time to run, so a late grab by the other editor
    // would be caught.
    EXPECT_TRUE(area->hasActiveFocus());
    EXPECT_FALSE(in(item("filledEditor"), "promptTextArea")->hasActiveFocus());
}

TEST_F(HelperPromptControlsViewTest, TheFindBarSelectsEachMatchAndLeavesTheTextAlone)
{
    // The word stands at 0, 80 and 95: the first line takes 15 characters, the twelve fillers 60,
    // and "Then " 5 more. The fillers also push the later matches below the visible part of the
    // editor, so reaching them needs a scroll.
    QString text = QStringLiteral("Keep it short.\n");
    for (int line = 0; line < 12; ++line)
        text += QStringLiteral("line\n");
    text += QStringLiteral("Then keep the tone.\nKEEP names.");
    root->setProperty("filledPrompt", text);
    QQuickItem *editor = item("filledEditor");
    QQuickItem *area = in(editor, "promptTextArea");
    QQuickItem *bar = in(editor, "findBar");
    QQuickItem *status = in(editor, "findStatus");
    ASSERT_TRUE(area && bar && status);
    EXPECT_FALSE(bar->isVisible());
    // Position 5 is just past the first match, so a search that ignored the cursor would select 0
    // instead of 80.
    area->setProperty("cursorPosition", 5);

    findInFilledEditor(QStringLiteral("keep"));
    EXPECT_TRUE(bar->isVisible());
    EXPECT_TRUE(in(editor, "findField")->hasActiveFocus());
    // `indexOf` is case-sensitive, so the two spellings give two different positions, while the
    // find bar treats them as the same word.
    const int second = int(text.indexOf(QStringLiteral("keep")));
    const int third = int(text.indexOf(QStringLiteral("KEEP")));
    // Reads the property anew on each call, so it follows the selection as the steps below move
    // it.
    const auto selected = [&] { return area->property("selectionStart").toInt(); };
    EXPECT_EQ(selected(), second) << "the first match after the cursor";
    EXPECT_EQ(area->property("selectedText").toString(), QStringLiteral("keep"));
    EXPECT_EQ(status->property("text").toString(), QStringLiteral("2 of 3"));
    // The text area moves up inside the editor as it scrolls, so its top edge turns negative. The
    // check polls, so the scroll need not be finished at once.
    EXPECT_TRUE(waitUntil([&] { return area->mapToItem(editor, QPointF(0, 0)).y() < 0; })) << "scrolled to the match";

    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int start;
        const char *status;
    } steps[] = {
        { Qt::Key_Return, Qt::NoModifier, third, "3 of 3" },
        { Qt::Key_Return, Qt::NoModifier, 0, "1 of 3" },
        { Qt::Key_Return, Qt::ShiftModifier, third, "3 of 3" },
        { Qt::Key_G, Qt::ControlModifier, 0, "1 of 3" },
        { Qt::Key_G, Qt::ControlModifier | Qt::ShiftModifier, third, "3 of 3" },
        { Qt::Key_G, Qt::ControlModifier | Qt::ShiftModifier, second, "2 of 3" },
    };
    // Each step starts from the selection the last one left, so the order of the table matters.
    // From 80 the selection goes to 95, 0, 95, 0, 95 and back to 80, wrapping at both ends by
    // Return and by Ctrl+G. It ends on the second match, which the checks after Escape expect.
    for (const auto &step : steps) {
        QTest::keyClick(root.get(), step.key, step.modifiers);
        EXPECT_EQ(selected(), step.start) << step.status;
        EXPECT_EQ(status->property("text").toString(), QString::fromLatin1(step.status));
    }

    // Escape gives the keyboard back to the text, the match still selected.
    QTest::keyClick(root.get(), Qt::Key_Escape);
    EXPECT_FALSE(bar->isVisible());
    EXPECT_TRUE(area->hasActiveFocus());
    EXPECT_EQ(selected(), second);
    EXPECT_EQ(area->property("selectedText").toString(), QStringLiteral("keep"));
    // A Return that reached the text area would have replaced the selected match with a line
    // break, so the unchanged text shows that the find bar kept those keys.
    EXPECT_EQ(area->property("text").toString(), text);
    EXPECT_EQ(root->property("filledPrompt").toString(), text);

    // The bar was last used for "keep". The later "1 of 1" shows that this query replaced the old
    // one, since "keepzebra" would still match nothing.
    findInFilledEditor(QStringLiteral("zebra"));
    EXPECT_EQ(status->property("text").toString(), QStringLiteral("No matches"));
    EXPECT_EQ(area->property("text").toString(), text);
    // The count follows a text changed while the bar is open.
    root->setProperty("filledPrompt", text + QStringLiteral(" Zebra"));
    EXPECT_EQ(status->property("text").toString(), QStringLiteral("1 of 1"));
}

// Goes through real mouse and key events rather than calls on the model, so it covers the path
// from the button through the search field to the import callback.
TEST_F(HelperPromptControlsViewTest, ThePickerIsDrivenFromItsSearchField)
{
    QQuickItem *button = item("standardImport");
    ASSERT_TRUE(button);
    // `mouseClick` takes window coordinates, so a point 10 pixels inside the button is mapped to
    // the scene first.
    QTest::mouseClick(root.get(), Qt::LeftButton, {}, button->mapToScene(QPointF(10, 10)).toPoint());
    ASSERT_TRUE(standard.isPresented());
    // Lets the opened picker take the keyboard; the typing below goes in without a click on the
    // search field.
    QTest::qWait(50);
    typeInto(root.get(), QStringLiteral("transl"));
    EXPECT_EQ(standard.query(), QStringLiteral("transl"));
    // The highlight starts on the first match, so one Down and Return choose the second. The
    // expected id therefore depends on the order of the default library.
    QTest::keyClick(root.get(), Qt::Key_Down);
    QTest::keyClick(root.get(), Qt::Key_Return);
    // Fatal, because the next line reads the first entry.
    ASSERT_EQ(imported.size(), 1);
    EXPECT_TRUE(imported[0].startsWith(QStringLiteral("translation::translate-to-spanish")))
        << imported[0].toStdString();
    EXPECT_FALSE(standard.isPresented());
}

// Nothing here compares pixels. The test passes when the hints appear and go in both themes and no
// QML warning is left for `TearDown` to find.
TEST_F(HelperPromptControlsViewTest, EveryControlDrawsInBothAppearances)
{
    for (const bool dark : { false, true }) {
        Theme::instance()->setDark(dark);
        findInFilledEditor(QStringLiteral("keep"));
        standard.setQuery(QString());
        standard.setPresented(true);
        subdued.setQuery(QStringLiteral("zebra"));
        subdued.setPresented(true);
        // On the first pass this highlights index 2 while the pointer's row is index 4, so the two
        // looks are drawn on different rows.
        standard.moveSelection(2);
        // `value` gives a default option when the list is shorter than five, where indexing would
        // run past the end.
        standard.hoverOption(standard.options().value(4).id);
        root->setProperty("hintsShown", true);
        // The fade runs on the animation clock, which a slow (sanitized) build stretches.
        EXPECT_TRUE(waitUntil([&] { return hintsSettled(QStringLiteral("hintAbove")); }));
        picture(QStringLiteral("gallery"), dark);
        standard.setPresented(false);
        subdued.setPresented(false);
        root->setProperty("hintsShown", false);
        // Waits for the hints to go, so that none is caught half faded in the next picture.
        EXPECT_TRUE(waitUntil([&] { return hintsGone(); }));
        picture(QStringLiteral("closed"), dark);
    }
}

TEST_F(HelperPromptControlsViewTest, HintsLineUpWithTheirControlBeyondItsEdge)
{
    root->setProperty("hintsShown", true);
    // Positions are exact only once the slide has ended, so both kinds of hint must settle before
    // anything is measured.
    ASSERT_TRUE(waitUntil(
        [&] { return hintsSettled(QStringLiteral("hintAbove")) && hintsSettled(QStringLiteral("previewBelow")); }));
    const QList<QQuickItem *> above = itemsNamed(root->contentItem(), QStringLiteral("hintAbove"));
    const QList<QQuickItem *> below = itemsNamed(root->contentItem(), QStringLiteral("previewBelow"));
    // One for each entry in the repeater's model; a missing hint would otherwise just shorten the
    // loop below.
    ASSERT_EQ(above.size(), 3);
    ASSERT_EQ(below.size(), 3);
    for (QQuickItem *hint : above + below) {
        // The hint is a child of its control, so `x` and `y` count from the control's top left
        // corner.
        QQuickItem *control = hint->parentItem();
        const int horizontal = control->property("modelData").toInt(); // leading, center, trailing
        // The control is 60 wide. A hint 160 wide would sit at 0 when leading, at (60 - 160) / 2 =
        // -50 when centred and at 60 - 160 = -100 when trailing.
        const qreal expectedX = horizontal == 0 ? 0
            : horizontal == 2                   ? control->width() - hint->width()
                                                : (control->width() - hint->width()) / 2;
        EXPECT_DOUBLE_EQ(hint->x(), expectedX) << hint->objectName().toStdString() << " " << horizontal;
        if (hint->objectName() == QStringLiteral("hintAbove")) {
            // The offset runs to the hint's far edge: its top edge here, and in the other branch
            // its bottom edge, measured from the bottom of the control.
            EXPECT_DOUBLE_EQ(hint->y(), -Theme::hoverHintOffset());
            EXPECT_GT(hint->width(), control->width()) << "a one-line hint keeps its natural width";
        } else {
            EXPECT_DOUBLE_EQ(hint->y() + hint->height(), control->height() + Theme::hoverPreviewOffset());
            // The limit of 150 applies to the text alone; the padding on both sides comes on top
            // of it.
            EXPECT_DOUBLE_EQ(hint->width(), 150 + 2 * Theme::hoverHintPaddingX());
        }
    }
    // They go at once when the pointer leaves.
    root->setProperty("hintsShown", false);
    EXPECT_TRUE(waitUntil([&] { return hintsGone(); }));
    for (QQuickItem *hint : above + below)
        EXPECT_FALSE(hint->isVisible());
}
