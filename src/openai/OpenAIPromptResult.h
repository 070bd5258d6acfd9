#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>
#include <variant>

namespace quillmot {

// One image of a model answer; the same three fields as a clipboard image.
struct OpenAIImageResult {
    QByteArray data;
    QString mimeType;
    QString fileExtension; // without a dot; may be empty

    friend bool operator==(const OpenAIImageResult &, const OpenAIImageResult &) = default;
};

// The model's answer: text, one image, or text and images together.
struct OpenAIPromptResult {
    struct Text {
        QString text;
        friend bool operator==(const Text &, const Text &) = default;
    };
    struct Image {
        QByteArray data;
        QString mimeType;
        friend bool operator==(const Image &, const Image &) = default;
    };
    struct Multimodal {
        std::optional<QString> text;
        QList<OpenAIImageResult> images;
        friend bool operator==(const Multimodal &, const Multimodal &) = default;
    };

    std::variant<Text, Image, Multimodal> value;

    friend bool operator==(const OpenAIPromptResult &, const OpenAIPromptResult &) = default;
};

} // namespace quillmot
