/*
 * Tests a three-way merge: base is what a window read, edited is its copy after its changes, and
 * current is the configuration as it stands now, perhaps changed by another window or program.
 * What differs between base and edited is carried over to current, and what the window left alone
 * stays as current has it. A table of named cases covers settings, helpers, shortcuts and
 * dictionary words; further tests cover the clash messages, a helper's file name and random rounds
 * with a copied id. The constants and small edit functions at the top are shared, so that all
 * three sides speak of the same helpers and words.
 */
#include "model/ConfigChanges.h"

#include <gtest/gtest.h>

#include <QSet>

#include <algorithm>
#include <functional>
#include <random>

using namespace quillmot;

namespace {

// These ids are new in each run but fixed within it. Tests may rely on them being equal or
// different, not on their values or their sort order.
const QUuid fixID = QUuid::createUuid();
const QUuid summarizeID = QUuid::createUuid();
const QUuid madeID = QUuid::createUuid();
const DictionaryEntry example = TranscriptionDictionarySettings::defaultExampleEntry();
const DictionaryEntry alpha(QUuid::createUuid(), QStringLiteral("Alpha"), std::nullopt);
const DictionaryEntry beta(QUuid::createUuid(), QStringLiteral("Beta"), std::nullopt);
// Stands for a word added by the other side. It is not part of baseConfig(), and neither is beta.
const DictionaryEntry outside(QUuid::createUuid(), QStringLiteral("Outsideword"), std::nullopt);

// Repeated calls give equal configurations, because the ids come from the constants above. The
// dictionary order, example before alpha, matters to the cases that check where a word goes back.
AppConfig baseConfig()
{
    AppConfig config;
    // Set here, not left to the default, so that raiseHoldDelay is sure to be a real change from
    // 0.5 to 0.6.
    config.voice.holdActivationDelaySeconds = 0.5;
    config.dictionary.entries = { example, alpha };
    // Fix has a press shortcut and Summarize has none, so the cases can cover both changing a
    // shortcut and recording a first one.
    config.helpers = {
        Helper({ .id = fixID,
            .name = QStringLiteral("Fix"),
            .prompt = QStringLiteral("Correct the text."),
            .pressKey = QStringLiteral("g"),
            .pressModifiers = { HotkeyModifier::command, HotkeyModifier::shift },
            .order = 0,
            .storageFileName = QStringLiteral("fix.md") }),
        Helper({ .id = summarizeID,
            .name = QStringLiteral("Summarize"),
            .prompt = QStringLiteral("Summarize."),
            .order = 1,
            .storageFileName = QStringLiteral("summarize.md") }),
    };
    return config;
}

// The reference points into the helper list of config, so it must not be kept across an append or
// a removal.
Helper &helperIn(AppConfig &config, const QUuid &id)
{
    // Looping over the list by non-const reference makes QList detach from its copies, so an edit
    // to one configuration leaves the base it was copied from alone.
    for (Helper &helper : config.helpers) {
        if (helper.id == id)
            return helper;
    }
    // Thrown when a case names a helper that its configuration no longer has; GoogleTest reports
    // the exception as a failure of the test.
    throw std::runtime_error("no such helper");
}

void removeHelper(AppConfig &config, const QUuid &id)
{
    config.helpers.removeIf([&](const Helper &helper) { return helper.id == id; });
}

// Removes each entry with this id, not just the first. Where an id is held twice, the copy needs
// its own id before this is called.
void removeWord(AppConfig &config, const QUuid &id)
{
    config.dictionary.entries.removeIf([&](const DictionaryEntry &entry) { return entry.id == id; });
}

void addWord(AppConfig &config, const DictionaryEntry &entry)
{
    config.dictionary.entries.append(entry);
}

// The dictionary as a failure names it: "recognized → preferred" or the word alone.
std::string wordsOf(const AppConfig &config)
{
    QStringList words;
    for (const DictionaryEntry &entry : config.dictionary.entries)
        words << (entry.recognized ? *entry.recognized + QStringLiteral(" → ") : QString()) + entry.preferred;
    return words.join(QStringLiteral(", ")).toStdString();
}

// Keeps alpha's id and changes both texts, so the merge can recognise the word only by its id.
DictionaryEntry respelledAlpha()
{
    return DictionaryEntry(alpha.id, QStringLiteral("ALPHA"), QStringLiteral("al fa"));
}

void respellAlpha(AppConfig &config)
{
    // The entry is replaced where it stands, so its position is kept. Nothing happens if alpha was
    // removed, and two entries holding its id would both be overwritten.
    for (DictionaryEntry &entry : config.dictionary.entries) {
        if (entry.id == alpha.id)
            entry = respelledAlpha();
    }
}

// The id is fixed, so the helper put in by the window and the one in the expected result compare
// equal. Its order 2 follows the 0 and 1 of the base helpers.
Helper made()
{
    return Helper({ .id = madeID,
        .name = QStringLiteral("Made"),
        .prompt = QStringLiteral("Made here."),
        .order = 2,
        .storageFileName = QStringLiteral("made.md") });
}

using Change = std::function<void(AppConfig &)>;
// As the window's part it means that no edit was made; as the expected part it means that current
// comes out unchanged.
const Change nothing = [](AppConfig &) {};
const Change raiseHoldDelay = [](AppConfig &config) { config.voice.holdActivationDelaySeconds = 0.6; };

} // namespace

