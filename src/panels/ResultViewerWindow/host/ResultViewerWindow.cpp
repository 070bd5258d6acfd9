#include "panels/ResultViewerWindow/host/ResultViewerWindow.h"

#include "panels/ResultViewerWindow/ResultPageAccess.h"
#include "panels/ResultViewerWindow/ResultViewerGeometry.h"
#include "panels/ResultViewerWindow/ResultViewerProtocol.h"
#include "panels/ResultViewerWindow/host/ResultViewerHost.h"

#include <QCloseEvent>
#include <QCursor>
#include <QDateTime>
#include <QFile>
#include <QFileDialog>
#include <QGuiApplication>
#include <QJsonObject>
#include <QKeyEvent>
#include <QMenu>
#include <QPointer>
#include <QScreen>
#include <QStandardPaths>
#include <QTimer>
#include <QVBoxLayout>
#include <QWebChannel>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineView>

#include <cstdio>

namespace quillmot {

namespace Geometry = ResultViewerGeometry;
namespace Protocol = ResultViewerProtocol;

namespace {

const QColor darkBackground = QColor::fromRgbF(0.118f, 0.118f, 0.118f);

QString readResource(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// The web channel's client and our message handlers, in every page of the viewer before its
// own script runs.
QWebEngineScript bridgeScript()
{
    static const QString source = readResource(QStringLiteral(":/qtwebchannel/qwebchannel.js")) + QLatin1Char('\n')
        + readResource(QStringLiteral(":/result-page/bridge.js"));
    QWebEngineScript script;
    script.setName(QStringLiteral("quillmot-result-bridge"));
    script.setSourceCode(source);
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setWorldId(QWebEngineScript::MainWorld);
    script.setRunsOnSubFrames(false);
    return script;
}

QScreen *currentScreen()
{
    if (QScreen *screen = QGuiApplication::screenAt(QCursor::pos()))
        return screen;
    return QGuiApplication::primaryScreen();
}

} // namespace

// The page of one viewer: links never navigate it (web links open in the browser), and it
// loads nothing but its own document.
class ResultViewerPage final : public QWebEnginePage {
public:
    ResultViewerPage(QWebEngineProfile *profile, QObject *parent, std::function<void(const QUrl &)> openLink,
        std::function<void(const QString &)> log)
        : QWebEnginePage(profile, parent)
        , m_openLink(std::move(openLink))
        , m_log(std::move(log))
    {
    }

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame) override
    {
        if (type == NavigationTypeLinkClicked) {
            const QString scheme = url.scheme().toLower();
            if (scheme == QStringLiteral("http") || scheme == QStringLiteral("https"))
                m_openLink(url);
            return false;
        }
        // Our own page; nothing else replaces it.
        return isMainFrame && url == ResultPageAccess::pageURL();
    }

    QWebEnginePage *createWindow(WebWindowType) override { return nullptr; }

    void javaScriptConsoleMessage(
        JavaScriptConsoleMessageLevel level, const QString &message, int line, const QString &) override
    {
        if (level == ErrorMessageLevel)
            m_log(QStringLiteral("Result page script error at line %1: %2").arg(line).arg(message));
    }

private:
    std::function<void(const QUrl &)> m_openLink;
    std::function<void(const QString &)> m_log;
};

ResultViewerWindow::ResultViewerWindow(ResultViewerHost &host)
    : QWidget(nullptr,
        Qt::Tool | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
    , m_host(host)
{
    setAttribute(Qt::WA_DeleteOnClose, false);

    m_page = new ResultViewerPage(
        host.profile(), this,
        [this](const QUrl &url) {
            if (m_controller)
                m_controller->handlePageMessage(QStringLiteral("quillmotOpenURL"), url.toString());
        },
        [this](const QString &message) { m_host.log(message); });
    m_page->scripts().insert(bridgeScript());
    auto *channel = new QWebChannel(m_page);
    channel->registerObject(QStringLiteral("viewer"),
        new ResultViewerBridge(
            [this](const QString &name, const QJsonValue &payload) {
                if (m_controller)
                    m_controller->handlePageMessage(name, payload);
            },
            channel));
    m_page->setWebChannel(channel);
    connect(m_page, &QWebEnginePage::loadFinished, this, &ResultViewerWindow::pageLoaded);

    m_view = new QWebEngineView(this);
    m_view->setPage(m_page);
    m_view->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_view, &QWidget::customContextMenuRequested, this, [this](const QPoint &position) {
        // Editing only: the page has no history to go back in and nothing to reload.
        QMenu menu(this);
        for (const QWebEnginePage::WebAction action : { QWebEnginePage::Undo, QWebEnginePage::Redo, QWebEnginePage::Cut,
                 QWebEnginePage::Copy, QWebEnginePage::Paste, QWebEnginePage::SelectAll }) {
            if (action == QWebEnginePage::Cut)
                menu.addSeparator();
            menu.addAction(m_page->action(action));
        }
        menu.exec(m_view->mapToGlobal(position));
    });
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view);

