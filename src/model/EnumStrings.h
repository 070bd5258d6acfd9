#pragma once

#include <QString>

#include <optional>

namespace quillmot {

// Stored names of enumerations. Each enumeration with stored names declares next to itself
// `QString toString(E)` and a specialisation of this template; `fromString<E>(text)` gives the
// value whose name is exactly `text` (letter case included), or nothing for any other text.
// (The same declaration stands in triggers/CompletionSoundID.h, which cannot include this folder.)
template <typename E> std::optional<E> fromString(const QString &text);

} // namespace quillmot
