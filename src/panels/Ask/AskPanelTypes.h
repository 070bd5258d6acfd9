#pragma once

#include "triggers/ClipboardImage.h"

#include <QImage>
#include <QString>

namespace quillmot {

// What the Ask panel was opened for: an instruction about the selection, or about a screen region
// or image file.
enum class AskCaptureInstructionMode { ask, capture };

// The selected-text indicator. Two states are equal when their kinds are, and for `found` their
// character counts too.
struct AskSelectedTextState {
    enum class Kind { idle, checking, found, none, unavailable };

    Kind kind = Kind::idle;
    int characterCount = 0; // meaningful for `found` only

    static AskSelectedTextState idle() { return {}; }
    static AskSelectedTextState checking() { return { Kind::checking, 0 }; }
    static AskSelectedTextState found(int characterCount) { return { Kind::found, characterCount }; }
    static AskSelectedTextState none() { return { Kind::none, 0 }; }
    static AskSelectedTextState unavailable() { return { Kind::unavailable, 0 }; }

    bool isFound() const { return kind == Kind::found; }
    friend bool operator==(const AskSelectedTextState &a, const AskSelectedTextState &b)
    {
        return a.kind == b.kind && (a.kind != Kind::found || a.characterCount == b.characterCount);
    }
};

// The picture attached to the instruction: drawn as the thumbnail, sent as `sourceImage`.
struct AskCapturePreview {
    QImage image;
    ClipboardImage sourceImage;
    QString detail; // pixel size, type and byte count; not drawn by the panel
};

} // namespace quillmot
