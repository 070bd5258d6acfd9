#include "platform/UserDefaults.h"

#include "core/AppRuntimeMetadata.h"
#include "core/DebugLogger.h"
#include "core/PrivateFolders.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QSettings>
#include <QStandardPaths>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace quillmot {
namespace {

// Keys hold dots; QSettings reads "/" as a group separator only, so they stay flat.
QVariant raw(const QSettings &settings, const QString &key)
{
    return settings.value(key);
}

// QSettings makes its folder with the usual 0755 and writes a new file with the usual 0644; a
// file that exists keeps its mode through every save. So the folder is made owner-only first and
// an empty file put in place before anything is written.
void prepareOwnerOnlyFile(const QString &filePath)
{
    const QString folder = QFileInfo(filePath).absolutePath();
    if (const auto failure = createPrivateFolders(folder)) {
        DebugLogger::logError(
            *failure, QStringLiteral("Preferences folder ") + folder + QStringLiteral(" not created"));
        return;
    }
    const int fd = ::open(QFile::encodeName(filePath).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0)
        ::close(fd);
    else if (errno != EEXIST)
        DebugLogger::logError(QString::fromLocal8Bit(std::strerror(errno)),
            QStringLiteral("Preferences file ") + filePath + QStringLiteral(" not created"));
}

} // namespace

UserDefaults &UserDefaults::standard()
{
    static UserDefaults defaults(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
        + QLatin1Char('/') + AppRuntimeMetadata::dataDirectoryName() + QStringLiteral("/defaults.conf"));
    return defaults;
}

UserDefaults::UserDefaults(const QString &filePath)
{
    prepareOwnerOnlyFile(filePath);
    m_settings = std::make_unique<QSettings>(filePath, QSettings::IniFormat);
}

UserDefaults::~UserDefaults() = default;

bool UserDefaults::contains(const QString &key) const
{
    return m_settings->contains(key);
}

std::optional<QString> UserDefaults::string(const QString &key) const
{
    const QVariant value = raw(*m_settings, key);
    if (!value.isValid() || value.typeId() == QMetaType::QStringList)
        return std::nullopt;
    return value.toString();
}

std::optional<bool> UserDefaults::boolean(const QString &key) const
{
    const QVariant value = raw(*m_settings, key);
    if (!value.isValid())
        return std::nullopt;
    if (value.typeId() == QMetaType::Bool)
        return value.toBool();
    const QString text = value.toString().trimmed().toLower();
    if (text == QLatin1String("true") || text == QLatin1String("1"))
        return true;
    if (text == QLatin1String("false") || text == QLatin1String("0"))
        return false;
    return std::nullopt;
}

std::optional<double> UserDefaults::number(const QString &key) const
{
    const QVariant value = raw(*m_settings, key);
    if (!value.isValid())
        return std::nullopt;
    bool ok = false;
    const double number = QLocale::c().toDouble(value.toString().trimmed(), &ok);
    return ok ? std::optional<double>(number) : std::nullopt;
}

std::optional<qint64> UserDefaults::integer(const QString &key) const
{
    const QVariant value = raw(*m_settings, key);
    if (!value.isValid())
        return std::nullopt;
    bool ok = false;
    const qint64 number = value.toString().trimmed().toLongLong(&ok);
    return ok ? std::optional<qint64>(number) : std::nullopt;
}

std::optional<QString> UserDefaults::text(const QString &key) const
{
    const QVariant value = raw(*m_settings, key);
    if (!value.isValid())
        return std::nullopt;
    if (value.typeId() == QMetaType::QStringList)
        return value.toStringList().join(QStringLiteral(", "));
    return value.toString();
}

void UserDefaults::setString(const QString &key, const QString &value)
{
    m_settings->setValue(key, value);
}
void UserDefaults::setBoolean(const QString &key, bool value)
{
    m_settings->setValue(key, value);
}
void UserDefaults::setNumber(const QString &key, double value)
{
    m_settings->setValue(key, QLocale::c().toString(value, 'g', 17));
}
void UserDefaults::setInteger(const QString &key, qint64 value)
{
    m_settings->setValue(key, QString::number(value));
}
void UserDefaults::remove(const QString &key)
{
    m_settings->remove(key);
}
void UserDefaults::sync()
{
    m_settings->sync();
}
QString UserDefaults::filePath() const
{
    return m_settings->fileName();
}

} // namespace quillmot
