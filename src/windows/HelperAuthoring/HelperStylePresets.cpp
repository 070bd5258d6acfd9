/*
 * Ties the icon presets to the symbol names they are stored under and supplies the fixed row of
 * colour swatches. One name table serves both directions of the conversion, so a name written by
 * toString is the one fromString looks for.
 */
#include "windows/HelperAuthoring/HelperStylePresets.h"

#include "model/EnumTable.h"

namespace quillmot {

namespace {

using Preset = SharedFloatingIconPreset;

// The strings are what a helper's symbol name holds, and some differ from their enumerator
// (translate is "globe"). Renaming one would leave helpers stored with the old name without a
// selected icon. A new preset needs a row here, a higher count and an entry in allIconPresets.
constexpr detail::EnumNames<Preset, 20> iconPresetNames = {
    { Preset::text, "text.alignleft" },
    { Preset::mic, "mic" },
    { Preset::micFill, "mic.fill" },
    { Preset::star, "star" },
    { Preset::envelope, "envelope" },
    { Preset::bubbleLeft, "bubble.left" },
    { Preset::bubbleLeftAndBubbleRight, "bubble.left.and.bubble.right" },
    { Preset::message, "message" },
    { Preset::question, "questionmark.circle" },
    { Preset::quoteBubble, "text.bubble" },
    { Preset::translate, "globe" },
    { Preset::paperplane, "paperplane" },
    { Preset::ellipsisBubble, "ellipsis.bubble" },
    { Preset::arrowshapeTurnUpLeft, "arrowshape.turn.up.left" },
    { Preset::arrowshapeTurnUpRight, "arrowshape.turn.up.right" },
    { Preset::code, "chevron.left.slash.chevron.right" },
    { Preset::sparkles, "sparkles" },
    { Preset::docText, "doc.text" },
    { Preset::cameraViewfinder, "camera.viewfinder" },
    { Preset::squareAndPencil, "square.and.pencil" },
};

} // namespace

QString toString(SharedFloatingIconPreset value)
{
    return detail::enumName(iconPresetNames, value);
}

template <> std::optional<SharedFloatingIconPreset> fromString<SharedFloatingIconPreset>(const QString &text)
{
    return detail::enumValue(iconPresetNames, text);
}

const QList<SharedFloatingColorOption> &SharedFloatingColorOption::all()
{
    using Accent = Helper::Accent;
    // The components are fractions from 0 to 1, as fromRgbF expects.
    const auto option = [](const char *id, double red, double green, double blue, Accent accent) {
        return SharedFloatingColorOption { QString::fromLatin1(id),
            QColor::fromRgbF(float(red), float(green), float(blue)), accent };
    };
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid. A swatch's position here is the index chooseSwatch takes, and its id need not match
    // its accent: "teal" stores stone.
    static const QList<SharedFloatingColorOption> options = {
        option("blue", 0.53, 0.67, 0.88, Accent::blue),
        option("teal", 0.55, 0.67, 0.71, Accent::stone),
        option("sage", 0.58, 0.68, 0.57, Accent::sage),
        option("sand", 0.7, 0.68, 0.58, Accent::amber),
        option("rose", 0.69, 0.6, 0.6, Accent::amber),
        option("violet", 0.6, 0.54, 0.67, Accent::lilac),
        option("lilac", 0.68, 0.63, 0.78, Accent::lilac),
        option("slate", 0.53, 0.61, 0.72, Accent::blue),
    };
    return options;
}

} // namespace quillmot