    m_storeWidthTimer.setSingleShot(true);
    m_storeWidthTimer.setInterval(300);
    connect(&m_storeWidthTimer, &QTimer::timeout, this, [this] { m_host.storeWidth(frameGeometry().width()); });

    // The same page for every viewer, served from memory; the result comes later.
    m_page->load(ResultPageAccess::pageURL());
}

ResultViewerWindow::~ResultViewerWindow()
{
    qApp->removeEventFilter(this);
    // The controller's hooks call into this window.
    m_controller.reset();
    // The page before the view, while the profile still exists.
    m_view->setPage(nullptr);
    delete m_page;
}

void ResultViewerWindow::open(const Options &options)
{
    m_openedAt.start();
    m_id = options.id;
    m_requestedAtMs = options.requestedAtMs;
    markStep("open");
    ResultViewerHooks hooks;
    hooks.reloadPage = [this] { showResult(); };
    hooks.closeWindow = [this] { close(); };
    hooks.applyContentHeight = [this](double height) { applyContentHeight(height); };
    hooks.chooseExportPath = [this](const QString &name, std::function<void(std::optional<QString>)> done) {
        chooseExportPath(name, std::move(done));
    };
    hooks.copy = [this](const QString &text, const QString &confirmation) {
        m_host.send(Protocol::event::copy,
            QJsonObject { { QStringLiteral("id"), m_id }, { QStringLiteral("text"), text },
                { QStringLiteral("confirmation"), confirmation } });
    };
    hooks.htmlSaved = [&host = m_host, id = m_id] {
        host.send(Protocol::event::htmlSaved, QJsonObject { { QStringLiteral("id"), id } });
    };
    hooks.continueInChat = [&host = m_host, id = m_id](const QString &markdown, const QString &path) {
        host.send(Protocol::event::continueInChat,
            QJsonObject { { QStringLiteral("id"), id }, { QStringLiteral("markdown"), markdown },
                { QStringLiteral("path"), path } });
    };
    hooks.openURL = [this](const QUrl &url) {
        m_host.send(
            Protocol::event::openURL, QJsonObject { { QStringLiteral("url"), url.toString(QUrl::FullyEncoded) } });
    };
    hooks.failure = [this](const QString &title, const QString &detail) {
        m_host.send(Protocol::event::failure,
            QJsonObject { { QStringLiteral("title"), title }, { QStringLiteral("detail"), detail } });
    };
    hooks.log = [this](const QString &message) { m_host.log(message); };
    m_controller = std::make_unique<ResultViewerController>(options.filePath, options.themeMode, std::move(hooks));
    markStep("fileRead");

    setWindowTitle(m_controller->windowTitle());
    setWindowFilePath(options.filePath);

    // Escape closes the viewer before the page sees it, also while a dialog of the page is open.
    qApp->installEventFilter(this);

    const QScreen *screen = currentScreen();
    const std::optional<QRect> visible
        = screen ? std::optional<QRect>(screen->availableGeometry()) : std::optional<QRect>();
    setMinimumSize(Geometry::minimumSize);
    setMaximumSize(Geometry::maximumSize(visible));
    if (visible) {
        const QRect frame = Geometry::defaultFrame(*visible, m_host.storedWidth());
        m_requestedSize = frame.size();
        setGeometry(frame);
    } else {
        m_requestedSize = QSize(Geometry::defaultWidth, Geometry::defaultHeight);
        resize(m_requestedSize);
    }

    showResult();
    show();
    raise();
    activateWindow();
    m_view->setFocus();
    markStep("windowShown");
}

