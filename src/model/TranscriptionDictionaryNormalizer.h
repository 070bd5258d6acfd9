#pragma once

#include "model/DictionaryEntry.h"

#include <QList>
#include <QString>

namespace quillmot {

// Rewrites a transcript by the user's dictionary before anything else sees it: each heard form
// becomes the preferred text wherever it stands as a whole word, in any letter case; an entry
// without a recognized text brings its own word into the preferred capitals.
class TranscriptionDictionaryNormalizer {
public:
    TranscriptionDictionaryNormalizer() = delete;

    // Pure; never fails. Sources are matched literally (a "." or "(" is just that character),
    // without regard to case, and only where neither a Unicode letter nor a number touches them
    // on either side. Longer sources (in user-perceived characters) go first, so a phrase is
    // rewritten before a word inside it; equal lengths go in the order the user's language
    // sorts them, then in dictionary order. Each rule sees the text the previous rules left.
    // The preferred text is inserted exactly as written ("$1" or "\" stay as they are).
    static QString normalize(const QString &transcript, const QList<DictionaryEntry> &entries);
};

} // namespace quillmot
