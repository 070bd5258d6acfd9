#pragma once

#include <QByteArray>

#include <optional>

namespace quillmot {

// Standard Base64 with padding and nothing else (no line breaks, no URL alphabet, no missing
// padding); nothing when the text is not exactly that. Stored keys and model images are read
// this strictly so that damage is noticed instead of decoded into wrong bytes.
std::optional<QByteArray> decodeBase64Strictly(const QByteArray &text);

} // namespace quillmot
