/*
 * Converts completion sounds to their stored names and back. Reading a name searches the list of
 * cases by means of toString(), so the spellings exist in one place only.
 */
#include "triggers/CompletionSoundID.h"

namespace quillmot {

QString toString(CompletionSoundID id)
{
    // There is no default case, so compilers can warn when a new enumerator has no name here.
    switch (id) {
    case CompletionSoundID::none:
        return QStringLiteral("none");
    case CompletionSoundID::softAccept:
        return QStringLiteral("softAccept");
    case CompletionSoundID::softClick:
        return QStringLiteral("softClick");
    case CompletionSoundID::softGlassPing:
        return QStringLiteral("softGlassPing");
    case CompletionSoundID::successChime:
        return QStringLiteral("successChime");
    case CompletionSoundID::lightTap:
        return QStringLiteral("lightTap");
    case CompletionSoundID::airPop:
        return QStringLiteral("airPop");
    case CompletionSoundID::reverseLift:
        return QStringLiteral("reverseLift");
    case CompletionSoundID::warmUITone:
        return QStringLiteral("warmUITone");
    case CompletionSoundID::clickZero:
        return QStringLiteral("clickZero");
    case CompletionSoundID::shortSnap:
        return QStringLiteral("shortSnap");
    case CompletionSoundID::deepClick:
        return QStringLiteral("deepClick");
    case CompletionSoundID::interfaceClick:
        return QStringLiteral("interfaceClick");
    case CompletionSoundID::bubblePop:
        return QStringLiteral("bubblePop");
    }
    // Reached only by a value outside the enumeration, which is undefined behaviour; check
    // integers before casting them.
    Q_UNREACHABLE();
    return {};
}

template <> std::optional<CompletionSoundID> fromString<CompletionSoundID>(const QString &text)
{
    // A case left out of the array could be written but not read back. "clickZero" matches at the
    // tenth entry, "ClickZero" at none, and "none" yields a value rather than nullopt.
    for (const CompletionSoundID id : allCompletionSoundIDs) {
        if (toString(id) == text)
            return id;
    }
    return std::nullopt;
}

} // namespace quillmot
