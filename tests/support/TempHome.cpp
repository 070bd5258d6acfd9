/*
 * Swaps the process environment for a temporary home and puts the old values back on destruction,
 * with file helpers for tests beside it. The environment belongs to the whole process, so two of
 * these must be destroyed in reverse order of creation.
 */
#include "support/TempHome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdlib>

#include <sys/stat.h>

namespace quillmot::test {
namespace {

// Only names listed here are saved and restored, so a variable set in the constructor must be
// listed too.
const char *const variables[]
    = { "HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME", "XDG_DOCUMENTS_DIR" };

} // namespace

TempHome::TempHome()
{
    EXPECT_TRUE(m_dir.isValid());
    for (const char *name : variables) {
        const char *value = std::getenv(name);
        // Unset is kept apart from empty, so that the destructor unsets the one and sets the other
        // to "".
        m_saved[name] = value ? std::optional<QByteArray>(QByteArray(value)) : std::nullopt;
    }
    const QByteArray home = QFile::encodeName(m_dir.path());
    ::setenv("HOME", home.constData(), 1);
    ::setenv("XDG_CONFIG_HOME", (home + "/.config").constData(), 1);
    ::setenv("XDG_DATA_HOME", (home + "/.local/share").constData(), 1);
    ::setenv("XDG_CACHE_HOME", (home + "/.cache").constData(), 1);
    ::setenv("XDG_STATE_HOME", (home + "/.local/state").constData(), 1);
    ::setenv("XDG_DOCUMENTS_DIR", (home + "/Documents").constData(), 1);
    QDir().mkpath(m_dir.path() + QStringLiteral("/Documents"));
}

TempHome::~TempHome()
{
    for (const auto &[name, value] : m_saved) {
        if (value)
            ::setenv(name.constData(), value->constData(), 1);
        else
            ::unsetenv(name.constData());
    }
}

QString TempHome::file(const QString &relative) const
{
    const QString full = path() + QLatin1Char('/') + relative;
    QDir().mkpath(QFileInfo(full).absolutePath());
    return full;
}

void writeFile(const QString &path, const QByteArray &contents)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    // An ASSERT leaves only this function; the calling test runs on, marked as failed.
    ASSERT_EQ(file.write(contents), contents.size());
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    // A file that cannot be opened reads the same as an empty one.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

mode_t permissionsOf(const QString &path)
{
    struct stat info { };
    // The mask also keeps the setuid, setgid and sticky bits.
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? (info.st_mode & 07777) : mode_t(-1);
}

} // namespace quillmot::test