// What the window changed on its copy (`window`) goes onto the configuration as another window or
// another program left it (`elsewhere`); the result is that configuration with `expected` done.
TEST(ConfigChangesTest, WhatTheWindowChangedGoesOntoTheConfigurationAsItIsNow)
{
    // In the first case the window raises the delay from 0.5 to 0.6 while Fix is renamed
    // elsewhere. The expected result is the renamed configuration with the delay at 0.6: neither
    // the window's stale helper name nor the old delay may come back.
    const struct {
        const char *name;
        Change window;
        Change elsewhere;
        Change expected;
    } cases[] = {
        { "a setting changed in the window keeps a helper renamed elsewhere", raiseHoldDelay,
            [](AppConfig &c) { helperIn(c, fixID).name = QStringLiteral("Fix Mine"); }, raiseHoldDelay },
        { "a helper made elsewhere stays", raiseHoldDelay, [](AppConfig &c) { c.helpers.append(made()); },
            raiseHoldDelay },
        { "a helper deleted elsewhere stays deleted", raiseHoldDelay, [](AppConfig &c) { removeHelper(c, fixID); },
            raiseHoldDelay },
        { "a helper the window renamed but deleted elsewhere stays deleted",
            [](AppConfig &c) { helperIn(c, fixID).name = QStringLiteral("Fixer"); },
            [](AppConfig &c) { removeHelper(c, fixID); }, nothing },
        { "a shortcut recorded elsewhere stays", raiseHoldDelay,
            [](AppConfig &c) {
                // The window's copy still shows Summarize without a shortcut. As that equals base,
                // it must not be taken for a removal of the one recorded elsewhere.
                helperIn(c, summarizeID).pressKey = QStringLiteral("j");
                helperIn(c, summarizeID).pressModifiers = { HotkeyModifier::command, HotkeyModifier::option };
            },
            raiseHoldDelay },
        { "the window's shortcut goes onto a prompt edited elsewhere",
            [](AppConfig &c) { helperIn(c, fixID).assignHoldHotkey(QStringLiteral("right_option")); },
            [](AppConfig &c) { helperIn(c, fixID).prompt = QStringLiteral("Correct the text.\nAdded by hand."); },
            [](AppConfig &c) { helperIn(c, fixID).assignHoldHotkey(QStringLiteral("right_option")); } },
        { "a shortcut moves as one: the window's hold key without the press key changed elsewhere",
            [](AppConfig &c) { helperIn(c, fixID).assignHoldHotkey(QStringLiteral("right_option")); },
            [](AppConfig &c) { helperIn(c, fixID).pressKey = QStringLiteral("k"); },
            [](AppConfig &c) { helperIn(c, fixID).assignHoldHotkey(QStringLiteral("right_option")); } },
        { "a shortcut moves as one: the window's new modifiers with its key, not the key changed elsewhere",
            [](AppConfig &c) {
                // Only the modifiers change in the window; the key stays "g", as in base.
                helperIn(c, fixID).pressModifiers = { HotkeyModifier::command, HotkeyModifier::option };
            },
            [](AppConfig &c) { helperIn(c, fixID).pressKey = QStringLiteral("k"); },
            [](AppConfig &c) {
                // The key has to be set back because the other side changed it to "k". Merging
                // field by field would give command+option+k, a shortcut that neither side
                // recorded.
                helperIn(c, fixID).pressKey = QStringLiteral("g");
                helperIn(c, fixID).pressModifiers = { HotkeyModifier::command, HotkeyModifier::option };
            } },
        { "a field changed in both places takes the window's",
            [](AppConfig &c) { helperIn(c, fixID).name = QStringLiteral("Window"); },
            [](AppConfig &c) { helperIn(c, fixID).name = QStringLiteral("Elsewhere"); },
            [](AppConfig &c) { helperIn(c, fixID).name = QStringLiteral("Window"); } },
        { "a helper the window deleted goes, one it made is added",
            [](AppConfig &c) {
                // A deletion and an addition in one edit. The other side changes the prompt of the
                // very helper that is deleted here.
                removeHelper(c, summarizeID);
                c.helpers.append(made());
            },
            [](AppConfig &c) { helperIn(c, summarizeID).prompt = QStringLiteral("Summarize briefly."); },
            [](AppConfig &c) {
                // The deletion wins over the prompt edited elsewhere. For helpers it wins in the
                // other direction too: one deleted elsewhere is not brought back by a rename in
                // the window.
                removeHelper(c, summarizeID);
                c.helpers.append(made());
            } },
        { "the Ask helper's input mode changed elsewhere stays", raiseHoldDelay,
            [](AppConfig &c) { c.windowActions.ask.lastInputMode = RuntimeInputMode::keyboard; }, raiseHoldDelay },
        { "window shortcuts one by one",
            [](AppConfig &c) {
                // The window changes promptSandbox while ask is changed elsewhere. Each shortcut
                // is merged by itself, so both must survive; taking the window's whole set would
                // undo the new ask shortcut.
                c.windowHotkeys.promptSandbox
                    = WindowHotkey(QStringLiteral("p"), { HotkeyModifier::command, HotkeyModifier::shift }, true);
            },
            [](AppConfig &c) {
                c.windowHotkeys.ask
                    = WindowHotkey(QStringLiteral("a"), { HotkeyModifier::command, HotkeyModifier::shift }, true);
            },
            [](AppConfig &c) {
                c.windowHotkeys.promptSandbox
                    = WindowHotkey(QStringLiteral("p"), { HotkeyModifier::command, HotkeyModifier::shift }, true);
            } },
        { "voice settings one by one", [](AppConfig &c) { c.voice.ducksOutputWhileRecording = false; },
            [](AppConfig &c) { c.voice.holdActivationDelaySeconds = 1.2; },
            [](AppConfig &c) { c.voice.ducksOutputWhileRecording = false; } },
        { "a word the window added goes beside one added elsewhere", [](AppConfig &c) { addWord(c, beta); },
            [](AppConfig &c) { addWord(c, outside); }, [](AppConfig &c) { addWord(c, beta); } },
        { "a word the window removed goes, one added elsewhere stays", [](AppConfig &c) { removeWord(c, alpha.id); },
            [](AppConfig &c) { addWord(c, outside); }, [](AppConfig &c) { removeWord(c, alpha.id); } },
        { "a word the window respelled keeps its place, and one removed elsewhere stays removed", respellAlpha,
            [](AppConfig &c) { removeWord(c, example.id); }, respellAlpha },
        { "a word the window respelled but removed elsewhere stays, with the window's text, at its place", respellAlpha,
            [](AppConfig &c) { removeWord(c, alpha.id); },
            [](AppConfig &c) { c.dictionary.entries.append(respelledAlpha()); } },
        { "a word the window respelled first in the list but removed elsewhere goes back first",
            [](AppConfig &c) { c.dictionary.entries[0].preferred = QStringLiteral("Quilmot"); },
            [](AppConfig &c) {
                // Current is left with alpha and the outside word, so the word the window
                // respelled has no entry to go onto.
                removeWord(c, example.id);
                addWord(c, outside);
            },
            [](AppConfig &c) {
                // Unlike a helper, a word edited in the window comes back after a removal
                // elsewhere. It returns to the front, giving Quilmot, Alpha, Outsideword, and
                // keeps its recognized text, which the window did not touch.
                c.dictionary.entries.prepend(
                    DictionaryEntry(example.id, QStringLiteral("Quilmot"), QStringLiteral("quill mot")));
            } },
        { "a word the window removed but respelled elsewhere stays removed",
            [](AppConfig &c) { removeWord(c, alpha.id); }, respellAlpha,
            [](AppConfig &c) { removeWord(c, alpha.id); } },
        { "a copy made elsewhere under a word's id stays when the window respells the word", respellAlpha,
            [](AppConfig &c) { addWord(c, DictionaryEntry(alpha.id, QStringLiteral("Alfa"))); },
            [](AppConfig &c) {
                // The copy must get its own id first. respellAlpha() changes each entry with
                // alpha's id, so without this step the expected list would lose the text "Alfa".
                c.dictionary.entries = TranscriptionDictionarySettings::withDistinctIDs(c.dictionary.entries);
                respellAlpha(c);
            } },
        { "a copy made elsewhere under a word's id stays when the window removes the word",
            [](AppConfig &c) { removeWord(c, alpha.id); },
            [](AppConfig &c) { addWord(c, DictionaryEntry(alpha.id, QStringLiteral("Alfa"))); },
            [](AppConfig &c) {
                // The same order is needed for a removal: with the id still held twice,
                // removeWord() would take the copy away along with the word.
                c.dictionary.entries = TranscriptionDictionarySettings::withDistinctIDs(c.dictionary.entries);
                removeWord(c, alpha.id);
            } },
        { "a setting changed in the window keeps a word added elsewhere", raiseHoldDelay,
            [](AppConfig &c) { addWord(c, outside); }, raiseHoldDelay },
        { "nothing changed in the window: the configuration as it is", nothing,
            [](AppConfig &c) {
                // An empty dictionary left by the other side stays empty; the merge does not put
                // the default entry or the window's words back.
                helperIn(c, fixID).name = QStringLiteral("Fix Mine");
                c.dictionary.entries.clear();
            },
            nothing },
    };
    for (const auto &each : cases) {
        SCOPED_TRACE(each.name);
        const AppConfig base = baseConfig();
        AppConfig edited = base;
        each.window(edited);
        AppConfig current = base;
        each.elsewhere(current);
        // The expectation starts from current, not from base, so each case also checks that the
        // rest of the other side's changes survived.
        AppConfig expected = current;
        each.expected(expected);
        const AppConfig result = configchanges::applied(base, edited, current);
        EXPECT_EQ(result, expected);
        // Repeats part of the comparison above as plain text, so that a failure shows the words on
        // both sides.
        EXPECT_EQ(wordsOf(result), wordsOf(expected));
    }
}

