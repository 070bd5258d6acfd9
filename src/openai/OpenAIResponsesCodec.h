#pragma once

// The wire format of the Responses endpoint: the request body and the reading of a reply.

#include "openai/OpenAIClient.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <optional>

namespace quillmot::openai {

inline constexpr char sourceStartMarker[] = "<<<QUILLMOT_SOURCE_MATERIAL>>>";
inline constexpr char sourceEndMarker[] = "<<<END_QUILLMOT_SOURCE_MATERIAL>>>";

// The system message: the trimmed prompt, the response contract and, when delimited, the
// runtime input contract.
QString requestPrompt(const QString &prompt, OpenAIClient::SourceTextHandling handling);
// The user message's text: the source text as is, or between the markers when delimited.
QString requestText(const QString &text, OpenAIClient::SourceTextHandling handling);

// The compact JSON body of one Responses request, the image-generation tool always offered.
QByteArray responsesRequestBody(const QString &model, const QString &instructions, const QString &userText,
    const std::optional<ClipboardImage> &image);

// The top-level object of a reply body; throws `OpenAIDecodingError` naming what is wrong.
QJsonObject decodeJsonObject(const QByteArray &body);

// Reads a 2xx reply body. Throws `OpenAIDecodingError` when the body does not have the
// reply's shape, and `OpenAIClientError::incompleteOutput` when the reply says the model stopped
// before the end ("status": "incomplete"), with what text it had; returns nothing when it holds
// neither usable text nor a decodable image. The text is "output_text" when it has any, else the
// "output_text" parts of the "message" items, never the text of other items (reasoning).
std::optional<OpenAIPromptResult> parseResponsesReply(const QByteArray &body);

} // namespace quillmot::openai
