// The result viewers: made on first use, fed the answers that open in a window, and handing a
// result over to the chat service.
#include "app/AppDelegate.h"

#include "core/DebugLogger.h"
#include "panels/ResultViewerWindow/FloatingPanelManager.h"
#include "panels/ResultViewerWindow/MarkdownResultRenderer.h"

#include <QUrl>

namespace quillmot {

FloatingPanelManager &AppDelegate::floatingPanelManager()
{
    if (!panels.floatingPanelManager) {
        std::weak_ptr<char> alive = m_alive;
        panels.floatingPanelManager = std::make_shared<FloatingPanelManager>(
            [this, alive](const QString &detail) {
                if (alive.lock())
                    setSuccessStatus(QStringLiteral("Copied"), detail, std::nullopt, true);
            },
            [this, alive] {
                return alive.lock() ? shell.config.appearancePreference : AppAppearancePreference::system;
            },
            [this, alive](const QString &markdown, std::function<void(bool)> done) {
                done(alive.lock() && continueOutputInChat(markdown));
            },
            [this, alive](const QString &title, const QString &detail) {
                if (alive.lock())
                    setErrorStatus(title, detail, StatusPanelTerminalAction::dismiss(), false);
            });
    }
    return *panels.floatingPanelManager;
}

void AppDelegate::showResultFile(const QString &filePath)
{
    if (m_services.showResultFile) {
        m_services.showResultFile(filePath);
        return;
    }
    floatingPanelManager().showResultFile(QUrl::fromLocalFile(filePath));
}

void AppDelegate::prepareResultViewer(const Helper &helper)
{
    // Where results are shown some other way (tests), there is nothing to start.
    if (helper.outputMode != Helper::OutputMode::popupWindow || m_services.showResultFile)
        return;
    DebugLogger::log(QStringLiteral("result viewer: preparing for helper=") + helper.name);
    floatingPanelManager().prepare();
}

bool AppDelegate::continueOutputInChat(const QString &markdown)
{
    std::optional<QUrl> link
        = MarkdownResultRenderer::chatGPTContinuationURL(MarkdownResultRenderer::chatGPTContinuationPrompt(markdown));
    if (!link)
        link = MarkdownResultRenderer::chatGPTContinuationCompactURL(markdown);
    if (!link) {
        DebugLogger::log(QStringLiteral("chat hand-off: the result is too long for a link"));
        return false;
    }
    const bool opened = m_services.openURL && m_services.openURL(*link);
    DebugLogger::log(
        QStringLiteral("chat hand-off: opened=") + (opened ? QStringLiteral("true") : QStringLiteral("false")));
    return opened;
}

bool AppDelegate::isResultViewerProcess(qint64 processIdentifier) const
{
    return panels.floatingPanelManager
        && panels.floatingPanelManager->viewerProcessIdentifiers().contains(processIdentifier);
}

} // namespace quillmot