// Where both sides changed one word, the log says how the merge settled it; a change made on one
// side only is no clash.
TEST(ConfigChangesTest, WordsChangedOnBothSidesAreNamedForTheLog)
{
    // Alpha stands between two other words, and all of the clashes below concern it.
    const QList<DictionaryEntry> base = { example, alpha, beta };
    // Both respellings carry alpha's id. Where one is used in a clash, the window writes "Pawpaw"
    // and the other side "Papaw", so a message shows whose text was taken.
    const DictionaryEntry papaw(alpha.id, QStringLiteral("Papaw"));
    const DictionaryEntry pawpaw(alpha.id, QStringLiteral("Pawpaw"));
    const struct {
        const char *name;
        QList<DictionaryEntry> edited;
        QList<DictionaryEntry> current;
        // One message is expected for a word that the two sides changed differently. The list is
        // empty when they made the same change, or when each changed a different word, as in the
        // last row, where one respells alpha and the other drops beta.
        QStringList clashes;
    } cases[] = {
        { "edited here, deleted elsewhere", { example, pawpaw, beta }, { example, beta },
            { QStringLiteral("kept “Pawpaw” (edited here, deleted elsewhere)") } },
        { "deleted here, edited elsewhere", { example, beta }, { example, papaw, beta },
            { QStringLiteral("deleted “Alpha” (deleted here, changed elsewhere to “Papaw”)") } },
        { "edited in both", { example, pawpaw, beta }, { example, papaw, beta },
            { QStringLiteral("took “Pawpaw” over “Papaw” (changed in both)") } },
        { "edited alike in both", { example, pawpaw, beta }, { example, pawpaw, beta }, {} },
        { "deleted in both", { example, beta }, { example, beta }, {} },
        { "one side each", { example, pawpaw, beta }, { example, alpha }, {} },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The lists go in as base, edited, current, the same order as for applied(); swapping the
        // last two would turn "here" and "elsewhere" around in the messages.
        EXPECT_EQ(configchanges::dictionaryClashes(base, c.edited, c.current), c.clashes);
    }
}

