// The helper authoring controls in their real QML, together on one gallery window, offscreen,
// light and dark, without a QML warning: the style picker with its popover, the section card
// with a trailing row, Revert and Delete, the segmented pickers and the output-mode section.
// QUILLMOT_SCREENSHOT_DIR (scripts/screenshots) keeps pictures of the gallery and of the open
// style picker.
#include "windows/HelperAuthoring/HelperStylePickerModel.h"

#include "support/ShownTexts.h"
#include "ui/Theme.h"
#include "ui/ThemeColors.h"
#include "ui/UiEngine.h"

#include <QDir>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using namespace quillmot;
using namespace quillmot::test;

namespace {

// The root window holds the state the controls work on: outputMode, chosenSegment, revertable and
// the two counters. Controls report through signals, the handlers here write the root property,
// and bindings carry it back, so a test can read or set it on the window. Both output sections are
// bound to one outputMode, so a click in either must move both. The objectName strings are the
// keys for findDrawn() and have to match the tests. styleModel is required and must be supplied at
// creation.
const char *const galleryQml = R"QML(
import QtQuick
import QtQuick.Layouts
import Quillmot.Ui
import Quillmot.Windows

Window {
    id: gallery

    required property HelperStylePickerModel styleModel
    property string outputMode: "autoPaste"
    property int chosenSegment: -1
    property int deletes: 0
    property int reverts: 0
    property bool revertable: false

    width: 560
    height: 660
    color: Theme.helperSubduedWindow
    visible: true

    ColumnLayout {
        x: 20
        y: 20
        width: 520
        spacing: 18

        HelperSectionCard {
            objectName: "styleCard"
            Layout.fillWidth: true
            title: "STYLE"
            HelperStylePickerControl {
                objectName: "stylePicker"
                model: gallery.styleModel
            }
        }
        HelperSectionCard {
            objectName: "nameCard"
            Layout.fillWidth: true
            title: "NAME"
            trailingPlacement: HelperSectionCard.TrailingRight
            trailing: [
                HelperRevertButton {
                    objectName: "revert"
                    enabled: gallery.revertable
                    onClicked: gallery.reverts++
                },
                HelperDeleteButton {
                    objectName: "delete"
                    onDeleteConfirmed: gallery.deletes++
                }
            ]
            HelperNameField {
                objectName: "nameField"
                Layout.fillWidth: true
                text: "Translate Text"
            }
        }
        HelperSectionCard {
            objectName: "hotkeyCard"
            Layout.fillWidth: true
            title: "HOTKEY"
            trailing: HelperSelectionCaption {
                objectName: "adjacentCaption"
                text: "beside the title"
            }
            HelperSelectionCaption {
                Layout.fillWidth: true
                text: "A caption stays on one line however long the sentence it carries is, and ends in an ellipsis"
            }
        }
        HelperFormTwoColumnGrid {
            objectName: "twoColumns"
            columnWidth: 254
            leftContent: HelperOutputModePickerSection {
                objectName: "platformSection"
                width: 254
                outputMode: gallery.outputMode
                onOutputModeChosen: mode => gallery.outputMode = mode
            }
            rightContent: HelperOutputModePickerSection {
                objectName: "helperSection"
                width: 254
                segmentedControlHeight: 28
                outputMode: gallery.outputMode
                onOutputModeChosen: mode => gallery.outputMode = mode
            }
        }
        HelperSegmentedPicker {
            objectName: "tall"
            Layout.fillWidth: true
            segmentHeight: 36
            titles: ["Day", "Week", "Month"]
            currentIndex: gallery.chosenSegment
            onActivated: index => gallery.chosenSegment = index
        }
        RowLayout {
            spacing: 12
            HelperSegmentedPicker {
                objectName: "short"
                segmentHeight: 20
                titles: ["Press", "Hold"]
                currentIndex: 1
            }
            HelperSegmentedPicker {
                objectName: "tiny"
                segmentHeight: 14
                titles: ["A", "B"]
                currentIndex: 0
            }
            HelperSegmentedPicker {
                objectName: "single"
                titles: ["Only"]
                currentIndex: 0
            }
        }
    }
}
)QML";

