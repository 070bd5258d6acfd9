/*
 * Turns the outcomes of file-system calls into exceptions that name the path and the reason, so
 * the loader can run steps in sequence and stop at the first failure. Reads and writes go to the
 * core helpers, which answer with an optional failure text; removing, moving, copying and listing
 * use std::filesystem with an error code. The functions share no state. Callers choose how links
 * are treated by choosing the function, since the regular-file variants refuse them.
 */
#include "model/ConfigFileOperations.h"

#include "core/AtomicFile.h"
#include "core/Error.h"
#include "core/PrivateFolders.h"
#include "core/RegularFile.h"

#include <QFile>
#include <QStringDecoder>

#include <cxxabi.h>
#include <filesystem>
#include <limits>
#include <memory>
#include <sys/stat.h>
#include <system_error>
#include <typeinfo>

namespace quillmot::configfiles {

namespace fs = std::filesystem;

namespace {

// Goes through Qt's file name encoding, so std::filesystem gets the same bytes for a name that
// QFile and lstat use here; listDirectory decodes them the opposite way.
fs::path nativePath(const QString &path)
{
    return fs::path(QFile::encodeName(path).toStdString());
}

QString reason(const std::error_code &error)
{
    return QString::fromLocal8Bit(error.message());
}

} // namespace

void createDirectories(const QString &path)
{
    if (const std::optional<QString> failure = createPrivateFolders(path))
        throw Error(QStringLiteral("Could not create the folder '%1': %2").arg(path, *failure));
}

void writeFileAtomically(const QString &path, const QByteArray &bytes)
{
    // The qualification is needed: inside this namespace the bare name would find this function
    // instead of the core one.
    if (const auto failure = quillmot::writeFileAtomically(path, bytes))
        throw Error(QStringLiteral("Could not write '%1': %2").arg(path, *failure));
}

void writeRegularFileAtomically(const QString &path, const QByteArray &bytes)
{
    if (const auto failure = quillmot::writeFileAtomically(path, bytes, LinkHandling::refuseLinks))
        throw Error(QStringLiteral("Could not write '%1': %2").arg(path, *failure));
}

std::optional<QString> irregularEntryReason(const QString &path)
{
    struct stat entry { };
    // lstat looks at the entry itself; stat would follow a link and report on its target, so a
    // link to a regular file would pass. Any failure of the call gives no reason, not only a
    // missing entry.
    if (::lstat(QFile::encodeName(path).constData(), &entry) != 0)
        return std::nullopt;
    if (S_ISLNK(entry.st_mode))
        return QStringLiteral("it is a symbolic link; only regular files are read as helpers");
    if (!S_ISREG(entry.st_mode))
        return QStringLiteral("it is not a regular file");
    return std::nullopt;
}

QByteArray readRegularFile(const QString &path, qint64 maxBytes)
{
    // Not following a link, and not waiting for a writer: a FIFO put there opens at once and is
    // then refused for what it is.
    QByteArray bytes;
    if (const auto failure = quillmot::readRegularFile(path, bytes, maxBytes, LinkHandling::refuseLinks))
        throw Error(QStringLiteral("Could not read '%1': %2").arg(path, *failure));
    return bytes;
}

QByteArray readFile(const QString &path)
{
    // The settings file may be a link into a dotfiles folder; it is followed, but a FIFO at its
    // end is never waited on.
    QByteArray bytes;
    // The size limit is the largest qint64, so unlike helper files the content is in effect
    // unbounded.
    if (const auto failure
        = quillmot::readRegularFile(path, bytes, std::numeric_limits<qint64>::max(), LinkHandling::followLinks))
        throw Error(QStringLiteral("Could not read '%1': %2").arg(path, *failure));
    return bytes;
}

QString decodeUtf8(const QByteArray &bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8);
    QString text = decoder.decode(bytes);
    // The decoder does not stop at bad bytes but substitutes replacement characters, so the flag
    // has to be asked before the text is used; otherwise a later save could write the substitutes
    // back.
    if (decoder.hasError())
        throw Error(QStringLiteral("The file is not valid UTF-8 text."));
    return text;
}

void removeFile(const QString &path)
{
    std::error_code error;
    // remove also returns false, without an error, when nothing is at the path, so deleting a
    // missing file succeeds quietly. A link is removed itself, not its target.
    if (!fs::remove(nativePath(path), error) && error)
        throw Error(QStringLiteral("Could not delete '%1': %2").arg(path, reason(error)));
}

void moveFile(const QString &from, const QString &to)
{
    std::error_code error;
    // An existing file at the target is replaced without notice, and a move to another file system
    // fails rather than falling back to a copy.
    fs::rename(nativePath(from), nativePath(to), error);
    if (error)
        throw Error(QStringLiteral("Could not move '%1' to '%2': %3").arg(from, to, reason(error)));
}

void copyFile(const QString &from, const QString &to)
{
    std::error_code error;
    // With no option set an existing target is an error, so a copy never overwrites, unlike
    // moveFile.
    fs::copy_file(nativePath(from), nativePath(to), fs::copy_options::none, error);
    if (error)
        throw Error(QStringLiteral("Could not copy '%1' to '%2': %3").arg(from, to, reason(error)));
}

QStringList listDirectory(const QString &path)
{
    std::error_code error;
    fs::directory_iterator it(nativePath(path), error);
    QStringList names;
    // A failed open or step sets the error and ends the loop; the check below then throws, so a
    // partly read list is never returned as complete.
    for (; !error && it != fs::directory_iterator(); it.increment(error))
        names.append(QFile::decodeName(it->path().filename().c_str()));
    if (error)
        throw Error(QStringLiteral("Could not list the folder '%1': %2").arg(path, reason(error)));
    return names;
}

bool entryExists(const QString &path)
{
    std::error_code error;
    // The link's own status is used, as following it would report a dangling link as absent and
    // let a caller take a name already in use.
    return fs::exists(fs::symlink_status(nativePath(path), error));
}

QString errorTypeName(const std::exception &error)
{
    // For a polymorphic type typeid gives the type of the object thrown, not std::exception,
    // although the parameter is a reference to the base.
    const char *mangled = typeid(error).name();
    int status = 0;
    // The demangler allocates its result with malloc, hence std::free as the deleter. If it fails,
    // the mangled name is used.
    const std::unique_ptr<char, void (*)(void *)> demangled(
        abi::__cxa_demangle(mangled, nullptr, nullptr, &status), std::free);
    QString name = QString::fromLatin1(status == 0 && demangled ? demangled.get() : mangled);
    const qsizetype lastSeparator = name.lastIndexOf(QStringLiteral("::"));
    // In "quillmot::ConfigError" the last separator is at 8, so the name is taken from 10:
    // "ConfigError".
    return lastSeparator >= 0 ? name.mid(lastSeparator + 2) : name;
}

} // namespace quillmot::configfiles
