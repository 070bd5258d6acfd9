// The helpers panel's rules without a window: what a search lists and completes, how the
// selection moves, which helper a digit key runs, the activation highlight and the drop of a
// dragged row.
#include "panels/HelpersPanelModel.h"
#include "support/VirtualClock.h"

#include <gtest/gtest.h>

using namespace quillmot;
using namespace quillmot::test;
using namespace std::chrono_literals;

namespace {

using Selection = HelpersPanelSelection;

// Checks the panel's model directly: a test fills it through the fixture's list(), drives it with
// queries, steps, keys, drops or clock advances, then reads back what it lists, selects or lights.
// Expected entries are looked up by name in the model's own helpers, so list() has to come before
// entry(). The last two tests look at the same model through its row model, where the Ask row
// comes first and helper i therefore stands at row i + 1. They also count the row model's signals,
// because the kind of signal decides whether the view keeps its rows.
Helper helper(const QString &name)
{
    return Helper({ .name = name });
}

// Keeps the order, so comparing the result checks the listing order as well as which helpers are
// in it.
QStringList names(const QList<Helper> &helpers)
{
    QStringList result;
    for (const Helper &h : helpers)
        result << h.name;
    return result;
}

// Virtual key codes of the main row's digits 1…9 and 0, and of the keypad's 1.
constexpr quint16 digit1 = 18, digitThree = 20, digit5 = 23, digit0 = 29, keypad1 = 83;

class HelpersPanelModelTest : public ::testing::Test {
protected:
    void list(const QStringList &helperNames, bool askRow = true)
    {
        QList<Helper> helpers;
        for (const QString &name : helperNames)
            helpers << helper(name);
        model.setHelpers(helpers);
        model.setShowsSystemAskFallback(askRow);
    }
    // Builds the selection from the id the model holds for that name. An unknown name gives
    // capture(), an entry no test here selects, so a misspelt name fails the comparison.
    Selection entry(const QString &name) const
    {
        for (const Helper &h : model.helpers()) {
            if (h.name == name)
                return Selection::helper(h.id);
        }
        return Selection::capture();
    }

    // Declared before the model because the model is constructed from it: members are built in
    // this order and destroyed in reverse, so the clock is there for the model's whole life.
    VirtualClock clock;
    HelpersPanelModel model { clock };
};

} // namespace

TEST_F(HelpersPanelModelTest, ASearchFiltersInOrderAndCompletesTheFirstNameItBegins)
{
    // The two optionals differ on purpose: `tab` names the helper that Tab would complete,
    // `completion` is the text still to add after the query. With the whole name typed there is a
    // helper but no text left.
    struct Case {
        const char *query;
        QStringList helpers;
        QStringList listed;
        std::optional<QString> tab, completion;
    };
    // In the "trans" case both names contain the query, but only Translate begins with it, so its
    // remaining "late" is offered although it is listed second. The decomposed case types five
    // code points that match the four characters of "Café"; the rest must still start at the
    // space, which cutting five characters off the name would lose.
    const Case cases[] = {
        { "Tr", { "Translate" }, { "Translate" }, "Translate", "anslate" },
        { "TRA", { "Translate" }, { "Translate" }, "Translate", "nslate" }, // the name's own case
        { "  tr ", { "Translate" }, { "Translate" }, "Translate", "anslate" }, // trimmed
        // Listed in panel order; only a name that begins with the query completes.
        { "trans", { "Fix Translation", "Translate" }, { "Fix Translation", "Translate" }, "Translate", "late" },
        { "translate", { "Translate" }, { "Translate" }, "Translate", std::nullopt }, // the whole name
        { "cafe", { "Café" }, {}, std::nullopt, std::nullopt }, // accents count
        { "Cafe\u0301", { "Café au lait" }, { "Café au lait" }, "Café au lait", " au lait" }, // decomposed
        { "   ", { "Fix", "Sum" }, { "Fix", "Sum" }, std::nullopt, std::nullopt },
        { "zzz", { "Fix" }, {}, std::nullopt, std::nullopt },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.query);
        list(c.helpers);
        model.setQuery(QString::fromUtf8(c.query));
        EXPECT_EQ(names(model.filteredHelpers()), c.listed);
        const auto tab = model.tabCompletionHelper();
        EXPECT_EQ(tab ? std::optional(tab->name) : std::nullopt, c.tab);
        EXPECT_EQ(model.inlineCompletion(), c.completion);
        // Digits are offered by the trimmed query: three spaces still count as blank, "  tr " does
        // not.
        EXPECT_EQ(model.showsNumericShortcuts(), QString::fromUtf8(c.query).trimmed().isEmpty());
    }

    // Accepting the completion writes the whole name and selects that helper.
    list({ "Fix", "Translate" });
    model.setQuery(QStringLiteral("tra"));
    const auto accepted = model.acceptInlineCompletionAndSelect();
    ASSERT_TRUE(accepted);
    // The typed "tra" is replaced rather than extended, so the name's capital T comes back.
    EXPECT_EQ(model.query(), QString("Translate"));
    EXPECT_EQ(model.selectedEntry(), entry("Translate"));
}

