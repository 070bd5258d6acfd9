/*
 * Holds the text of one result file between the page that edits it and the disk. Page messages
 * come in by name; an edit becomes both the current text, which display, copy and hand-off read,
 * and the pending text, which saving reads and clears only after a successful write. A change
 * restarts a delayed save, and the close path takes the editor's last text and then saves without
 * delay. Effects on the window and the application go through optional hooks, tested before each
 * call. Since a hook that closes the window may end the controller, callbacks that run later check
 * a weak token before touching members.
 */
#include "panels/ResultViewerWindow/ResultViewerController.h"

#include "core/AtomicFile.h"
#include "core/RegularFile.h"
#include "panels/ResultViewerWindow/MarkdownResultRenderer.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonObject>

namespace quillmot {
namespace {

namespace Renderer = MarkdownResultRenderer;

const QString saveFailureTitle = QStringLiteral("Could not save the result");

// An output file is shown only when it is a regular file of its own: a FIFO there must not hang
// the viewer, and a link is not read through (nor, below, written through).
QString readText(const QString &path)
{
    QByteArray bytes;
    // A truthy return means the read failed, so the caller gets an empty text, the same as for an
    // empty file.
    if (readRegularFile(path, bytes))
        return {};
    return QString::fromUtf8(bytes);
}

} // namespace

// Members are initialised in the order of their declaration, so m_filePath is set before the file
// is read through it; the parameter has been moved from by then.
ResultViewerController::ResultViewerController(
    QString filePath, QString themeMode, ResultViewerHooks hooks, Clock &clock)
    : m_filePath(std::move(filePath))
    , m_themeMode(Renderer::normalizedThemeMode(themeMode))
    , m_hooks(std::move(hooks))
    , m_clock(clock)
    , m_currentMarkdown(readText(m_filePath))
{
}

// Only drops the timer and writes nothing: pending text reaches the file only if prepareToClose()
// or saveNow() ran before.
ResultViewerController::~ResultViewerController()
{
    cancelDelayedSave();
}

QString ResultViewerController::baseName() const
{
    // Removes just the last extension: "notes.v2.md" gives "notes.v2", which also names the
    // suggested export "notes.v2.html".
    return QFileInfo(m_filePath).completeBaseName();
}

QString ResultViewerController::windowTitle() const
{
    return QStringLiteral("Quillmot Result - ") + baseName();
}

QString ResultViewerController::baseFolder() const
{
    return QFileInfo(m_filePath).absolutePath();
}

QString ResultViewerController::showResultScript() const
{
    return Renderer::showResultScript(m_currentMarkdown, baseName(), baseFolder(), m_themeMode);
}

void ResultViewerController::setThemeMode(const QString &themeMode)
{
    const QString normalized = Renderer::normalizedThemeMode(themeMode);
    // The comparison uses normalized values, so an unknown mode such as "blue" counts as "system"
    // and causes no reload when that is already set.
    if (normalized == m_themeMode)
        return;
    m_themeMode = normalized;
    if (m_hooks.reloadPage)
        m_hooks.reloadPage();
}

// A message that carries text replaces the current text before acting, so a copy or hand-off uses
// what the page shows now, even if its change message is still due. Unknown names fall through
// without effect.
void ResultViewerController::handlePageMessage(const QString &name, const QJsonValue &payload)
{
    if (name == QStringLiteral("quillmotInteraction"))
        return;
    if (name == QStringLiteral("quillmotOpenURL")) {
        if (!payload.isString())
            return;
        // Strict parsing plus the scheme test keep malformed links and schemes such as "file" or
        // "mailto" from reaching the hook.
        const QUrl url(payload.toString(), QUrl::StrictMode);
        const QString scheme = url.scheme().toLower();
        if (url.isValid() && (scheme == QStringLiteral("http") || scheme == QStringLiteral("https")) && m_hooks.openURL)
            m_hooks.openURL(url);
        return;
    }
    if (name == QStringLiteral("quillmotMarkdownChanged")) {
        if (payload.isString())
            textChanged(payload.toString());
        return;
    }
    if (name == QStringLiteral("quillmotCopyPlain")) {
        if (payload.isString())
            m_currentMarkdown = payload.toString();
        copyAsPlainText();
        return;
    }
    if (name == QStringLiteral("quillmotCopyMarkdown")) {
        if (payload.isString())
            m_currentMarkdown = payload.toString();
        copyAsMarkdown();
        return;
    }
    if (name == QStringLiteral("quillmotSaveHTML")) {
        if (payload.isObject())
            exportHTML(payload.toObject());
        return;
    }
    if (name == QStringLiteral("quillmotContinueInChatGPT")) {
        if (payload.isString())
            m_currentMarkdown = payload.toString();
        continueInChat();
        return;
    }
    if (name == QStringLiteral("quillmotContentHeight")) {
        if (payload.isDouble() && m_hooks.applyContentHeight)
            m_hooks.applyContentHeight(payload.toDouble());
        return;
    }
}

void ResultViewerController::textChanged(const QString &text)
{
    m_currentMarkdown = text;
    m_pendingMarkdown = text;
    // Cancelling first leaves one timer at most: edits at 0 ms and 500 ms lead to a single write
    // at about 1200 ms.
    cancelDelayedSave();
    std::weak_ptr<char> alive = m_alive;
    m_saveTimer = m_clock.schedule(saveDelay, [this, alive] {
        if (alive.expired())
            return;
        // The timer has already fired; clearing its id keeps saveNow() from cancelling a spent
        // one.
        m_saveTimer = 0;
        if (const std::optional<QString> failure = saveNow(); failure && m_hooks.failure) {
            m_hooks.failure(saveFailureTitle,
                m_filePath + QStringLiteral(": ") + *failure
                    + QStringLiteral(". Your edit is kept and written again with the next change or when the viewer "
                                     "closes."));
        }
    });
}

void ResultViewerController::cancelDelayedSave()
{
    if (m_saveTimer != 0) {
        m_clock.cancel(m_saveTimer);
        m_saveTimer = 0;
    }
}

void ResultViewerController::takeTextAtClose(const QString &text)
{
    // A text area hands line ends back as LF: a file with CR LF that nobody edited stays as it is.
    if (text == m_currentMarkdown
        || text == QString(m_currentMarkdown).replace(QStringLiteral("\r\n"), QStringLiteral("\n")))
        return;
    m_currentMarkdown = text;
    m_pendingMarkdown = text;
}

std::optional<QString> ResultViewerController::saveNow()
{
    cancelDelayedSave();
    // Tests whether an edit is waiting, not whether it has text: an edit that empties the document
    // is still written.
    if (!m_pendingMarkdown)
        return std::nullopt;
    const std::optional<QString> failure
        = writeFileAtomically(m_filePath, m_pendingMarkdown->toUtf8(), LinkHandling::refuseLinks);
    if (failure) {
        // The text stays pending: the next change or the close writes it again.
        if (m_hooks.log)
            m_hooks.log(QStringLiteral("Failed to save floating panel markdown: ") + *failure);
        return failure;
    }
    m_pendingMarkdown.reset();
    if (m_hooks.log)
        m_hooks.log(QStringLiteral("Floating panel markdown saved: path=") + m_filePath);
    return std::nullopt;
}

bool ResultViewerController::prepareToClose()
{
    const std::optional<QString> failure = saveNow();
    if (!failure)
        return true;
    if (m_hooks.failure) {
        m_hooks.failure(saveFailureTitle,
            m_filePath + QStringLiteral(": ") + *failure
                + QStringLiteral(". The viewer stays open so that your edit is not lost."));
    }
    return false;
}

QString ResultViewerController::copyableText() const
{
    const Renderer::DisplayParts parts = Renderer::displayParts(m_currentMarkdown);
    // Without a header the text is returned untouched rather than as the split's content part.
    return parts.metadataMarkdown ? parts.contentMarkdown : m_currentMarkdown;
}

void ResultViewerController::copyAsPlainText()
{
    const QString text = Renderer::markdownToPlainText(copyableText());
    if (m_hooks.copy)
        m_hooks.copy(text, QStringLiteral("Text copied"));
    // Closing comes last because nothing may use a member afterwards.
    if (m_hooks.closeWindow)
        m_hooks.closeWindow();
}

void ResultViewerController::copyAsMarkdown()
{
    const QString text = copyableText();
    if (m_hooks.copy)
        m_hooks.copy(text, QStringLiteral("Markdown copied"));
    if (m_hooks.closeWindow)
        m_hooks.closeWindow();
}

void ResultViewerController::exportHTML(const QJsonObject &payload)
{
    QString title = payload.value(QStringLiteral("title")).toString().trimmed();
    if (title.isEmpty())
        title = baseName();
    const QString contentHTML = payload.value(QStringLiteral("contentHTML")).toString();
    const QJsonValue theme = payload.value(QStringLiteral("themeMode"));
    // The document is built before the path is asked for, so the callback depends on no page state
    // that may change while the user chooses.
    const QString document = Renderer::exportHTMLDocument(
        title, contentHTML, theme.isString() ? theme.toString() : QStringLiteral("system"));
    if (!m_hooks.chooseExportPath)
        return;
    std::weak_ptr<char> alive = m_alive;
    m_hooks.chooseExportPath(
        baseName() + QStringLiteral(".html"), [this, alive, document](std::optional<QString> path) {
            // The choice may arrive after the viewer is gone, so the token is checked before any
            // member is used; a cancelled or empty path ends the export with the viewer still
            // open.
            if (alive.expired() || !path || path->isEmpty())
                return;
            if (const std::optional<QString> failure = writeFileAtomically(*path, document.toUtf8())) {
                if (m_hooks.log)
                    m_hooks.log(QStringLiteral("Failed to save floating panel HTML export: ") + *failure);
                if (m_hooks.failure)
                    m_hooks.failure(QStringLiteral("Could not save HTML"), *path + QStringLiteral(": ") + *failure);
                // Returning here keeps the viewer open after a failed write, so the user can try
                // again.
                return;
            }
            // Closing may end this controller: take what is needed first.
            const auto htmlSaved = m_hooks.htmlSaved;
            if (m_hooks.closeWindow)
                m_hooks.closeWindow();
            if (htmlSaved)
                htmlSaved();
        });
}

void ResultViewerController::continueInChat()
{
    // The close writes the text, so a viewer reopened after a failed hand-off shows it.
    m_pendingMarkdown = m_currentMarkdown;
    // Closing may end this controller: take what is needed first.
    const QString markdown = m_currentMarkdown;
    const QString path = m_filePath;
    const auto continueInChat = m_hooks.continueInChat;
    if (m_hooks.closeWindow)
        m_hooks.closeWindow();
    if (continueInChat)
        continueInChat(markdown, path);
}

} // namespace quillmot
