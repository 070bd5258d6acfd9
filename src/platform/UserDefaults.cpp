#include "platform/UserDefaults.h"

#include "core/AppRuntimeMetadata.h"
#include "core/AtomicFile.h"
#include "core/DebugLogger.h"
#include "core/PrivateFolders.h"
#include "core/RegularFile.h"
#include "core/SetAsideFiles.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QSettings>
#include <QTemporaryDir>

#include <algorithm>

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

// Far above what window frames and one-shot flags take; a larger file is not ours.
constexpr qint64 maximumLinkedFileBytes = 1024 * 1024;

// QSettings opens the file by name and waits on a FIFO for good, writes through a link to
// wherever it leads and creates the target of a dangling one. So what stands at the name is
// looked at first: a plain file is used; a link only when what it leads to is a defaults file of
// ours exactly as a save writes it (a dotfiles folder keeps it elsewhere), since a save rewrites
// the whole file and would drop the user's comments and blank lines from it; anything else but a
// folder is moved aside, what it leads to left untouched, and the app starts on defaults. A
// folder cannot be moved aside without taking the user's things with it: it stays, and nothing is
// read from or saved in it, nor in anything that could not be moved aside. Returns why the file
// at `filePath` is not used, nothing when it is.
std::optional<QString> admitFile(const QString &filePath)
{
    const std::optional<QString> irregular = irregularEntryReason(filePath);
    if (!irregular)
        return std::nullopt;
    QString why = *irregular;
    if (QFileInfo(filePath).isSymLink()) {
        QByteArray bytes;
        const std::optional<QString> unreadable
            = readRegularFile(filePath, bytes, maximumLinkedFileBytes, LinkHandling::followLinks);
        if (!unreadable && UserDefaults::readsAsOwnDefaults(bytes))
            return std::nullopt;
        why = unreadable ? QStringLiteral("it is a link, and what it leads to cannot be read: ") + *unreadable
                         : QStringLiteral("it is a link to a file with lines that a save of this app's "
                                          "preferences would not keep");
    }
    if (const std::optional<QString> aside = setAsideIrregularEntry(filePath)) {
        SetAsideFiles::keep({ filePath, *aside, why });
        DebugLogger::log(
            QStringLiteral("Preferences file %1 was set aside as %2 (%3); the app starts on default preferences")
                .arg(filePath, *aside, why));
        return std::nullopt;
    }
    const QString reason
        = QStringLiteral("Preferences file %1 is not used (%2); the app starts on default preferences and keeps "
                         "changes to them until it quits; move it away to have them kept")
              .arg(filePath, why);
    DebugLogger::log(reason);
    // The user hears of it with the files set aside: without it the setup would ask again at
    // every launch with no word of why.
    const bool folder = QFileInfo(filePath).isDir() && !QFileInfo(filePath).isSymLink();
    SetAsideFiles::keep({ filePath, std::nullopt,
        (folder ? QStringLiteral("it is a folder") : why)
            + QStringLiteral(", so the preferences (the finished setup among them) are not kept from one launch to "
                             "the next") });
    return reason;
}

} // namespace

bool UserDefaults::readsAsOwnDefaults(const QByteArray &bytes)
{
    // A save does not edit the file: QSettings writes it anew from the keys it read. Comments,
    // blank lines, spacing, a second "[General]", a carriage return or a byte it escapes would all
    // be gone after the first one. So a file reads as ours only when QSettings reads nothing but
    // keys "Quillmot.…" from it and a save gives back the very same bytes. Anything else (a
    // commented dotfile, notes, a shell profile, another program's INI file) is the user's to keep
    // as it is. An empty file is one made and never saved to.
    if (bytes.isEmpty())
        return true;
    QTemporaryDir folder;
    if (!folder.isValid())
        return false;
    const QString path = folder.filePath(QStringLiteral("defaults.conf"));
    {
        QFile copy(path);
        if (!copy.open(QIODevice::WriteOnly) || copy.write(bytes) != bytes.size() || !copy.flush())
            return false;
    }
    {
        QSettings settings(path, QSettings::IniFormat);
        const QStringList keys = settings.allKeys();
        if (!std::all_of(keys.cbegin(), keys.cend(),
                [](const QString &key) { return key.startsWith(QLatin1String("Quillmot.")); }))
            return false;
        // A change that comes to nothing is not written at all: a key is added and saved, then
        // taken away and saved, as a real save would rewrite the file.
        QString probe = QStringLiteral("Quillmot.Probe");
        while (keys.contains(probe))
            probe += QLatin1Char('_');
        settings.setValue(probe, true);
        settings.sync();
        settings.remove(probe);
        settings.sync();
        if (settings.status() != QSettings::NoError)
            return false;
    }
    QFile saved(path);
    return saved.open(QIODevice::ReadOnly) && saved.readAll() == bytes;
}

UserDefaults &UserDefaults::standard()
{
    static UserDefaults defaults(AppRuntimeMetadata::preferencesDirectory() + QStringLiteral("/defaults.conf"));
    return defaults;
}

UserDefaults::UserDefaults(const QString &filePath)
    : m_filePath(filePath)
    , m_failure(admitFile(filePath))
{
    if (!m_failure)
        prepareOwnerOnlyFile(filePath);
    // A file the user made read-only is kept as it is, as every save of the app keeps one; QSettings
    // would replace it when run as root. Its values are read once and changes kept in memory.
    std::optional<QSettings> readOnly;
    if (!m_failure) {
        if (const auto reason = readOnlyFileReason(filePath)) {
            m_failure = QStringLiteral("Preferences file %1 is not saved to: %2; changes to the preferences are "
                                       "kept until the app quits")
                            .arg(filePath, *reason);
            DebugLogger::log(*m_failure);
            readOnly.emplace(filePath, QSettings::IniFormat);
        }
    }
    // A store without a file keeps its values in memory: QSettings never opens what stands there.
    m_settings = std::make_unique<QSettings>(m_failure ? QString() : filePath, QSettings::IniFormat);
    if (readOnly) {
        for (const QString &key : readOnly->allKeys())
            m_settings->setValue(key, readOnly->value(key));
    }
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
    if (m_failure)
        return;
    m_settings->sync();
    if (m_settings->status() == QSettings::AccessError)
        DebugLogger::log(
            QStringLiteral("Preferences not saved to %1: %2")
                .arg(m_filePath, readOnlyFileReason(m_filePath).value_or(QStringLiteral("it cannot be written"))));
}
QString UserDefaults::filePath() const
{
    return m_filePath;
}

} // namespace quillmot