TEST_F(HelpersPanelModelTest, TheSelectionWrapsAroundAndFollowsTheList)
{
    list({ "Fix", "Sum", "Translate" });
    // The entries are Ask, Fix, Sum and Translate. With nothing selected a step of -1 lands on
    // Ask, and only the next one wraps to Translate.
    model.moveSelection(-1);
    EXPECT_EQ(model.selectedEntry(), Selection::ask()) << "no selection: the first entry, whatever the step";
    model.moveSelection(-1);
    EXPECT_EQ(model.selectedEntry(), entry("Translate")) << "up from the first reaches the last";
    model.moveSelection(1);
    EXPECT_EQ(model.selectedEntry(), Selection::ask()) << "down from the last reaches the first";

    // A selection the query removes is replaced by the first entry; one still listed stays.
    model.setSelectedEntry(entry("Sum"));
    // "s" still lists Sum and Translate below Ask, so Sum has to stay selected although it is not
    // the first entry.
    model.setQuery(QStringLiteral("s"));
    model.ensureSelection();
    EXPECT_EQ(model.selectedEntry(), entry("Sum"));
    model.setQuery(QStringLiteral("fix"));
    model.ensureSelection();
    // Fix is the only match, yet the Ask row stays above it during a search and is the first
    // entry.
    EXPECT_EQ(model.selectedEntry(), Selection::ask());
    // Ask is a selection without a helper behind it, so code that needs a helper must handle none.
    EXPECT_EQ(model.selectedHelper(), std::nullopt);

    // Without the Ask row nothing matching leaves nothing to select.
    model.setShowsSystemAskFallback(false);
    model.setQuery(QStringLiteral("zzz"));
    model.ensureSelection();
    EXPECT_EQ(model.selectedEntry(), std::nullopt);
    model.moveSelection(1);
    EXPECT_EQ(model.selectedEntry(), std::nullopt);
}

TEST_F(HelpersPanelModelTest, DigitKeysRunTheFirstTenHelpersOnlyWhileTheQueryIsBlankAndNothingRuns)
{
    QStringList eleven;
    // One more than the ten digit keys, so that the last helper has no key.
    for (int i = 1; i <= 11; ++i)
        eleven << QStringLiteral("Helper %1").arg(i);
    list(eleven);
    // An empty string stands for "no helper", which works because the helpers listed here all have
    // names.
    const auto runs = [&](quint16 keyCode) {
        const auto found = model.helperForNumericKeyCode(keyCode);
        return found ? found->name : QString();
    };
    EXPECT_EQ(runs(digit1), QString("Helper 1"));
    EXPECT_EQ(runs(digitThree), QString("Helper 3"));
    // 0 stands after 9 on the row and so means the tenth helper. The key codes do not follow the
    // digits evenly: 1 is 18 but 5 is 23, not 22, so a position cannot be computed from the code
    // by subtraction.
    EXPECT_EQ(runs(digit0), QString("Helper 10"));
    EXPECT_EQ(runs(keypad1), QString()) << "not the keypad";
    EXPECT_EQ(runs(24), QString()) << "= has no position";
    EXPECT_EQ(model.reservedNumericShortcutLabel(model.helpers()[9].id), QString("0"));
    EXPECT_EQ(model.reservedNumericShortcutLabel(model.helpers()[10].id), std::nullopt) << "the eleventh";

    model.setQuery(QStringLiteral("helper"));
    EXPECT_EQ(runs(digit1), QString()) << "typed into the search instead";
    // The query is blanked first, so that being busy is the only thing left to hold the digit
    // back.
    model.setQuery(QString());
    model.setBusy(true);
    EXPECT_EQ(runs(digit1), QString());

    list({ "Fix", "Sum", "Translate" });
    // Needed before the last check: while busy, the key would give nothing whatever the length of
    // the list.
    model.setBusy(false);
    EXPECT_EQ(runs(digit5), QString()) << "beyond the list";
}

TEST_F(HelpersPanelModelTest, AnActivationLightsItsEntryForItsOwnFullTime)
{
    list({ "Fix" });
    model.activateSelection(Selection::ask());
    // Ask lights at 0 ms and Fix at 50 ms. The checks at 150 and 170 ms find Fix lit after 100 ms
    // of its own and out after 120 ms, so the end of Ask's time must not put out the entry that
    // replaced it.
    clock.advance(50ms);
    model.activateSelection(entry("Fix"));
    clock.advance(100ms); // the first one's end falls here
    EXPECT_EQ(model.activatedEntry(), entry("Fix"));
    clock.advance(20ms);
    EXPECT_EQ(model.activatedEntry(), std::nullopt);
    EXPECT_EQ(model.selectedEntry(), std::nullopt) << "a highlight never selects";
}

