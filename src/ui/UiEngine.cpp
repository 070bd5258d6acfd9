#include "ui/UiEngine.h"

#include "core/DebugLogger.h"
#include "core/ProcessMemory.h"
#include "platform/SymbolImages.h"
#include "ui/AccessibleEnabledState.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFontDatabase>
#include <QHash>
#include <QList>
#include <QMutex>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickImageProvider>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QThread>
#include <QTimer>
#include <QUrlQuery>

#include <mutex>

// Generated with the kit's QML module: registers its C++ types.
void qml_register_types_Quillmot_Ui();

namespace quillmot::UiEngine {
namespace {

// Lucide draws on a 24-unit grid with 2-unit strokes; heavier type gets heavier lines.
double strokeWidth(const QString &weight)
{
    if (weight == QLatin1String("bold"))
        return 2.75;
    if (weight == QLatin1String("semibold"))
        return 2.4;
    return 2.0;
}

class SymbolImageProvider final : public QQuickImageProvider {
public:
    SymbolImageProvider()
        : QQuickImageProvider(QQuickImageProvider::Image)
    {
    }

    QImage requestImage(const QString &id, QSize *size, const QSize &requestedSize) override
    {
        const qsizetype question = id.indexOf(QLatin1Char('?'));
        const QString name = question < 0 ? id : id.left(question);
        const QUrlQuery query(question < 0 ? QString() : id.mid(question + 1));
        const QColor color(query.queryItemValue(QStringLiteral("color")));
        const QSize pixels = requestedSize.isValid() && !requestedSize.isEmpty() ? requestedSize : QSize(24, 24);
        const QColor ink = color.isValid() ? color : QColor(Qt::black);
        const qreal stroke = strokeWidth(query.queryItemValue(QStringLiteral("weight")));
        QImage image = SymbolImages::render(name, pixels, ink, stroke);
        // A helper may name a symbol we cannot draw (typed by hand, or from a newer version):
        // its slot shows the helpers' default symbol rather than staying empty.
        if (image.isNull())
            image = SymbolImages::render(SymbolImages::fallbackSymbolName, pixels, ink, stroke);
        if (image.isNull()) {
            image = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
        }
        if (size)
            *size = image.size();
        return image;
    }
};

// Components loading or loaded ahead of a first show, by file.
QHash<QUrl, QPointer<QQmlComponent>> &preparedComponents()
{
    static QHash<QUrl, QPointer<QQmlComponent>> components;
    return components;
}

// Reading the installed fonts is the one slow step of the first text a view lays out; the font
// database guards itself, so a thread can do it while the main thread goes on.
void fillFontDatabaseInTheBackground()
{
    static bool started = false;
    if (started)
        return;
    started = true;
    QThread *thread = QThread::create([] {
        QElapsedTimer timer;
        timer.start();
        const int families = int(QFontDatabase::families().size());
        DebugLogger::log(QStringLiteral("perf: ui fonts read families=%1 durationMs=%2")
                             .arg(families)
                             .arg(QString::asprintf("%.1f", double(timer.nsecsElapsed()) / 1e6)));
    });
    QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread->start(QThread::LowPriority);
}

QMutex &pictureMutex()
{
    static QMutex mutex;
    return mutex;
}

QHash<QString, QImage> &pictures()
{
    static QHash<QString, QImage> published;
    return published;
}

const QString pictureHost = QStringLiteral("quillmot-pictures");

class PictureImageProvider final : public QQuickImageProvider {
public:
    PictureImageProvider()
        : QQuickImageProvider(QQuickImageProvider::Image)
    {
    }

    QImage requestImage(const QString &id, QSize *size, const QSize &) override
    {
        QImage image;
        {
            const QMutexLocker lock(&pictureMutex());
            image = pictures().value(id);
        }
        if (size)
            *size = image.size();
        return image;
    }
};

} // namespace

QUrl publishPicture(const QImage &image)
{
    static quint64 next = 0;
    const QMutexLocker lock(&pictureMutex());
    const QString id = QString::number(++next);
    pictures().insert(id, image);
    return QUrl(QStringLiteral("image://") + pictureHost + QLatin1Char('/') + id);
}

void withdrawPicture(const QUrl &url)
{
    if (url.scheme() != QLatin1String("image") || url.host() != pictureHost)
        return;
    const QMutexLocker lock(&pictureMutex());
    pictures().remove(url.path().mid(1));
}

QQmlEngine *engine()
{
    static QQmlEngine *shared = nullptr;
    if (!shared) {
        registerTypes(&qml_register_types_Quillmot_Ui);
        AccessibleEnabledState::install();
        // Parented to the application: the panels and windows go before it does.
        shared = new QQmlEngine(QCoreApplication::instance());
        shared->addImportPath(QStringLiteral("qrc:/qt/qml"));
        shared->addImageProvider(QStringLiteral("quillmot-symbols"), new SymbolImageProvider);
        shared->addImageProvider(pictureHost, new PictureImageProvider);
        QObject::connect(shared, &QQmlEngine::warnings, shared, [](const QList<QQmlError> &warnings) {
            for (const QQmlError &warning : warnings)
                DebugLogger::log(QStringLiteral("ui: QML warning: ") + warning.toString());
        });
    }
    return shared;
}

void releaseUnusedContent()
{
    // From the event loop: a window may go from inside a handler of its own page's script, and the
    // items it deleted may still have deletions queued.
    static bool scheduled = false;
    if (scheduled)
        return;
    scheduled = true;
    QQmlEngine *shared = engine();
    QTimer::singleShot(0, shared, [shared] {
        scheduled = false;
        shared->collectGarbage();
        shared->trimComponentCache();
        ProcessMemory::releaseFreedMemory();
    });
}

void registerTypes(void (*registration)())
{
    static QList<void (*)()> done;
    if (done.contains(registration))
        return;
    done << registration;
    registration();
}

void prepare(const QUrl &url)
{
    if (preparedComponents().contains(url))
        return;
    fillFontDatabaseInTheBackground();
    auto timer = std::make_shared<QElapsedTimer>();
    timer->start();
    auto *component = new QQmlComponent(engine(), url, QQmlComponent::Asynchronous, engine());
    preparedComponents().insert(url, component);
    const auto report = [component, timer, url] {
        if (component->isLoading())
            return;
        DebugLogger::log(QStringLiteral("perf: ui content prepared file=%1 durationMs=%2 ready=%3")
                             .arg(url.fileName(), QString::asprintf("%.1f", double(timer->nsecsElapsed()) / 1e6),
                                 component->isReady() ? QStringLiteral("true") : QStringLiteral("false")));
    };
    if (component->isLoading())
        QObject::connect(component, &QQmlComponent::statusChanged, component, report);
    else
        report();
}

void releasePrepared(const QUrl &url)
{
    if (QPointer<QQmlComponent> component = preparedComponents().value(url))
        component->deleteLater();
}

void prepareSceneGraph()
{
    static std::once_flag once;
    std::call_once(once, [] {
        if (!qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND") || !qEnvironmentVariableIsEmpty("QSG_RHI_BACKEND")) {
            DebugLogger::log(QStringLiteral("ui: scene graph chosen by the environment"));
            return;
        }
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    });
}

QUrl fileUrl(const QString &modulePath, const QString &fileName)
{
    return QUrl(QStringLiteral("qrc:/qt/qml/%1/%2").arg(modulePath, fileName));
}

} // namespace quillmot::UiEngine
