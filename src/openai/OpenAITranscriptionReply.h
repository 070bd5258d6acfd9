#pragma once

#include <QByteArray>
#include <QString>

namespace quillmot::openai {

// The transcript of a 2xx transcription reply ({"text": "…"}), untrimmed. Throws
// `OpenAIDecodingError` when the body is not a JSON object with a "text" string.
QString decodeTranscriptionReply(const QByteArray &body);

} // namespace quillmot::openai
