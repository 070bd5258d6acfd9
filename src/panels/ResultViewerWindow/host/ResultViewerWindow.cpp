#include "panels/ResultViewerWindow/host/ResultViewerWindow.h"

#include "panels/ResultViewerWindow/ResultViewerGeometry.h"
#include "panels/ResultViewerWindow/ResultViewerProtocol.h"
#include "panels/ResultViewerWindow/host/ResultViewerHost.h"

#include <QCloseEvent>
#include <QCursor>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QGuiApplication>
#include <QJsonObject>
#include <QKeyEvent>
#include <QMenu>
#include <QScreen>
#include <QStandardPaths>
#include <QTemporaryFile>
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

// setHtml carries the page in a data URL, which the engine limits to 2 MB (after Base64);
// larger pages (inlined images) load from a temporary file instead.
constexpr qsizetype largestInlinePageBytes = 1400 * 1024;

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

    void expectDocument(const QUrl &url) { m_expectedDocument = url; }

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame) override
    {
        if (type == NavigationTypeLinkClicked) {
            const QString scheme = url.scheme().toLower();
            if (scheme == QStringLiteral("http") || scheme == QStringLiteral("https"))
                m_openLink(url);
            return false;
        }
        // Our own document (inline, or from its temporary file); nothing else replaces it.
        return isMainFrame && (url.scheme() == QStringLiteral("data") || url == m_expectedDocument);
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
    QUrl m_expectedDocument;
};

ResultViewerWindow::ResultViewerWindow(const Options &options, ResultViewerHost &host)
    : QWidget(nullptr,
        Qt::Tool | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
    , m_id(options.id)
    , m_host(host)
{
    m_openedAt.start();
    ResultViewerHooks hooks;
    hooks.reloadPage = [this] { reloadPage(); };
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

    setAttribute(Qt::WA_DeleteOnClose, false);
    setWindowTitle(m_controller->windowTitle());
    setWindowFilePath(options.filePath);

    m_page = new ResultViewerPage(
        host.profile(), this,
        [this](const QUrl &url) { m_controller->handlePageMessage(QStringLiteral("quillmotOpenURL"), url.toString()); },
        [this](const QString &message) { m_host.log(message); });
    m_page->scripts().insert(bridgeScript());
    auto *channel = new QWebChannel(m_page);
    channel->registerObject(QStringLiteral("viewer"),
        new ResultViewerBridge(
            [this](const QString &name, const QJsonValue &payload) { m_controller->handlePageMessage(name, payload); },
            channel));
    m_page->setWebChannel(channel);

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
    m_storeWidthTimer.setSingleShot(true);
    m_storeWidthTimer.setInterval(300);
    connect(&m_storeWidthTimer, &QTimer::timeout, this, [this] { m_host.storeWidth(frameGeometry().width()); });

    applyAppearanceColor();
    reloadPage();
}

ResultViewerWindow::~ResultViewerWindow()
{
    qApp->removeEventFilter(this);
    // The page before the view, while the profile still exists.
    m_view->setPage(nullptr);
    delete m_page;
}

void ResultViewerWindow::present()
{
    show();
    raise();
    activateWindow();
    m_view->setFocus();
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

void ResultViewerWindow::reloadPage()
{
    applyAppearanceColor();
    const QString html = m_controller->pageHTML();
    const QByteArray bytes = html.toUtf8();
    const QUrl base = QUrl::fromLocalFile(m_controller->baseFolder() + QLatin1Char('/'));
    if (bytes.size() <= largestInlinePageBytes) {
        m_largePageFile.reset();
        m_page->setHtml(html, base);
        return;
    }
    // A large page goes through a file; a base element keeps its references relative to the
    // result's folder.
    auto file = std::make_unique<QTemporaryFile>(QDir::tempPath() + QStringLiteral("/quillmot-result-XXXXXX.html"));
    const QByteArray baseElement = "<base href=\"" + base.toEncoded().replace('"', "%22") + "\">\n";
    QByteArray document = bytes;
    const qsizetype headEnd = document.indexOf("<head>\n");
    document.insert(headEnd < 0 ? 0 : headEnd + 7, baseElement);
    if (!file->open() || file->write(document) != document.size() || !file->flush()) {
        m_host.log(QStringLiteral("Result viewer could not write its page file: ") + file->errorString());
        m_host.send(Protocol::event::failure,
            QJsonObject { { QStringLiteral("title"), QStringLiteral("Could not show the result") },
                { QStringLiteral("detail"),
                    QStringLiteral("The page could not be written to ") + file->fileName() + QStringLiteral(": ")
                        + file->errorString() } });
        return;
    }
    const QUrl url = QUrl::fromLocalFile(file->fileName());
    m_largePageFile = std::move(file);
    m_page->expectDocument(url);
    m_page->load(url);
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
        const qint64 elapsed = m_openedAt.elapsed();
        m_host.log(QStringLiteral("perf: result viewer first page height durationMs=%1").arg(elapsed));
        m_host.send(Protocol::event::shown,
            QJsonObject { { QStringLiteral("id"), m_id }, { QStringLiteral("elapsedMs"), elapsed } });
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