void ResultViewerWindow::markStep(const char *name)
{
    // Each step's time since the application asked for the viewer (since the window took the
    // request when that time is unknown).
    const qint64 at
        = m_requestedAtMs > 0 ? QDateTime::currentMSecsSinceEpoch() - m_requestedAtMs : m_openedAt.elapsed();
    if (!m_steps.isEmpty())
        m_steps += QLatin1Char(' ');
    m_steps += QLatin1String(name) + QLatin1Char('=') + QString::number(at);
}

void ResultViewerWindow::pageLoaded(bool ok)
{
    if (!ok) {
        m_pageFailed = true;
        m_host.log(QStringLiteral("Result viewer page did not load"));
        // A viewer waiting for this page says so; a window no viewer took yet waits to say it.
        if (m_resultWaitsForPage)
            showResult();
        return;
    }
    m_pageLoaded = true;
    if (!m_controller)
        return;
    markStep("pageLoaded");
    if (m_resultWaitsForPage) {
        m_resultWaitsForPage = false;
        showResult();
    }
}

void ResultViewerWindow::applyAppearanceColor()
{
    const QString theme = m_controller->themeMode();
    const bool dark
        = theme == QStringLiteral("dark") || (theme == QStringLiteral("system") && m_host.systemPrefersDark());
    const QColor color = dark ? darkBackground : QColor(Qt::white);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, color);
    setPalette(palette);
    setAutoFillBackground(true);
    m_page->setBackgroundColor(color);
}

void ResultViewerWindow::showResult()
{
    applyAppearanceColor();
    if (m_pageFailed) {
        m_resultWaitsForPage = false;
        m_host.send(Protocol::event::failure,
            QJsonObject { { QStringLiteral("title"), QStringLiteral("Could not show the result") },
                { QStringLiteral("detail"),
                    QStringLiteral("The viewer's page did not load, so ") + m_controller->filePath()
                        + QStringLiteral(" cannot be shown.") } });
        // An empty window would only be in the way.
        QTimer::singleShot(0, this, [this] { close(); });
        return;
    }
    if (!m_pageLoaded) {
        m_resultWaitsForPage = true;
        return;
    }
    // The result travels as a script call, not inside the page's markup: no text of the answer
    // is ever parsed as HTML, and a page with large images needs no file.
    m_page->runJavaScript(m_controller->showResultScript(), QWebEngineScript::MainWorld);
    markStep("resultSent");
}

void ResultViewerWindow::setThemeMode(const QString &themeMode)
{
    m_controller->setThemeMode(themeMode);
}

QSize ResultViewerWindow::decorationSize() const
{
    const QSize difference = frameGeometry().size() - geometry().size();
    return QSize(std::max(difference.width(), 0), std::max(difference.height(), 0));
}

void ResultViewerWindow::applyContentHeight(double contentHeight)
{
    if (!m_reportedShown) {
        m_reportedShown = true;
        markStep("firstHeight");
        m_host.log(QStringLiteral("perf: result viewer steps id=%1 (ms since asked): %2").arg(m_id).arg(m_steps));
        m_host.send(Protocol::event::shown,
            QJsonObject { { QStringLiteral("id"), m_id }, { QStringLiteral("elapsedMs"), m_openedAt.elapsed() } });
        emit shown(m_id);
    }
    if (m_userResized)
        return;
    QScreen *screen = this->screen();
    if (!screen)
        screen = currentScreen();
    if (!screen)
        return;
    const QSize decorations = decorationSize();
    Geometry::ContentFit fit;
    fit.contentHeight = contentHeight;
    fit.visibleArea = screen->availableGeometry();
    fit.storedWidth = m_host.storedWidth();
    fit.titleBarHeight = decorations.height();
    fit.currentFrameSize = frameGeometry().size();
    fit.sizeAppliedBefore = m_didApplyContentHeight;
    const std::optional<QRect> frame = Geometry::contentFittedFrame(fit);
    if (!frame)
        return;
    // The sizes are the frame's, decorations included; Qt sizes the window's inside.
    setMinimumSize(Geometry::minimumSize - decorations);
    setMaximumSize(Geometry::maximumSize(fit.visibleArea) - decorations);
    m_requestedSize = frame->size() - decorations;
    resize(m_requestedSize);
    move(frame->topLeft());
    m_didApplyContentHeight = true;
}

