#pragma once

#include "model/EnumStrings.h"
#include "model/Helper.h"

#include <QColor>
#include <QList>
#include <QString>

#include <array>
#include <optional>

namespace quillmot {

// The icons the style picker offers, in the order of its grid; stored as their symbol names.
// A helper may carry a symbol that is none of these (one proposed for it, or typed in its file).
enum class SharedFloatingIconPreset {
    text,
    mic,
    micFill,
    star,
    envelope,
    bubbleLeft,
    bubbleLeftAndBubbleRight,
    message,
    question,
    quoteBubble,
    translate,
    paperplane,
    ellipsisBubble,
    arrowshapeTurnUpLeft,
    arrowshapeTurnUpRight,
    code,
    sparkles,
    docText,
    cameraViewfinder,
    squareAndPencil,
};

inline constexpr std::array allIconPresets = { SharedFloatingIconPreset::text, SharedFloatingIconPreset::mic,
    SharedFloatingIconPreset::micFill, SharedFloatingIconPreset::star, SharedFloatingIconPreset::envelope,
    SharedFloatingIconPreset::bubbleLeft, SharedFloatingIconPreset::bubbleLeftAndBubbleRight,
    SharedFloatingIconPreset::message, SharedFloatingIconPreset::question, SharedFloatingIconPreset::quoteBubble,
    SharedFloatingIconPreset::translate, SharedFloatingIconPreset::paperplane, SharedFloatingIconPreset::ellipsisBubble,
    SharedFloatingIconPreset::arrowshapeTurnUpLeft, SharedFloatingIconPreset::arrowshapeTurnUpRight,
    SharedFloatingIconPreset::code, SharedFloatingIconPreset::sparkles, SharedFloatingIconPreset::docText,
    SharedFloatingIconPreset::cameraViewfinder, SharedFloatingIconPreset::squareAndPencil };

QString toString(SharedFloatingIconPreset value);
template <> std::optional<SharedFloatingIconPreset> fromString<SharedFloatingIconPreset>(const QString &text);

// One swatch of the style picker. Eight swatches share the five accents; only the accent is
// stored, and the swatch's own colour paints the swatch alone.
struct SharedFloatingColorOption {
    QString id;
    QColor color;
    Helper::Accent accent;

    // The swatch row, in order.
    static const QList<SharedFloatingColorOption> &all();
};

} // namespace quillmot