// A helper's file is where it is now, whatever the window's copy says.
TEST(ConfigChangesTest, AHelperKeepsTheFileItIsStoredInNow)
{
    // Uses the form of applied() that merges a single helper. The file name differs on all three
    // sides: fix.md in base, fixer.md in the window's copy and fix-2.md now.
    Helper base = baseConfig().helpers.first();
    Helper edited = base;
    edited.name = QStringLiteral("Fixer");
    edited.storageFileName = QStringLiteral("fixer.md");
    Helper current = base;
    current.storageFileName = QStringLiteral("fix-2.md");
    const Helper result = configchanges::applied(base, edited, current);
    EXPECT_EQ(result.name, QStringLiteral("Fixer"));
    // The window did change this field, yet current wins. Taking fixer.md would point the helper
    // at a file other than the one it is stored in now.
    EXPECT_EQ(result.storageFileName, QStringLiteral("fix-2.md"));
}

namespace {

// "id: recognized → preferred" per entry, for a failure's message.
std::string listed(const QList<DictionaryEntry> &entries)
{
    QStringList words;
    // Only the first eight characters of an id are shown, so two entries that look alike in a
    // message could still differ in the rest.
    for (const DictionaryEntry &entry : entries)
        words << entry.id.toString(QUuid::WithoutBraces).left(8) + QStringLiteral(": ")
                + (entry.recognized ? *entry.recognized + QStringLiteral(" → ") : QString()) + entry.preferred;
    return words.join(QStringLiteral(", ")).toStdString();
}

} // namespace

