#pragma once

#include "core/AppRuntimeMetadata.h"

#include <QVariantMap>

namespace quillmot::test {

// A build of the given mode ("release" or "dev"), for the folder names that follow it, with any
// other build values a test needs (the commit, the branch); the rest is unset.
class FixedBuildMode final : public RuntimeInfoProvider {
public:
    explicit FixedBuildMode(QString mode, QVariantMap values = {})
        : m_mode(std::move(mode))
        , m_values(std::move(values))
    {
    }
    QVariant infoValue(const QString &key) const override
    {
        return key == QLatin1String("QuillmotBuildMode") ? QVariant(m_mode) : m_values.value(key);
    }
    std::optional<QString> bundleIdentifier() const override { return std::nullopt; }
    QString bundlePath() const override { return {}; }
    std::optional<QString> executablePath() const override { return std::nullopt; }
    QStringList arguments() const override { return {}; }
    qint64 processIdentifier() const override { return 1; }
    QString operatingSystemVersion() const override { return {}; }

private:
    QString m_mode;
    QVariantMap m_values;
};

} // namespace quillmot::test
