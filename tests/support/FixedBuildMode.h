#pragma once

#include "core/AppRuntimeMetadata.h"

namespace quillmot::test {

// A build of the given mode ("release" or "dev"), for the folder names that follow it.
class FixedBuildMode final : public RuntimeInfoProvider {
public:
    explicit FixedBuildMode(QString mode)
        : m_mode(std::move(mode))
    {
    }
    QVariant infoValue(const QString &key) const override
    {
        return key == QLatin1String("QuillmotBuildMode") ? QVariant(m_mode) : QVariant();
    }
    std::optional<QString> bundleIdentifier() const override { return std::nullopt; }
    QString bundlePath() const override { return {}; }
    std::optional<QString> executablePath() const override { return std::nullopt; }
    QStringList arguments() const override { return {}; }
    qint64 processIdentifier() const override { return 1; }
    QString operatingSystemVersion() const override { return {}; }

private:
    QString m_mode;
};

} // namespace quillmot::test
