#pragma once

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

// The state of the last API key test.
struct APIKeyValidationState {
    enum class Kind { rejected, idle, checking, verified };
    Kind kind = Kind::idle;
    QString message; // why it was rejected; empty otherwise

    static APIKeyValidationState idle() { return {}; }
    static APIKeyValidationState checking() { return { Kind::checking, {} }; }
    static APIKeyValidationState verified() { return { Kind::verified, {} }; }
    static APIKeyValidationState rejected(QString message) { return { Kind::rejected, std::move(message) }; }

    friend bool operator==(const APIKeyValidationState &, const APIKeyValidationState &) = default;
};

} // namespace quillmot