// Another program copies a word, id and all, respells the copy and puts it anywhere in the list,
// above the word or below it, sometimes with a word of its own; the window meanwhile respells or
// deletes that word, changes another, adds one or changes nothing. Whatever the order, the word
// the window changes is the one it read, and the copy keeps its text once, under an id of its own;
// nothing counts as changed on both sides. Random rounds from a fixed seed; the other program's
// list is given as written (one id twice) and as the app reads it (the copy given an id).
TEST(ConfigChangesTest, ACopyOfAWordAnywhereInTheListKeepsItsTextWhateverTheWindowDoesToTheWord)
{
    // The C++ standard fixes the numbers this generator gives for a seed, but not how
    // uniform_int_distribution turns them into a range. The rounds repeat with one standard
    // library and may differ with another.
    std::mt19937 random(20261216);
    // Gives an index from 0 to count - 1, so count must be at least 1.
    const auto pick = [&](qsizetype count) { return std::uniform_int_distribution<qsizetype>(0, count - 1)(random); };
    // Writes the list to JSON and reads it back, which gives the copy its own id. The optional is
    // dereferenced without a check, so the list must be one that the reader accepts.
    const auto asTheAppReads = [](const QList<DictionaryEntry> &entries) {
        return TranscriptionDictionarySettings::fromJson(TranscriptionDictionarySettings { entries }.toJson())->entries;
    };
    const auto count = [](const QList<DictionaryEntry> &entries, const QString &preferred) {
        return std::count_if(entries.cbegin(), entries.cend(),
            [&](const DictionaryEntry &entry) { return entry.preferred == preferred; });
    };
    // The last enumerator is not a change but the number of changes, 5, and serves as the limit
    // for pick().
    enum WindowChange { respellTheWord, deleteTheWord, respellAnother, addOne, nothingAtAll, windowChanges };
    int rounds = 0;
    int copiesAbove = 0;
    int wrongAbove = 0;
    int copiesLost = 0;
    QStringList failures;
    for (int round = 0; round < 2000; ++round) {
        const qsizetype size = 1 + pick(6);
        QList<DictionaryEntry> base;
        // The texts are numbered, so no two base words are alike and a word can be counted by its
        // text. About half of them get a recognized text.
        for (qsizetype index = 0; index < size; ++index)
            base << DictionaryEntry(QUuid::createUuid(), QStringLiteral("Word%1").arg(index),
                pick(2) ? std::optional(QStringLiteral("word %1").arg(index)) : std::nullopt);
        const qsizetype wordAt = pick(size);
        // A copy, not a reference: the checks below need the word's old text after edited has
        // changed.
        const DictionaryEntry word = base[wordAt];

        QList<DictionaryEntry> theirs = base;
        // Holds the word's id with a text of its own, such as "Word3Copy", so the copy can be told
        // from the word by text but not by id.
        const DictionaryEntry copy(word.id, word.preferred + QStringLiteral("Copy"), word.recognized);
        // There are size + 1 places, the end included. Inserting at or before wordAt pushes the
        // word down, so with wordAt 1 the places 0 and 1 put the copy above the word, and 2 and
        // later put it below.
        const qsizetype copyAt = pick(size + 1);
        theirs.insert(copyAt, copy);
        if (pick(3) == 0)
            theirs.insert(pick(theirs.size() + 1), DictionaryEntry(QUuid::createUuid(), QStringLiteral("Theirs")));

        QList<DictionaryEntry> edited = base;
        // The text expected under the word's id after the merge; empty when the window deleted the
        // word.
        std::optional<QString> wordAfter = word.preferred;
        // The id and new text of the other word, set only when the window respelled one.
        std::optional<std::pair<QUuid, QString>> otherAfter;
        switch (WindowChange(pick(windowChanges))) {
        case respellTheWord:
            edited[wordAt].preferred = QStringLiteral("Mine");
            wordAfter = QStringLiteral("Mine");
            break;
        case deleteTheWord:
            edited.removeAt(wordAt);
            wordAfter.reset();
            break;
        // Picks the next word and wraps round at the end. With a single word, (0 + 1) % 1 is 0, so
        // the "other" word is the word itself and the text expected for it must change too.
        case respellAnother:
            edited[(wordAt + 1) % size].preferred = QStringLiteral("AnotherMine");
            otherAfter = std::pair(edited[(wordAt + 1) % size].id, edited[(wordAt + 1) % size].preferred);
            if (size == 1)
                wordAfter = otherAfter->second;
            break;
        case addOne:
            edited.append(DictionaryEntry(QUuid::createUuid(), QStringLiteral("Added")));
            break;
        case nothingAtAll:
        // pick() cannot give this value, since its highest result here is 4. The label makes the
        // switch name each enumerator.
        case windowChanges:
            break;
        }

        // Each round counts twice: once with the id held by two entries, and once with the copy
        // already given an id by the reader.
        for (const bool read : { false, true }) {
            ++rounds;
            copiesAbove += copyAt <= wordAt ? 1 : 0;
            const QList<DictionaryEntry> current = read ? asTheAppReads(theirs) : theirs;
            const QList<DictionaryEntry> result = configchanges::applied(base, edited, current);
            QStringList wrong;
            const auto copies = std::find_if(result.cbegin(), result.cend(),
                [&](const DictionaryEntry &entry) { return entry.preferred == copy.preferred; });
            // The count is tested first. If the copy is absent, the || stops there and the end
            // iterator in copies is not dereferenced.
            if (count(result, copy.preferred) != 1 || copies->id == word.id)
                wrong << QStringLiteral("the copy is not there once under an id of its own");
            const auto held = std::find_if(
                result.cbegin(), result.cend(), [&](const DictionaryEntry &entry) { return entry.id == word.id; });
            // Reads as two cases. If the word should still exist, it is wrong for it to be missing
            // or to have another text; if it was deleted, it is wrong for any entry to hold its
            // id.
            if (wordAfter ? held == result.cend() || held->preferred != *wordAfter : held != result.cend())
                wrong << QStringLiteral("the word is not as the window left it");
            // The old text may appear once if the window left the word alone and not at all
            // otherwise. This catches a deleted or respelled word that comes back under a new id,
            // which the check by id would miss.
            if (count(result, word.preferred) != (wordAfter == word.preferred ? 1 : 0))
                wrong << QStringLiteral("the word's old text is there %1 times").arg(count(result, word.preferred));
            // Skipped when the other word is the word itself, as in a list of one; the check on
            // held has covered that already.
            if (otherAfter && otherAfter->first != word.id
                && std::none_of(result.cbegin(), result.cend(), [&](const DictionaryEntry &entry) {
                       return entry.id == otherAfter->first && entry.preferred == otherAfter->second;
                   }))
                wrong << QStringLiteral("another word the window changed is not as it left it");
            // Each of these texts occurs at most once on its side, so comparing the counts finds
            // both a lost word and a doubled one.
            if (count(result, QStringLiteral("Theirs")) != count(theirs, QStringLiteral("Theirs"))
                || count(result, QStringLiteral("Added")) != count(edited, QStringLiteral("Added")))
                wrong << QStringLiteral("a word added on one side is missing");
            QSet<QUuid> ids;
            for (const DictionaryEntry &entry : result)
                ids.insert(entry.id);
            if (ids.size() != result.size())
                wrong << QStringLiteral("an id is held twice");
            // The other side only adds entries and changes no base word, so no clash may be named.
            // One would mean that the copy had been taken for an edit of the word.
            if (!configchanges::dictionaryClashes(base, edited, current).isEmpty())
                wrong << QStringLiteral("clashes named: ")
                        + configchanges::dictionaryClashes(base, edited, current).join(QStringLiteral("; "));
            if (wrong.isEmpty())
                continue;
            wrongAbove += copyAt <= wordAt ? 1 : 0;
            copiesLost += count(result, copy.preferred) == 0 ? 1 : 0;
            failures << QStringLiteral("%1 (%2)\n  base: %3\n  edited: %4\n  current: %5\n  result: %6")
                            .arg(wrong.join(QStringLiteral("; ")),
                                read ? QStringLiteral("as read") : QStringLiteral("as written"),
                                QString::fromStdString(listed(base)), QString::fromStdString(listed(edited)),
                                QString::fromStdString(listed(current)), QString::fromStdString(listed(result)));
        }
    }
    // Keeps the test from passing without its hard case. The copy lands above the word in about
    // half of the rounds, so of the 4000 counted some 2000 are expected and more than 1000
    // required.
    EXPECT_GT(copiesAbove, rounds / 4) << "too few rounds put the copy above the word";
    // Failures are collected and reported once, with totals and the first example, not thousands
    // of times. value(0) gives an empty string when the list is empty, where first() would not be
    // allowed.
    EXPECT_TRUE(failures.isEmpty()) << failures.size() << " of " << rounds << " rounds went wrong (" << wrongAbove
                                    << " of them with the copy above the word; the copy's text lost in " << copiesLost
                                    << "); the first: " << failures.value(0).toStdString();
}