// A test sets up style, calls show(), then acts through item(), in() and click(). QML warnings are
// gathered from SetUp() until the window is gone, so one raised at any point in between fails the
// test in TearDown().
class HelperAuthoringGalleryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Runs before show() compiles the gallery, because type names in QML are resolved when the
        // component is compiled.
        registerHelperStyleControls();
        // The sink is the context object of this connection: when the fixture dies, Qt drops the
        // connection with it. Without it the engine could call the lambda with a dead fixture
        // behind this.
        QObject::connect(UiEngine::engine(), &QQmlEngine::warnings, &sink, [this](const QList<QQmlError> &list) {
            for (const QQmlError &warning : list)
                warnings << warning.toString();
        });
    }
    void TearDown() override
    {
        // The window goes first, so that warnings from bindings torn down with it are still
        // counted below, and so that it does not react to the theme change on the next line.
        window.reset();
        // The theme is one instance shared by the tests in this process; a dark run must not leak
        // into the next test.
        Theme::instance()->setDark(false);
        EXPECT_TRUE(warnings.isEmpty()) << warnings.join(QLatin1Char('\n')).toStdString();
    }

    // The theme is set before the window is created, so the first evaluation of the colour
    // bindings already sees it. A failed ASSERT in here leaves show() itself, not the test that
    // called it.
    void show(bool dark = false)
    {
        Theme::instance()->setDark(dark);
        QQmlComponent component(UiEngine::engine());
        // The gallery comes from a string, so this URL serves as its name in error messages and
        // warnings and as the base for relative URLs.
        component.setData(galleryQml, QUrl(QStringLiteral("qrc:/helper-authoring-gallery/Gallery.qml")));
        ASSERT_TRUE(component.isReady()) << component.errorString().toStdString();
        // The model is passed as an initial property because a required property that is still
        // unset when creation completes makes creation fail.
        QObject *made = component.createWithInitialProperties({ { "styleModel", QVariant::fromValue(&style) } });
        // The cast gives null when creation failed or the root is not a window, and the assertion
        // after it reports that with the component's errors.
        window.reset(qobject_cast<QQuickWindow *>(made));
        ASSERT_TRUE(window) << component.errorString().toStdString();
        // Clicks and grabbed pictures need a window that is really on screen; the short wait after
        // it lets pending layout and events run.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        QTest::qWait(20);
    }

    // Searched along the items as they are drawn: a repeater's rows and a popup's content (in the
    // window's overlay) are not QObject children of what shows them. A hidden item is found only
    // when nothing shown has the name.
    static QQuickItem *findDrawn(QQuickItem *under, const QString &name)
    {
        // Remembers the first hidden match during the search. Returning it as a fallback lets a
        // test ask isVisible() of an item that is meant to be hidden, instead of getting null.
        QQuickItem *hidden = nullptr;
        QQuickItem *shown = findDrawn(under, name, hidden);
        return shown ? shown : hidden;
    }
    // Walks depth first and stops at the first visible match. A hidden match is noted in the
    // shared reference and the walk goes on, also into its own children. The starting item itself
    // is not compared, just what lies below it.
    static QQuickItem *findDrawn(QQuickItem *under, const QString &name, QQuickItem *&hidden)
    {
        // Lets lookups be nested: when the outer one finds nothing, the inner one gives null too,
        // and click() then reports it through its assertion.
        if (!under)
            return nullptr;
        for (QQuickItem *child : under->childItems()) {
            if (child->objectName() == name) {
                if (child->isVisible())
                    return child;
                if (!hidden)
                    hidden = child;
            }
            if (QQuickItem *found = findDrawn(child, name, hidden))
                return found;
        }
        return nullptr;
    }
    QQuickItem *item(const char *name) const { return findDrawn(window->contentItem(), QLatin1String(name)); }
    QQuickItem *in(QQuickItem *parent, const char *name) const { return findDrawn(parent, QLatin1String(name)); }
    // Sends the press to the window at the item's centre, not to the item, so whatever lies on top
    // there receives it, as with a real mouse. The wait afterwards lets signals, bindings and
    // popups settle before the test looks.
    void click(QQuickItem *target)
    {
        ASSERT_TRUE(target);
        const QPoint centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2)).toPoint();
        QTest::mouseClick(window.get(), Qt::LeftButton, Qt::NoModifier, centre);
        QTest::qWait(20);
    }
    // A popup is a plain QObject and not an item, so findDrawn() cannot meet it by name. It is
    // fetched as a QObject child of the picker, and its content item then becomes the root for
    // drawn searches.
    QQuickItem *popover() const
    {
        QObject *picker = item("stylePicker");
        auto *popup = picker ? picker->findChild<QObject *>(QStringLiteral("stylePopover")) : nullptr;
        return popup ? popup->property("contentItem").value<QQuickItem *>() : nullptr;
    }
    bool popoverShown() const { return item("stylePicker")->property("showingPicker").toBool(); }
    // The ids name swatches, not accents: several swatches can stand for one accent.
    QQuickItem *swatch(const QString &id) const { return findDrawn(popover(), QStringLiteral("swatch-") + id); }
    void picture(const QString &name) const
    {
        const QString folder = qEnvironmentVariable("QUILLMOT_SCREENSHOT_DIR");
        if (folder.isEmpty() || !QDir().mkpath(folder))
            return;
        EXPECT_TRUE(window->grabWindow().save(
            QStringLiteral("%1/helper-authoring-%2-%3@%4x.png")
                .arg(folder, name, Theme::instance()->isDark() ? QStringLiteral("dark") : QStringLiteral("light"))
                .arg(window->devicePixelRatio())));
    }

    QObject sink;
    QStringList warnings;
    HelperStylePickerModel style;
    // Declared after style, so it is destroyed before the model its QML is bound to, even where
    // TearDown() did not run.
    std::unique_ptr<QQuickWindow> window;
};

