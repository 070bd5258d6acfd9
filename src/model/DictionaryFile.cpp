/*
 * Builds the entry through the trimming constructor, so a blank preferred text is already empty
 * when normalizedForStorage() tests it.
 */
#include "model/DictionaryFile.h"

namespace quillmot {

std::optional<DictionaryEntry> DictionaryFileEntry::toDictionaryEntry(const std::optional<QUuid> &preservingID) const
{
    return DictionaryEntry(preservingID.value_or(QUuid::createUuid()), preferred, recognized).normalizedForStorage();
}

} // namespace quillmot