TEST_F(HelpersPanelModelTest, EveryDropClearsTheDragAndOnlyADropOnAnotherRowReorders)
{
    list({ "Fix", "Sum" });
    QList<std::pair<QUuid, QUuid>> moves;
    // Records the moves the model asks for as (dragged, target); the model's own list is not
    // reordered here.
    model.viewReorderHelpers = [&](const QUuid &dragged, const QUuid &target) { moves << std::pair(dragged, target); };
    const QUuid fix = model.helpers()[0].id, sum = model.helpers()[1].id;

    EXPECT_FALSE(model.performDrop(sum)) << "no drag recorded";
    model.setDraggedHelperID(fix);
    EXPECT_FALSE(model.performDrop(fix)) << "dropped on itself";
    // A refused drop must forget the drag as well, or the next drop would act on a stale row.
    EXPECT_EQ(model.draggedHelperID(), std::nullopt);
    model.setDraggedHelperID(fix);
    EXPECT_TRUE(model.performDrop(sum));
    EXPECT_EQ(model.draggedHelperID(), std::nullopt);
    // Three drops, one move: the first two must not have reached the callback.
    EXPECT_EQ(moves, (QList<std::pair<QUuid, QUuid>> { { fix, sum } }));
}

TEST_F(HelpersPanelModelTest, EndingASessionKeepsTheHelpersAndForgetsTheRest)
{
    list({ "Fix" });
    model.setQuery(QStringLiteral("fi"));
    model.ensureSelection();
    model.activateSelection(entry("Fix"));
    model.setMode(HelpersPanelMode::edit(model.helpers()[0].id));
    model.beginEditSession(model.helpers()[0]);
    // By now the query, selection, highlight, mode, draft and opacity have all left their resting
    // values, so the checks below can pass only if the reset restores them.
    model.setContentOpacity(0, true);
    model.resetSession();
    EXPECT_EQ(model.query(), QString());
    EXPECT_EQ(model.selectedEntry(), std::nullopt);
    // The clock has not advanced since the activation, so it is the reset that ends the highlight,
    // not its time running out.
    EXPECT_EQ(model.activatedEntry(), std::nullopt);
    EXPECT_TRUE(model.mode().isList());
    EXPECT_EQ(model.contentOpacity(), 1.0);
    EXPECT_EQ(model.editDraftSession(), nullptr);
    EXPECT_EQ(names(model.helpers()), QStringList { "Fix" });
    EXPECT_TRUE(model.showsSystemAskFallback());
}