// Runs the same steps in light and then dark. The texts looked for include the caption of
// autoPaste, the mode the gallery starts in.
TEST_F(HelperAuthoringGalleryTest, EveryControlDrawsInBothAppearancesAndThePickerOpensOverIt)
{
    style.setSymbolName(QStringLiteral("globe"));
    style.setAccent(Helper::Accent::sage);
    for (const bool dark : { false, true }) {
        show(dark);
        const QStringList texts = shownTexts(window->contentItem());
        for (const char *text : { "STYLE", "Abc", "NAME", "Revert", "Delete", "OUTPUT", "Auto Paste", "Popup", "Smart",
                 "Paste the result where you're already typing" })
            EXPECT_TRUE(texts.contains(QString::fromUtf8(text))) << text;
        picture(QStringLiteral("gallery"));
        // The chosen segments with the keyboard on one: its ring stands apart from the accent fill.
        window->requestActivate();
        // An item gets active focus only in an active window, so the focus picture has to wait for
        // this.
        EXPECT_TRUE(QTest::qWaitForWindowActive(window.get()));
        // segment1 is the chosen one in the "short" picker, whose currentIndex is 1, so fill and
        // focus ring fall on the same segment.
        QQuickItem *hold = findDrawn(item("short"), QStringLiteral("segment1"));
        ASSERT_NE(hold, nullptr);
        // The Tab reason marks this as keyboard focus, as opposed to focus gained by a click.
        hold->forceActiveFocus(Qt::TabFocusReason);
        QTest::qWait(20);
        picture(QStringLiteral("gallery-focus"));
        click(item("stylePicker"));
        ASSERT_TRUE(popoverShown());
        const QStringList inPopover = shownTexts(popover());
        EXPECT_TRUE(inPopover.contains(QStringLiteral("COLOR")) && inPopover.contains(QStringLiteral("ICON")));
        picture(QStringLiteral("style-picker"));
        // Closes this round's window while its own theme is still set; the next round starts from
        // a new gallery with the popover closed.
        window.reset();
    }
}

