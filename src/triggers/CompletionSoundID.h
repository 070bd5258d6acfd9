#pragma once

#include <QString>

#include <array>
#include <optional>

namespace quillmot {

// The sound played when a run succeeds. The stored name of each case is its C++ name; `none`
// plays nothing. The settings default is clickZero.
enum class CompletionSoundID {
    none,
    softAccept,
    softClick,
    softGlassPing,
    successChime,
    lightTap,
    airPop,
    reverseLift,
    warmUITone,
    clickZero,
    shortSnap,
    deepClick,
    interfaceClick,
    bubblePop,
};

// Every case in declaration order.
inline constexpr std::array allCompletionSoundIDs = {
    CompletionSoundID::none,
    CompletionSoundID::softAccept,
    CompletionSoundID::softClick,
    CompletionSoundID::softGlassPing,
    CompletionSoundID::successChime,
    CompletionSoundID::lightTap,
    CompletionSoundID::airPop,
    CompletionSoundID::reverseLift,
    CompletionSoundID::warmUITone,
    CompletionSoundID::clickZero,
    CompletionSoundID::shortSnap,
    CompletionSoundID::deepClick,
    CompletionSoundID::interfaceClick,
    CompletionSoundID::bubblePop,
};

// Stored names of enumerations: toString(value) gives the name, fromString<E>(text) gives the
// value whose name is exactly `text` (letter case included), or nothing.
template <typename E> std::optional<E> fromString(const QString &text);

QString toString(CompletionSoundID id);
template <> std::optional<CompletionSoundID> fromString<CompletionSoundID>(const QString &text);

} // namespace quillmot
