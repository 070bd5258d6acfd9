#pragma once

#include "model/Helper.h"
#include "model/RuntimeInputMode.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <optional>

namespace quillmot {

// The built-in Ask action as the Ask panel shows and remembers it; stored under
// "singletons" → "ask" with all six keys, always.
struct AskWindowActionSettings {
    // Normalises as reading does: name and symbol trimmed, a blank one replaced by "Ask AI" or
    // "sparkles"; the baseline prompt trimmed (it may stay empty).
    explicit AskWindowActionSettings(const QString &name = QStringLiteral("Ask AI"),
        const QString &symbolName = QStringLiteral("sparkles"), Helper::Accent accent = Helper::Accent::amber,
        const QString &baselinePrompt = QString(), RuntimeInputMode lastInputMode = RuntimeInputMode::voice,
        bool lastCompactView = false);

    QString name;
    QString symbolName;
    Helper::Accent accent = Helper::Accent::amber;
    QString baselinePrompt;
    RuntimeInputMode lastInputMode = RuntimeInputMode::voice;
    bool lastCompactView = false;

    friend bool operator==(const AskWindowActionSettings &, const AskWindowActionSettings &) = default;

    // Nothing when the value is not an object; otherwise each key is read on its own with its
    // default.
    static std::optional<AskWindowActionSettings> fromJson(const QJsonValue &value);
    QJsonObject toJson() const;
};

} // namespace quillmot