// Swatches and accents are not one to one. Blue puts the ring on slate; a click on rose stores
// amber, and then both sand and rose carry the ring.
TEST_F(HelperAuthoringGalleryTest, TheStylePickerStoresTheAccentOfASwatchAndStaysOpenForTheIcon)
{
    style.setSymbolName(QStringLiteral("waveform"));
    style.setAccent(Helper::Accent::blue);
    show();
    // Attached after the setters and show(), so the count covers the user's edits alone: one for
    // the swatch and one for the icon make the 2 expected below.
    QSignalSpy edited(&style, &HelperStylePickerModel::edited);
    click(item("stylePicker"));
    ASSERT_TRUE(popoverShown());
    EXPECT_TRUE(in(swatch(QStringLiteral("slate")), "ring")->isVisible());
    EXPECT_FALSE(in(swatch(QStringLiteral("sand")), "ring")->isVisible());

    click(swatch(QStringLiteral("rose")));
    EXPECT_EQ(style.accent(), Helper::Accent::amber);
    EXPECT_TRUE(in(swatch(QStringLiteral("sand")), "ring")->isVisible());
    EXPECT_TRUE(in(swatch(QStringLiteral("rose")), "ring")->isVisible());
    // The button paints the accent's own colour, not the swatch's.
    EXPECT_EQ(item("stylePicker")->property("ink").value<QColor>(), HelperControlPalette::color(Helper::Accent::amber));
    ASSERT_TRUE(popoverShown());

    click(in(popover(), "icon-globe"));
    EXPECT_EQ(style.symbolName(), QStringLiteral("globe"));
    EXPECT_EQ(edited.count(), 2);
    EXPECT_TRUE(popoverShown());

    // The button closes what it opened; a click elsewhere does too.
    click(item("stylePicker"));
    EXPECT_FALSE(popoverShown());
    click(item("stylePicker"));
    ASSERT_TRUE(popoverShown());
    // The name field serves as a place outside both the popover and its button.
    click(item("nameField"));
    EXPECT_FALSE(popoverShown());
}

// The first click just arms the button; deletes moves with the clicks that follow.
TEST_F(HelperAuthoringGalleryTest, DeleteTakesTwoClicksAndADisabledRevertIgnoresClicks)
{
    show();
    QQuickItem *remove = item("delete");
    click(remove);
    EXPECT_EQ(window->property("deletes").toInt(), 0);
    EXPECT_TRUE(remove->property("confirmingDelete").toBool());
    click(remove);
    // The button stays armed after a confirmed delete, as nothing in the gallery resets it: the
    // three clicks leave deletes at 0, 1 and 2.
    click(remove);
    EXPECT_EQ(window->property("deletes").toInt(), 2);

    QQuickItem *revert = item("revert");
    // While disabled the button is drawn in the soft ink, checked before revertable changes.
    EXPECT_EQ(revert->property("ink").value<QColor>(), Theme::instance()->soft());
    click(revert);
    EXPECT_EQ(window->property("reverts").toInt(), 0);
    // Writing the root property re-evaluates the enabled binding at once, so the same click that
    // was ignored before now counts.
    window->setProperty("revertable", true);
    click(revert);
    EXPECT_EQ(window->property("reverts").toInt(), 1);
}

// The picker does not keep a choice of its own here: chosenSegment starts at -1, so no segment is
// filled until the click has gone through activated, the root property and back into currentIndex.
TEST_F(HelperAuthoringGalleryTest, SegmentsShowTheOwnersChoiceWithDividersThatFollowTheirHeight)
{
    show();
    QQuickItem *tall = item("tall");
    for (const char *segment : { "segment0", "segment1", "segment2" })
        EXPECT_EQ(in(tall, segment)->property("color").value<QColor>(), Theme::instance()->clear()) << segment;
    click(in(tall, "segment2"));
    EXPECT_EQ(window->property("chosenSegment").toInt(), 2);
    EXPECT_EQ(in(tall, "segment2")->property("color").value<QColor>(), Theme::instance()->helperAccent());
    // The segments share the width; a divider takes its point from the segment after it.
    EXPECT_NEAR(in(tall, "segment0")->width(), in(tall, "segment1")->width() + 1, 0.5);
    // The picker is 520 wide, about 173 for each of three segments. The bound of 150 leaves room
    // for padding and dividers, yet fails if segments shrink to their titles.
    EXPECT_GT(in(tall, "segment0")->width(), 150);

    // Segment heights 36 and 20 give dividers of 26 and 10, ten less. Height 14 would leave 4 by
    // that rule but gives 8, so short pickers have a lower bound.
    const struct {
        const char *picker;
        double divider;
    } rows[] = { { "tall", 26 }, { "short", 10 }, { "tiny", 8 } };
    for (const auto &row : rows)
        EXPECT_EQ(in(item(row.picker), "divider1")->height(), row.divider) << row.picker;
    // A first segment has a divider item that stays hidden, found here through the hidden
    // fallback; with one title there is no second segment, hence null for divider1.
    EXPECT_FALSE(in(item("single"), "divider0")->isVisible());
    EXPECT_EQ(in(item("single"), "divider1"), nullptr);
}