// The list view keeps the rows it built and where it stands when the rows change in place or one
// is dragged elsewhere; anything else starts the list anew.
TEST_F(HelpersPanelModelTest, TheRowModelChangesRowsInPlaceMovesADraggedOneAndOtherwiseStartsAnew)
{
    list({ "Fix", "Summarize", "Translate", "Dictate" });
    HelpersPanelRowModel &rows = *model.rowModel();
    // Reads one field down all rows as text. A field the row lacks also reads as "", which is how
    // the Ask row appears in the digit column.
    const auto column = [&](const char *field) {
        QStringList values;
        for (int i = 0; i < rows.rowCount(); ++i)
            values << rows.data(rows.index(i), HelpersPanelRowModel::entryRole)
                          .toMap()
                          .value(QLatin1String(field))
                          .toString();
        return values;
    };
    EXPECT_EQ(column("name"), (QStringList { "Ask AI", "Fix", "Summarize", "Translate", "Dictate" }));
    EXPECT_EQ(column("digit"), (QStringList { "", "1", "2", "3", "4" }));
    EXPECT_EQ(rows.indexOfKey(QStringLiteral("ask")), 0);
    EXPECT_EQ(rows.indexOfKey(entry("Translate").key()), 3);
    EXPECT_EQ(rows.indexOfKey(QString()), -1);

    int resets = 0, moves = 0;
    QList<int> changed;
    QObject::connect(&rows, &QAbstractItemModel::modelReset, [&] { ++resets; });
    QObject::connect(&rows, &QAbstractItemModel::rowsMoved, [&] { ++moves; });
    // Spreads each signalled range into row numbers, so one signal for rows 0 to 4 and five single
    // ones compare equal.
    QObject::connect(&rows, &QAbstractItemModel::dataChanged, [&](const QModelIndex &from, const QModelIndex &to) {
        for (int i = from.row(); i <= to.row(); ++i)
            changed << i;
    });
    // Copies the three values into the tuple, so a result does not change with later signals.
    const auto counts = [&] { return std::tuple(resets, moves, changed); };
    const auto clear = [&] {
        resets = moves = 0;
        changed.clear();
    };

    // The dark appearance recolours every row's title, in place.
    model.setDark(true);
    EXPECT_EQ(counts(), std::tuple(0, 0, QList<int> { 0, 1, 2, 3, 4 }));
    // Busy greys the rows in the view; the rows themselves stay.
    clear();
    model.setBusy(true);
    EXPECT_EQ(counts(), std::tuple(0, 0, QList<int> {}));

    // Fix dragged below Translate, and Dictate back to the top: each a move, then the digits of
    // the rows in between.
    QList<Helper> helpers = model.helpers();
    // `from` and `to` are helper positions, one less than the rows. Moving 0 to 2 gives Summarize,
    // Translate, Fix, Dictate: rows 1 to 3 get new digits and Dictate keeps its 4. The second move
    // starts from that order and shifts all four helpers.
    for (const auto &[from, to, names, digitsChanged] :
        { std::tuple(
              0, 2, QStringList { "Ask AI", "Summarize", "Translate", "Fix", "Dictate" }, QList<int> { 1, 2, 3 }),
            std::tuple(3, 0, QStringList { "Ask AI", "Dictate", "Summarize", "Translate", "Fix" },
                QList<int> { 1, 2, 3, 4 }) }) {
        clear();
        helpers.move(from, to);
        model.setHelpers(helpers);
        EXPECT_EQ(counts(), std::tuple(0, 1, digitsChanged));
        EXPECT_EQ(column("name"), names);
        EXPECT_EQ(column("digit"), (QStringList { "", "1", "2", "3", "4" }));
    }

    // A search lists other rows: a new list.
    clear();
    // Only Dictate contains "ta"; Translate has the letters the other way round. Dictate is first
    // in the whole list since the second drag, hence its digit 1.
    model.setQuery(QStringLiteral("ta"));
    EXPECT_EQ(counts(), std::tuple(1, 0, QList<int> {}));
    EXPECT_EQ(column("name"), (QStringList { "Ask AI", "Dictate" }));
    EXPECT_EQ(column("digit"), (QStringList { "", "1" })) << "the digit of its place in the whole list";
}

// The view reads each row's fields by name from its "entry": the Ask row has neither a digit nor a
// hold mark, a helper after the tenth an empty digit.
TEST_F(HelpersPanelModelTest, EachRowGivesTheViewItsFieldsByName)
{
    list({ "Fix", "B", "C", "D", "E", "F", "G", "H", "I", "J", "Eleventh" });
    QList<Helper> helpers = model.helpers();
    // Changed on a copy and handed back through setHelpers(), which is how the model learns of it.
    helpers[0].hotkeyMode = Helper::HotkeyMode::hold;
    model.setHelpers(helpers);
    const HelpersPanelRowModel &rows = *model.rowModel();
    const auto entryAt = [&](int row) { return rows.data(rows.index(row), HelpersPanelRowModel::entryRole).toMap(); };
    // The map returns its keys sorted, so the expected names are in alphabetical order.
    EXPECT_EQ(QStringList(entryAt(1).keys()),
        (QStringList { "accent", "digit", "hold", "key", "kindLine", "name", "symbolName", "titleColor", "tokens" }));
    EXPECT_EQ(QStringList(entryAt(0).keys()),
        (QStringList { "accent", "key", "kindLine", "name", "symbolName", "titleColor", "tokens" }));

    const QVariantMap fix = entryAt(1);
    EXPECT_EQ(fix.value(QStringLiteral("key")).toString(), entry("Fix").key());
    EXPECT_EQ(rows.data(rows.index(1), HelpersPanelRowModel::keyRole).toString(), entry("Fix").key());
    EXPECT_EQ(fix.value(QStringLiteral("name")).toString(), QStringLiteral("Fix"));
    EXPECT_EQ(fix.value(QStringLiteral("kindLine")).toString(), QStringLiteral("Transform"));
    EXPECT_TRUE(fix.value(QStringLiteral("hold")).toBool());
    EXPECT_TRUE(fix.value(QStringLiteral("accent")).value<QColor>().isValid());
    // Compared as a QVariant because toBool() would also give false for a missing field; the row
    // must carry the field.
    EXPECT_EQ(entryAt(2).value(QStringLiteral("hold")), QVariant(false));
    EXPECT_EQ(entryAt(10).value(QStringLiteral("digit")).toString(), QStringLiteral("0"));
    // Row 11 is the eleventh helper. Its digit field is present but empty, unlike the Ask row,
    // which has no such field.
    EXPECT_EQ(entryAt(11).value(QStringLiteral("digit")), QVariant(QString())) << "no digit after the tenth";
    EXPECT_EQ(entryAt(0).value(QStringLiteral("kindLine")).toString(), QStringLiteral("Ask"));
}
