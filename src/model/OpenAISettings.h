#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <optional>

namespace quillmot {

// The text model of the Responses requests; stored under "openAI" as {"model": …}.
struct OpenAISettings {
    static QString defaultModel() { return QStringLiteral("gpt-5.4"); }

    // The model is never blank: trimmed, and a blank one becomes the default.
    explicit OpenAISettings(const QString &model = defaultModel());

    QString model;

    friend bool operator==(const OpenAISettings &, const OpenAISettings &) = default;

    // Nothing when the value is not an object; a missing, blank or non-text "model" gives the
    // default model.
    static std::optional<OpenAISettings> fromJson(const QJsonValue &value);
    // "model" only when it is not the default (the default encodes as an empty object).
    QJsonObject toJson() const;
};

} // namespace quillmot