// Each section contains both pickers and shows one. The two sections here differ in
// segmentedControlHeight, which the helper section sets to 28.
TEST_F(HelperAuthoringGalleryTest, TheOutputSectionListsTheModesInOrderAndItsCaptionFollowsTheMode)
{
    show();
    QQuickItem *platform = item("platformSection");
    QQuickItem *helper = item("helperSection");
    EXPECT_TRUE(in(platform, "platformOutputPicker")->isVisible());
    EXPECT_FALSE(in(platform, "helperOutputPicker")->isVisible());
    EXPECT_TRUE(in(helper, "helperOutputPicker")->isVisible());
    EXPECT_FALSE(in(helper, "platformOutputPicker")->isVisible());
    EXPECT_EQ(shownTexts(in(helper, "helperOutputPicker")),
        (QStringList { QStringLiteral("Auto Paste"), QStringLiteral("Popup"), QStringLiteral("Smart") }));

    // The order of the rows matters: the mode starts as autoPaste, so the segment0 row comes last,
    // when the mode is auto and its click really changes something.
    const struct {
        const char *section;
        const char *segment;
        const char *mode;
        const char *caption;
    } rows[] = {
        { "helperSection", "segment1", "popupWindow", "Show the result in a popup" },
        { "platformSection", "segment2", "auto", "Paste when possible, otherwise show a popup" },
        { "helperSection", "segment0", "autoPaste", "Paste the result where you're already typing" },
    };
    for (const auto &row : rows) {
        click(in(item(row.section), row.segment));
        EXPECT_EQ(window->property("outputMode").toString(), QString::fromLatin1(row.mode));
        // Both captions are checked after a click in one section, which shows that the choice
        // travels through the shared root property.
        for (QQuickItem *section : { platform, helper })
            EXPECT_EQ(in(section, "outputCaption")->property("text").toString(), QString::fromUtf8(row.caption));
    }
}

TEST_F(HelperAuthoringGalleryTest, ATrailingItemFollowsTheTitleOrStandsAtTheTrailingEdge)
{
    show();
    QQuickItem *right = in(item("nameCard"), "sectionTrailing");
    // Mapped into the card's coordinates, so the right edge can be compared directly with the
    // card's width.
    const QRectF rightBox = right->mapRectToItem(item("nameCard"), QRectF(0, 0, right->width(), right->height()));
    EXPECT_NEAR(rightBox.right(), item("nameCard")->width(), 0.5);

    // This card sets no trailingPlacement, so it covers the default, where the item stands beside
    // the title.
    QQuickItem *adjacent = in(item("hotkeyCard"), "sectionTrailing");
    const QRectF adjacentBox
        = adjacent->mapRectToItem(item("hotkeyCard"), QRectF(0, 0, adjacent->width(), adjacent->height()));
    QQuickItem *title = nullptr;
    // The title is looked up by its text, as the gallery gives it no objectName. If several items
    // carried that text, the last would be used.
    for (QQuickItem *candidate : item("hotkeyCard")->findChildren<QQuickItem *>()) {
        if (candidate->property("text").toString() == QLatin1String("HOTKEY"))
            title = candidate;
    }
    ASSERT_TRUE(title);
    const QRectF titleBox = title->mapRectToItem(item("hotkeyCard"), QRectF(0, 0, title->width(), title->height()));
    EXPECT_NEAR(adjacentBox.left() - titleBox.right(), Theme::spacingSmall(), 0.5);
}

} // namespace
