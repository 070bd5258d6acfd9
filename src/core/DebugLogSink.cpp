#include "core/DebugLogSink.h"

#include "core/PrivateFolders.h"
#include "core/RegularFile.h"
#include "core/SetAsideFiles.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTextBoundaryFinder>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quillmot {
namespace {

// Constant-initialised: the log may be used from other static initialisers.
constexpr QLatin1String logsFolderName("logs");
constexpr QLatin1String logFileName("quillmot.log");
constexpr QLatin1String previousLogFileName("quillmot.previous.log");

struct MaskRule {
    QRegularExpression pattern;
    QString replacement;
};

const std::vector<MaskRule> &maskRules()
{
    // Applied in order, each to the result of the one before; replacements are literal.
    // The key rule takes the whole run of key characters: keys such as "sk-proj-…" carry
    // hyphens and underscores, and stopping at the first one would leave most of the key readable.
    // Never destroyed: the worker thread may still be writing while statics are torn down at exit.
    static const auto *rules = new std::vector<MaskRule> {
        { QRegularExpression(QStringLiteral(R"(Bearer\s+[A-Za-z0-9_\-\.]+)")), QStringLiteral("Bearer [REDACTED]") },
        { QRegularExpression(QStringLiteral(R"(\bsk-[A-Za-z0-9_\-]+)")), QStringLiteral("sk-[REDACTED]") },
        { QRegularExpression(QStringLiteral(R"("apiKey"\s*:\s*"[^"]*")")), QStringLiteral(R"("apiKey":"[REDACTED]")") },
        { QRegularExpression(QStringLiteral(R"(api[_-]?key\s*[:=]\s*\S+)")), QStringLiteral("apiKey=[REDACTED]") },
    };
    return *rules;
}

QString replaceLiterally(const QString &text, const QRegularExpression &pattern, const QString &replacement)
{
    QString result;
    qsizetype last = 0;
    auto it = pattern.globalMatch(text);
    while (it.hasNext()) {
        const auto match = it.next();
        result += QStringView(text).mid(last, match.capturedStart() - last);
        result += replacement;
        last = match.capturedEnd();
    }
    if (last == 0)
        return text;
    result += QStringView(text).mid(last);
    return result;
}

bool isRegularFile(const QString &path)
{
    struct stat entry { };
    return ::lstat(QFile::encodeName(path).constData(), &entry) == 0 && S_ISREG(entry.st_mode);
}

// Cuts to `limit` user-perceived characters (grapheme clusters), or returns the text whole.
QString cutToGraphemes(const QString &text, int limit)
{
    if (text.size() <= limit)
        return text; // never more clusters than code units
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int clusters = 0;
    qsizetype position = 0;
    while (clusters < limit) {
        const qsizetype next = finder.toNextBoundary();
        if (next < 0)
            return text;
        position = next;
        ++clusters;
    }
    if (position >= text.size())
        return text;
    return text.left(position) + QChar(0x2026);
}

} // namespace

DebugLogSink::DebugLogSink(Now now)
    : m_now(now ? std::move(now) : Now([] { return QDateTime::currentDateTimeUtc(); }))
{
}

QString DebugLogSink::timestamp() const
{
    return m_now().toUTC().toString(Qt::ISODateWithMs);
}

QString DebugLogSink::sanitize(const QString &message)
{
    QString text = message;
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QStringLiteral("\n"), QStringLiteral(" | "));
    return cutToGraphemes(maskCredentials(text), maximumMessageLength);
}

QString DebugLogSink::maskCredentials(const QString &text)
{
    QString masked = text;
    for (const MaskRule &rule : maskRules())
        masked = replaceLiterally(masked, rule.pattern, rule.replacement);
    return masked;
}

QString DebugLogSink::logsFolder(const QString &logDirectory)
{
    return QDir::cleanPath(QDir(logDirectory).absolutePath()) + QLatin1Char('/') + logsFolderName;
}

void DebugLogSink::configure(const QString &logDirectory)
{
    const QString root = QDir::cleanPath(QDir(logDirectory).absolutePath());
    if (!m_configuredRoot.isEmpty() && m_configuredRoot == root && !m_logFilePath.isEmpty())
        return;

    const QString logsFolder = DebugLogSink::logsFolder(root);
    const QString logFile = logsFolder + QLatin1Char('/') + logFileName;
    const QString previousLogFile = logsFolder + QLatin1Char('/') + previousLogFileName;

    if (createPrivateFolders(logsFolder)) {
        m_logFilePath.clear();
        m_configuredRoot.clear();
        return;
    }
    rotate(logFile, previousLogFile);
    m_logFilePath = logFile;
    m_configuredRoot = root;
    appendRaw(QStringLiteral("\n=== Session ") + timestamp() + QStringLiteral(" ===\n"));
    appendRaw(QLatin1Char('[') + timestamp() + QStringLiteral("] Log file: ") + logFile + QLatin1Char('\n'));
    while (!m_pending.empty()) {
        appendRaw(m_pending.front());
        m_pending.pop_front();
    }
}

void DebugLogSink::log(const QString &message)
{
    const QString line = QLatin1Char('[') + timestamp() + QStringLiteral("] ") + sanitize(message) + QLatin1Char('\n');
    if (!m_logFilePath.isEmpty()) {
        appendRaw(line);
        return;
    }
    m_pending.push_back(line);
    while (m_pending.size() > static_cast<size_t>(maximumPendingLines))
        m_pending.pop_front();
}

void DebugLogSink::rotate(const QString &logFile, const QString &previousLogFile)
{
    // Only plain files are rotated: a link at either name would have a file of the user's
    // renamed or deleted, and a FIFO would stop the writer. Such an entry is moved aside first,
    // and the user hears of it as of any other file of theirs set aside.
    SetAsideFiles::setAside(logFile);
    SetAsideFiles::setAside(previousLogFile);
    if (!isRegularFile(logFile))
        return;
    if (isRegularFile(previousLogFile))
        QFile::remove(previousLogFile);
    QFile::rename(logFile, previousLogFile);
}

int DebugLogSink::openLogFile()
{
    // Owner-only from its creation: the log holds helper names, paths and server replies. Never
    // through a link (a dangling one would have the log created wherever it points), and never
    // waiting on a FIFO: what stands there is moved aside once, and the log starts afresh.
    QString failure;
    int fd = openRegularFile(m_logFilePath, O_WRONLY | O_CREAT | O_APPEND, 0600, failure);
    if (fd < 0 && SetAsideFiles::setAside(m_logFilePath))
        fd = openRegularFile(m_logFilePath, O_WRONLY | O_CREAT | O_APPEND, 0600, failure);
    return fd;
}

void DebugLogSink::appendRaw(const QString &text)
{
    if (m_logFilePath.isEmpty())
        return;
    const QByteArray bytes = text.toUtf8();
    // Append only: a file that cannot be opened loses this line, never its earlier content.
    int fd = openLogFile();
    if (fd < 0)
        return;
    struct stat info { };
    if (::fstat(fd, &info) == 0 && info.st_size > 0 && info.st_size + bytes.size() > m_rotationBytes) {
        // An app left running for weeks keeps the newest part: the full file becomes the
        // previous one and the log starts afresh.
        ::close(fd);
        rotate(m_logFilePath, QFileInfo(m_logFilePath).absolutePath() + QLatin1Char('/') + previousLogFileName);
        fd = openLogFile();
        if (fd < 0)
            return;
    }
    qsizetype written = 0;
    while (written < bytes.size()) {
        const ssize_t step = ::write(fd, bytes.constData() + written, size_t(bytes.size() - written));
        if (step < 0 && errno == EINTR)
            continue;
        if (step <= 0)
            break;
        written += step;
    }
    ::close(fd);
}

} // namespace quillmot
