#pragma once

#include "model/AppConfig.h"
#include "model/DictionaryEntry.h"
#include "model/Helper.h"

#include <QList>
#include <QStringList>

namespace quillmot::configchanges {

// What a window changed, put onto the configuration as it is now. A window holds the copy it was
// last brought up to date with (`base`) and its own edits of it (`edited`): whatever differs
// between those two is the window's change and goes onto `current`; everything else stays as
// `current` has it, so a save never puts back what another window or another program changed
// meanwhile.

// Field by field, except that the shortcut (mode, keys and modifiers) moves as one, and so does
// the type (source, workflow, universal); the prompt line by line (PromptLineMerge), the window's
// lines winning where both changed the same ones. The file the helper lives in stays current's.
Helper applied(const Helper &base, const Helper &edited, const Helper &current);
// The same, telling whether the window's prompt lines won over lines changed elsewhere.
Helper applied(const Helper &base, const Helper &edited, const Helper &current, bool &promptLinesClashed);

// Dictionary entries by id: one the window added is added (after the others), one it removed
// goes, one it changed takes the window's texts, also where another program changed or removed it
// meanwhile (put back at its place in the window's list); one added elsewhere stays, and one
// removed elsewhere that the window did not change stays removed. An id held twice in a list is
// first made distinct (TranscriptionDictionarySettings::withDistinctIDs), the entry with the words
// `base` holds under it keeping it, so a copy another program made, above the original or below,
// is an entry of its own, never touched by a change of the original.
QList<DictionaryEntry> applied(
    const QList<DictionaryEntry> &base, const QList<DictionaryEntry> &edited, const QList<DictionaryEntry> &current);

// Where applied() above settled a word both the window and another program changed, one line each
// for the log: kept “Pawpaw” (edited here, deleted elsewhere), took “Pawpaw” over “Papaw”
// (changed in both), deleted “Papaya” (deleted here, changed elsewhere to “Papaw”).
QStringList dictionaryClashes(
    const QList<DictionaryEntry> &base, const QList<DictionaryEntry> &edited, const QList<DictionaryEntry> &current);

// Setting by setting (the voice settings, the window shortcuts and the window actions one by one);
// helpers by id: one the window added is added, one it removed goes, one it changed takes the
// fields it changed; one added elsewhere stays, and one removed elsewhere stays removed. The
// dictionary's entries by id as above.
AppConfig applied(const AppConfig &base, const AppConfig &edited, const AppConfig &current);

} // namespace quillmot::configchanges
