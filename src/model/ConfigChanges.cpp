/*
 * Lays the edits made in a window over settings that may have changed elsewhere since: `base` is
 * what the window read, `edited` what it made of that, `current` what holds now. Results start
 * from `current`, and a value gives way only where `edited` differs from `base`. Helpers and
 * dictionary words are matched by id, so reordering alone is no edit to an item. dictionaryClashes
 * compares the same three word lists and describes the outcome that `applied` reaches, so a
 * changed rule in one must be changed in the other.
 */
#include "model/ConfigChanges.h"

#include "model/PromptLineMerge.h"
#include "model/TranscriptionDictionarySettings.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QUuid>

#include <tuple>

namespace quillmot::configchanges {
namespace {

// The window's value where it changed it, the current one otherwise.
template <typename T> void take(T &into, const T &base, const T &edited)
{
    // `into` already holds the current value. With base 3, edited 3 and current 5 it stays 5; with
    // edited 4 it becomes 4, and the change made elsewhere gives way.
    if (!(edited == base))
        into = edited;
}

// The tuple holds references, not copies: assigning to it writes into the helper's own fields. H
// is deduced as const for a const helper, so the same function also serves for comparing.
template <typename H> auto shortcutOf(H &helper)
{
    return std::tie(
        helper.key, helper.modifiers, helper.hotkeyMode, helper.pressKey, helper.pressModifiers, helper.holdKey);
}

template <typename H> auto typeOf(H &helper)
{
    return std::tie(helper.source, helper.workflow, helper.isUniversal);
}

// A list of things with ids as `current` has it, with the window's change from `base` to `edited`
// on it: what the window removed goes, what it made is appended, and what both have is
// `each(base's, edited's, current's)`. What exists only in `current` came from elsewhere and stays.
template <typename T, typename Each>
QList<T> appliedByID(const QList<T> &base, const QList<T> &edited, const QList<T> &current, Each each)
{
    QHash<QUuid, const T *> before;
    // The maps point into `base` and `edited`, so neither list may change while this runs.
    for (const T &item : base)
        before.insert(item.id, &item);
    QHash<QUuid, const T *> after;
    for (const T &item : edited)
        after.insert(item.id, &item);
    QList<T> result;
    QSet<QUuid> present;
    for (const T &item : current) {
        present.insert(item.id);
        const T *was = before.value(item.id);
        const T *is = after.value(item.id);
        if (was && !is)
            continue; // the window removed it
        // Only an item known to all three lists is merged. One that is in `current` but not in
        // `base` is kept as it stands. The order is that of `current`.
        result.append(was && is ? each(*was, *is, item) : item);
    }
    for (const T &item : edited) {
        // An item in both `base` and `edited` that `current` no longer has is not put back: for
        // helpers, a removal elsewhere stands even against an edit here. Dictionary words follow
        // another rule.
        if (!before.contains(item.id) && !present.contains(item.id))
            result.append(item); // the window made it
    }
    return result;
}

QHash<QUuid, DictionaryEntry> byID(const QList<DictionaryEntry> &entries)
{
    // insert replaces, so of several entries with one id the last would win; callers pass their
    // lists through withDistinctIDs first.
    QHash<QUuid, DictionaryEntry> byID;
    for (const DictionaryEntry &entry : entries)
        byID.insert(entry.id, entry);
    return byID;
}

// Searched afresh each time, because every insertion into the result shifts the positions after
// it. Gives -1 when the id is not there.
qsizetype indexOfID(const QList<DictionaryEntry> &entries, const QUuid &id)
{
    for (qsizetype index = 0; index < entries.size(); ++index) {
        if (entries[index].id == id)
            return index;
    }
    return -1;
}

// "“recognized → preferred”", or the quoted word alone.
QString wordText(const DictionaryEntry &entry)
{
    return QStringLiteral("\u201c") + (entry.recognized ? *entry.recognized + QStringLiteral(" \u2192 ") : QString())
        + entry.preferred + QStringLiteral("\u201d");
}

} // namespace

Helper applied(const Helper &base, const Helper &edited, const Helper &current)
{
    bool promptLinesClashed = false;
    // The clash flag is dropped here; the merge of a whole document takes this way for its
    // helpers.
    return applied(base, edited, current, promptLinesClashed);
}

Helper applied(const Helper &base, const Helper &edited, const Helper &current, bool &promptLinesClashed)
{
    Helper result = current;
    take(result.name, base.name, edited.name);
    promptLinesClashed = false;
    // Three cases: unchanged elsewhere takes the window's text whole, changed only elsewhere keeps
    // the copy from `current`, and changed on both sides is merged. Only the last can set the
    // flag.
    if (current.prompt == base.prompt) {
        result.prompt = edited.prompt;
    } else if (edited.prompt != base.prompt) {
        // Both changed it: line by line, so that neither side's lines are lost.
        const PromptLineMerge prompt = mergePromptLines(base.prompt, edited.prompt, current.prompt);
        result.prompt = prompt.text;
        promptLinesClashed = prompt.clashed;
    }
    take(result.kind, base.kind, edited.kind);
    // A shortcut moves as one unit. If the window changes K to J while the modifiers are changed
    // elsewhere, the window's key and modifiers both win, so no combination arises that neither
    // side chose.
    if (shortcutOf(edited) != shortcutOf(base))
        shortcutOf(result) = shortcutOf(edited);
    if (typeOf(edited) != typeOf(base))
        typeOf(result) = typeOf(edited);
    take(result.showInPanel, base.showInPanel, edited.showInPanel);
    take(result.showInSystemMenu, base.showInSystemMenu, edited.showInSystemMenu);
    take(result.order, base.order, edited.order);
    take(result.symbolName, base.symbolName, edited.symbolName);
    take(result.accent, base.accent, edited.accent);
    take(result.outputMode, base.outputMode, edited.outputMode);
    take(result.askLastInputMode, base.askLastInputMode, edited.askLastInputMode);
    take(result.askLastCompactView, base.askLastCompactView, edited.askLastCompactView);
    return result;
}

AppConfig applied(const AppConfig &base, const AppConfig &edited, const AppConfig &current)
{
    if (edited == base)
        return current;
    AppConfig result = current;
    take(result.openAI, base.openAI, edited.openAI);
    take(result.completionSoundID, base.completionSoundID, edited.completionSoundID);
    take(result.statusAutoDismissSeconds, base.statusAutoDismissSeconds, edited.statusAutoDismissSeconds);
    take(result.appearancePreference, base.appearancePreference, edited.appearancePreference);
    // Voice fields are taken one by one, so a microphone chosen here and a model chosen elsewhere
    // both survive. `openAI` and `logHistory` are taken whole: one changed field brings its
    // neighbours along.
    take(result.voice.transcriptionModel, base.voice.transcriptionModel, edited.voice.transcriptionModel);
    take(result.voice.selectedMicrophoneID, base.voice.selectedMicrophoneID, edited.voice.selectedMicrophoneID);
    take(result.voice.holdActivationDelaySeconds, base.voice.holdActivationDelaySeconds,
        edited.voice.holdActivationDelaySeconds);
    take(result.voice.ducksOutputWhileRecording, base.voice.ducksOutputWhileRecording,
        edited.voice.ducksOutputWhileRecording);
    take(result.voice.duckedOutputVolume, base.voice.duckedOutputVolume, edited.voice.duckedOutputVolume);
    take(result.startOnLogin, base.startOnLogin, edited.startOnLogin);
    take(result.logHistory, base.logHistory, edited.logHistory);
    take(result.promptGenerationTranslateToEnglish, base.promptGenerationTranslateToEnglish,
        edited.promptGenerationTranslateToEnglish);
    take(result.windowActions.ask, base.windowActions.ask, edited.windowActions.ask);
    take(result.windowActions.capture, base.windowActions.capture, edited.windowActions.capture);
    take(result.askHelperMigrationCompleted, base.askHelperMigrationCompleted, edited.askHelperMigrationCompleted);
    take(result.helpersDirectoryPath, base.helpersDirectoryPath, edited.helpersDirectoryPath);
    take(
        result.windowHotkeys.helperSpotlight, base.windowHotkeys.helperSpotlight, edited.windowHotkeys.helperSpotlight);
    take(result.windowHotkeys.ask, base.windowHotkeys.ask, edited.windowHotkeys.ask);
    take(result.windowHotkeys.capture, base.windowHotkeys.capture, edited.windowHotkeys.capture);
    take(result.windowHotkeys.helpersPanel, base.windowHotkeys.helpersPanel, edited.windowHotkeys.helpersPanel);
    take(result.windowHotkeys.promptSandbox, base.windowHotkeys.promptSandbox, edited.windowHotkeys.promptSandbox);
    take(result.windowHotkeys.generatePrompt, base.windowHotkeys.generatePrompt, edited.windowHotkeys.generatePrompt);
    take(result.windowHotkeys.activityLog, base.windowHotkeys.activityLog, edited.windowHotkeys.activityLog);
    if (!(edited.dictionary == base.dictionary))
        result.dictionary.entries
            = applied(base.dictionary.entries, edited.dictionary.entries, current.dictionary.entries);

    if (edited.helpers == base.helpers)
        return result;
    // Helpers are merged by id and then field by field, so edits to different fields of one helper
    // are both kept.
    result.helpers = appliedByID(base.helpers, edited.helpers, current.helpers,
        [](const Helper &was, const Helper &is, const Helper &now) { return applied(was, is, now); });
    return result;
}

QList<DictionaryEntry> applied(
    const QList<DictionaryEntry> &base, const QList<DictionaryEntry> &edited, const QList<DictionaryEntry> &current)
{
    // The window's words are the ones it read: a copy another program put under one of their ids,
    // above the word or below it, is a word of its own.
    const QList<DictionaryEntry> was = TranscriptionDictionarySettings::withDistinctIDs(base);
    const QList<DictionaryEntry> is = TranscriptionDictionarySettings::withDistinctIDs(edited, was);
    const QList<DictionaryEntry> now = TranscriptionDictionarySettings::withDistinctIDs(current, was);
    const QHash<QUuid, DictionaryEntry> before = byID(was);
    const QHash<QUuid, DictionaryEntry> after = byID(is);

    QList<DictionaryEntry> result;
    QSet<QUuid> present;
    for (const DictionaryEntry &entry : now) {
        present.insert(entry.id);
        const auto itWas = before.constFind(entry.id);
        const auto itIs = after.constFind(entry.id);
        if (itWas != before.cend() && itIs == after.cend())
            continue; // the window removed it
        // An entry is one pair of texts: an edit takes both, never the one text of each side.
        const bool changedHere = itWas != before.cend() && *itIs != *itWas;
        // Reading `*itIs` relies on the skip above: a word found in `before` is by now known to be
        // in `after` too. A word absent from `before` came from elsewhere and is kept unchanged.
        result.append(changedHere ? *itIs : entry);
    }
    // A word the window changed and another program removed: the person's text is the newer
    // word, as a prompt line changed here and deleted there stays. It goes back after the word it
    // follows in the window's list.
    for (qsizetype index = 0; index < is.size(); ++index) {
        const DictionaryEntry &entry = is[index];
        const auto itWas = before.constFind(entry.id);
        // Passes over words the window made, words it left alone and words still in the result. A
        // word left alone here and removed elsewhere therefore stays removed.
        if (itWas == before.cend() || *itWas == entry || present.contains(entry.id))
            continue;
        // Looks back for the nearest earlier word still in the result, or uses the front if there
        // is none. If the window has A, B and an edited C while `current` has A and D, B is not
        // found, A is at 0, and C goes in at 1: A, C, D. Going forward through the list keeps
        // neighbouring restored words in order, since each can anchor the next.
        qsizetype at = 0;
        for (qsizetype previous = index - 1; previous >= 0; --previous) {
            const qsizetype found = indexOfID(result, is[previous].id);
            if (found >= 0) {
                at = found + 1;
                break;
            }
        }
        result.insert(at, entry);
        present.insert(entry.id);
    }
    for (const DictionaryEntry &entry : is) {
        // New words go last, in the window's order. An id that `current` already has is not added
        // again, and that entry keeps the text from `current`.
        if (!before.contains(entry.id) && !present.contains(entry.id))
            result.append(entry); // the window made it
    }
    return result;
}

QStringList dictionaryClashes(
    const QList<DictionaryEntry> &base, const QList<DictionaryEntry> &edited, const QList<DictionaryEntry> &current)
{
    const QList<DictionaryEntry> was = TranscriptionDictionarySettings::withDistinctIDs(base);
    const QHash<QUuid, DictionaryEntry> after = byID(TranscriptionDictionarySettings::withDistinctIDs(edited, was));
    const QHash<QUuid, DictionaryEntry> now = byID(TranscriptionDictionarySettings::withDistinctIDs(current, was));
    QStringList clashes;
    // Only words from `base` can clash, so additions are not reported.
    for (const DictionaryEntry &entry : was) {
        const auto here = after.constFind(entry.id);
        const auto there = now.constFind(entry.id);
        // Being deleted counts as a change, on either side.
        const bool changedHere = here == after.cend() || *here != entry;
        const bool changedThere = there == now.cend() || *there != entry;
        if (!changedHere || !changedThere)
            continue;
        if (here == after.cend() && there != now.cend()) {
            // Both texts go into a single arg call: chained calls would take a "%2" inside the
            // first word for a placeholder.
            clashes << QStringLiteral("deleted %1 (deleted here, changed elsewhere to %2)")
                           .arg(wordText(entry), wordText(*there));
        } else if (here != after.cend() && there == now.cend()) {
            clashes << QStringLiteral("kept %1 (edited here, deleted elsewhere)").arg(wordText(*here));
        } else if (here != after.cend() && *here != *there) {
            // By now the word exists on both sides. The same edit made twice is no clash, and
            // neither is a word deleted on both sides, which matches none of the three branches.
            clashes << QStringLiteral("took %1 over %2 (changed in both)").arg(wordText(*here), wordText(*there));
        }
    }
    return clashes;
}

} // namespace quillmot::configchanges