void ResultViewerWindow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (!isVisible() || size() == m_requestedSize)
        return;
    // Not a size we asked for: the user resized the window. From now on it keeps its size,
    // and its width becomes the next viewer's.
    m_userResized = true;
    m_requestedSize = QSize();
    // X11 does not say when the user lets go of the edge; the width counts once resizing paused.
    m_storeWidthTimer.start();
}

void ResultViewerWindow::chooseExportPath(
    const QString &suggestedFileName, std::function<void(std::optional<QString>)> done)
{
    if (m_host.exportPath()) {
        done(*m_host.exportPath());
        return;
    }
    auto *dialog = new QFileDialog(this);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setNameFilter(QStringLiteral("HTML (*.html)"));
    dialog->setDefaultSuffix(QStringLiteral("html"));
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setDirectory(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
    dialog->selectFile(suggestedFileName);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    auto shared = std::make_shared<std::function<void(std::optional<QString>)>>(std::move(done));
    connect(dialog, &QFileDialog::fileSelected, this, [shared](const QString &path) { (*shared)(path); });
    dialog->open();
}

void ResultViewerWindow::evaluate(int requestID, const QString &script)
{
    m_page->runJavaScript(script, QWebEngineScript::MainWorld, [host = &m_host, requestID](const QVariant &result) {
        host->send(Protocol::event::evaluated,
            QJsonObject { { QStringLiteral("requestId"), requestID },
                { QStringLiteral("result"), QJsonValue::fromVariant(result) } });
    });
}

bool ResultViewerWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride)
        return false;
    const auto *key = static_cast<QKeyEvent *>(event);
    if (key->key() != Qt::Key_Escape || key->modifiers() != Qt::NoModifier)
        return false;
    auto *widget = qobject_cast<QWidget *>(watched);
    if (!widget || widget->window() != this)
        return false;
    if (event->type() == QEvent::KeyPress)
        close();
    event->accept();
    return true;
}

void ResultViewerWindow::readEditorThenClose()
{
    // Keys reach the page and its change messages come back on separate channels, so a close
    // right after typing could write the text without its last keys. The page's own editor
    // holds them all by the time it answers this.
    if (m_readingEditor)
        return;
    m_readingEditor = true;
    const int read = ++m_editorReads;
    QPointer<ResultViewerWindow> self(this);
    auto finish = [self, read](const QVariant &text) {
        if (!self || !self->m_readingEditor || self->m_editorReads != read)
            return;
        self->m_readingEditor = false;
        if (text.typeId() == QMetaType::QString && self->m_controller)
            self->m_controller->takeTextAtClose(text.toString());
        self->m_editorRead = true;
        self->close();
    };
    m_page->runJavaScript(
        QStringLiteral("document.getElementById('editor').value"), QWebEngineScript::MainWorld, finish);
    // A page that no longer answers must not keep the window open.
    QTimer::singleShot(1000, this, [finish] { finish(QVariant()); });
}

void ResultViewerWindow::closeForShutdown()
{
    m_forceClose = true;
    close();
}

void ResultViewerWindow::closeEvent(QCloseEvent *event)
{
    if (m_closing) {
        event->accept();
        return;
    }
    if (!m_controller) {
        // A window no viewer took yet.
        event->accept();
        return;
    }
    if (!m_forceClose && m_pageLoaded && !m_pageFailed && !m_editorRead) {
        event->ignore();
        readEditorThenClose();
        return;
    }
    m_editorRead = false;
    if (!m_controller->prepareToClose()) {
        if (!m_forceClose) {
            event->ignore();
            return;
        }
        std::fprintf(stderr, "quillmot-result-viewer: closing without saving the edit of %s\n",
            qPrintable(m_controller->filePath()));
    }
    m_closing = true;
    event->accept();
    emit closed(m_id);
}

} // namespace quillmot
