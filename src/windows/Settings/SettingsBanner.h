#pragma once

#include "openai/APIKeyValidationState.h"

#include <QString>
#include <QUuid>

namespace quillmot {

enum class SettingsBannerSeverity { warning, error };

// The banner over the top of the settings page. The token is fresh for every presentation, so
// the same texts shown again are a new banner (and restart its dismissal).
struct SettingsBannerMessage {
    QString title;
    QString detail;
    SettingsBannerSeverity severity = SettingsBannerSeverity::error;
    QUuid token;
    friend bool operator==(const SettingsBannerMessage &, const SettingsBannerMessage &) = default;
};

} // namespace quillmot
