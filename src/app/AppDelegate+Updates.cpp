// The application's side of software updates: the feed, the best valid build, the update state
// shown in the tray, failure alerts, and bringing the update windows forward.
#include "app/AppDelegate.h"

#include "core/AppRuntimeMetadata.h"
#include "core/DebugLogger.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

#include <cmath>

namespace quillmot {
namespace {

// Settles a feed URL, builds one Updater on first use and answers it through a delegate whose
// callbacks land on the controller. The feed has to be configured before the updater asks for it,
// because feedURLString hands out whatever is stored at that moment. Items from the feed are
// filtered and ranked by bestValidUpdate; later reports change shell.appUpdateState, and the menu
// and idle status are refreshed after it. Failures can end in a non-modal alert, and several
// reports start timed passes that bring the update windows forward. Deferred work checks m_alive
// before it touches the controller.
constexpr const char *feedPath = "/files/quillmot-appcast.xml";
// The comparison is strict: the same failure 4999 ms after the last alert is dropped, at 5000 ms
// it is shown again.
constexpr qint64 duplicateAlertWindowMs = 5000;

QString productHost()
{
    return QStringLiteral("quillmot.org");
}

// The update windows' class-name prefixes (our updater's windows carry them as object names).
const QStringList &updateWindowClassPrefixes()
{
    // Built on the first call and kept for the process, so returning a reference is fine. The
    // failure alert takes one of these prefixes as its object name, which is how the foreground
    // passes find it.
    static const QStringList prefixes = { QStringLiteral("UpdaterWindow"), QStringLiteral("UpdaterAlert") };
    return prefixes;
}

} // namespace

QUrl AppDelegate::productHomePageURL()
{
    return QUrl(QStringLiteral("https://") + productHost());
}

// The first call builds the updater and starts it; later calls return the same instance. Merely
// asking for it therefore has a side effect, so code that must not start it reads
// shell.updateControllerInstance instead.
Updater &AppDelegate::updateController()
{
    if (!shell.updateControllerInstance) {
        std::weak_ptr<char> alive = m_alive;
        // Every callback holds the controller weakly: the updater may report after it is gone.
        const auto guarded = [this, alive](auto member) {
            // Turns a member function into a callable that accepts whatever arguments the delegate
            // passes and does nothing once the controller is gone. It drops the member's result,
            // so it suits the callbacks that return nothing.
            return [this, alive, member](auto &&...args) {
                if (alive.lock())
                    (this->*member)(std::forward<decltype(args)>(args)...);
            };
        };
        Updater::Delegate delegate;
        delegate.feedURLString
            = [this, alive]() -> std::optional<QString> { return alive.lock() ? feedURLString() : std::nullopt; };
        // Written out because it must return a value, and because bestValidUpdate is overloaded,
        // so its bare name could not be passed to guarded.
        delegate.bestValidUpdate = [this, alive](const QList<UpdateItem> &items) -> std::optional<UpdateItem> {
            return alive.lock() ? bestValidUpdate(items) : std::nullopt;
        };
        delegate.didFindValidUpdate = guarded(&AppDelegate::updaterDidFindValidUpdate);
        delegate.failedToDownloadUpdate = guarded(&AppDelegate::updaterFailedToDownloadUpdate);
        delegate.didNotFindUpdate = guarded(&AppDelegate::updaterDidNotFindUpdate);
        delegate.userDidMakeChoice = guarded(&AppDelegate::updaterUserDidMakeChoice);
        delegate.didAbortWithError = guarded(&AppDelegate::updaterDidAbortWithError);
        delegate.willScheduleUpdateCheckAfterDelay = guarded(&AppDelegate::updaterWillScheduleUpdateCheckAfterDelay);
        delegate.willNotScheduleUpdateCheck = guarded(&AppDelegate::updaterWillNotScheduleUpdateCheck);
        // Passes start both before and after the alert shows: those started before it may run
        // while there is no window to raise.
        delegate.willShowModalAlert = guarded(&AppDelegate::scheduleUpdateWindowForegroundPasses);
        delegate.didShowModalAlert = guarded(&AppDelegate::scheduleUpdateWindowForegroundPasses);
        delegate.willHandleShowingUpdate = [this, alive](bool, const UpdateItem &) {
            if (alive.lock())
                scheduleUpdateWindowForegroundPasses();
        };
        // False covers three cases alike: the controller is gone, no opener is installed, or the
        // opener reports failure.
        delegate.openURL
            = [this, alive](const QUrl &url) { return alive.lock() && m_services.openURL && m_services.openURL(url); };
        // Stored before start() is called, so a callback arriving during the start that comes back
        // here finds this instance instead of building a second one. The defaults are passed by
        // pointer and must outlive the updater's use of them.
        shell.updateControllerInstance
            = std::make_unique<Updater>(std::move(delegate), shell.networkSession, clock(), &defaults());
        shell.updateControllerInstance->start();
    }
    return *shell.updateControllerInstance;
}

// An unusable value counts as unset, and the caller goes on to the build channel's feed.
std::optional<QUrl> AppDelegate::overrideUpdateFeedURL()
{
    const QString text = qEnvironmentVariable("QUILLMOT_UPDATE_FEED_URL").trimmed();
    if (text.isEmpty())
        return std::nullopt;
    const QUrl url(text, QUrl::StrictMode);
    // A host and path typed without a scheme still parse as a valid relative URL, so validity
    // alone would let them through.
    if (!url.isValid() || url.scheme().isEmpty())
        return std::nullopt;
    return url;
}

// The override is tried first and wins on every channel, development included. When no feed
// results, effectiveUpdateFeedURL is left as it was, not cleared.
void AppDelegate::configureUpdateController()
{
    if (const std::optional<QUrl> override = overrideUpdateFeedURL()) {
        shell.effectiveUpdateFeedURL = override;
        DebugLogger::log(QStringLiteral("Autoupdater feed override configured: ") + override->toString());
        return;
    }
    const QString channel = buildChannelLogText(buildChannel);
    // Empty text means "no feed" to the check below. Channels other than development share one
    // address.
    const QString text = buildChannel == BuildChannel::development
        ? QString()
        : QStringLiteral("https://") + productHost() + QLatin1String(feedPath);
    if (text.isEmpty()) {
        DebugLogger::log(QStringLiteral("Autoupdater feed disabled for build channel: ") + channel);
        return;
    }
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid()) {
        DebugLogger::log(QStringLiteral("Autoupdater feed URL is invalid: ") + text);
        return;
    }
    shell.effectiveUpdateFeedURL = url;
    DebugLogger::log(QStringLiteral("Autoupdater feed configured from build channel: ") + channel
        + QStringLiteral(" -> ") + url.toString());
}

// The updater is created here even when automatic checks are off; just the immediate background
// check depends on that setting.
void AppDelegate::startUpdateController()
{
    Updater &updater = updateController();
    DebugLogger::log(QStringLiteral("Autoupdater updater initialized"));
    if (updater.automaticallyChecksForUpdates()) {
        updater.checkForUpdatesInBackground();
        DebugLogger::log(QStringLiteral("Autoupdater startup background update check requested"));
    }
}

// Reads the stored URL on each call, so the updater sees a feed configured after it was built.
std::optional<QString> AppDelegate::feedURLString() const
{
    if (!shell.effectiveUpdateFeedURL)
        return std::nullopt;
    return shell.effectiveUpdateFeedURL->toString();
}

// Takes the leading digits of each dot-separated part: "1.4b2.x" gives 1, 4, 0. Empty parts are
// skipped, so "1..2" gives 1, 2.
QList<qint64> AppDelegate::numericVersionComponents(const QString &version)
{
    QList<qint64> components;
    for (const QString &part : version.split(QLatin1Char('.'), Qt::SkipEmptyParts)) {
        qsizetype digits = 0;
        while (digits < part.size() && part.at(digits) >= u'0' && part.at(digits) <= u'9')
            ++digits;
        bool ok = false;
        // A part without leading digits, or with a number too large for 64 bits, counts as 0 and
        // keeps its place, so later parts do not shift.
        const qint64 value = digits ? QStringView(part).left(digits).toLongLong(&ok) : 0;
        components << (ok ? value : 0);
    }
    return components;
}

// Compares number by number, so "1.10" is newer than "1.9". The shorter list is padded with zeros,
// which makes "1.2" equal to "1.2.0", and suffixes are ignored, so "2.0-beta" equals "2.0".
std::strong_ordering AppDelegate::compareVersion(const QString &a, const QString &b)
{
    const QList<qint64> left = numericVersionComponents(a);
    const QList<qint64> right = numericVersionComponents(b);
    for (qsizetype i = 0; i < std::max(left.size(), right.size()); ++i) {
        const qint64 l = i < left.size() ? left.at(i) : 0;
        const qint64 r = i < right.size() ? right.at(i) : 0;
        if (l != r)
            return l <=> r;
    }
    return std::strong_ordering::equal;
}

std::optional<UpdateItem> AppDelegate::bestValidUpdate(const QList<UpdateItem> &items) const
{
    return bestValidUpdate(items, AppRuntimeMetadata::shortVersion(), AppRuntimeMetadata::buildNumber());
}

// An item must have a display version that is not older and a build that is strictly newer. With
// 1.4 build 210 running, 1.4 build 211 stays, while 1.3 build 300 and 1.5 build 210 are dropped.
std::optional<UpdateItem> AppDelegate::bestValidUpdate(
    const QList<UpdateItem> &items, const QString &shortVersion, const QString &buildNumber)
{
    QList<UpdateItem> kept;
    for (const UpdateItem &item : items) {
        const QString display = item.displayVersion.trimmed();
        const QString build = item.buildVersion.trimmed();
        // An empty version would have no components and compare as 0, so such items are left out
        // before any comparison.
        if (display.isEmpty() || build.isEmpty())
            continue;
        if (compareVersion(display, shortVersion) < 0) {
            DebugLogger::log(QStringLiteral("Autoupdater update ignored because display version is older: current=%1, "
                                            "update=%2, build=%3")
                                 .arg(shortVersion, item.displayVersion, item.buildVersion));
            continue;
        }
        if (compareVersion(build, buildNumber) > 0)
            kept << item;
    }
    if (kept.isEmpty())
        return std::nullopt;
    // The highest build wins and the display version plays no part: 1.5 build 212 beats 1.6 build
    // 211. On equal builds the strict comparison keeps the one that comes first in the feed.
    UpdateItem choice = kept.first();
    for (qsizetype i = 1; i < kept.size(); ++i) {
        if (compareVersion(choice.buildVersion, kept.at(i).buildVersion) < 0)
            choice = kept.at(i);
    }
    return choice;
}

QString AppDelegate::updateDisplayVersion(const UpdateItem &item)
{
    const QString display = item.displayVersion.trimmed();
    if (!display.isEmpty())
        return display;
    const QString build = item.buildVersion.trimmed();
    return build.isEmpty() ? QStringLiteral("new version") : build;
}

// The state is set before the menu and idle status are refreshed, so both work from the new one;
// the other handlers that change it keep the same order.
void AppDelegate::updaterDidFindValidUpdate(const UpdateItem &item)
{
    const QString version = updateDisplayVersion(item);
    DebugLogger::log(QStringLiteral("Autoupdater update available: version=") + version);
    scheduleUpdateWindowForegroundPasses();
    setAppUpdateState(AppUpdateState::available(version));
    configureMainMenu();
    applyIdleStatusIfPossible();
}

// The update stays available after a failed download, so the state still names it. This path
// alerts without asking shouldPresentUpdateFailureAlert, since an item was clearly found.
void AppDelegate::updaterFailedToDownloadUpdate(const UpdateItem &item, const UpdaterError &error)
{
    const QString version = updateDisplayVersion(item);
    DebugLogger::log(QStringLiteral("Autoupdater update download failed: version=") + version + QStringLiteral(": ")
        + error.message());
    scheduleUpdateWindowForegroundPasses();
    setAppUpdateState(AppUpdateState::available(version));
    configureMainMenu();
    applyIdleStatusIfPossible();
    presentUpdateFailureAlert(error, version);
}

void AppDelegate::updaterDidNotFindUpdate()
{
    DebugLogger::log(QStringLiteral("Autoupdater did not find an update"));
    setAppUpdateState(AppUpdateState::none());
    configureMainMenu();
    applyIdleStatusIfPossible();
}

// Skipping clears the offered update. Other choices leave the state alone and just bring the
// update windows forward.
void AppDelegate::updaterUserDidMakeChoice(UpdateChoice choice, const UpdateItem &item)
{
    scheduleUpdateWindowForegroundPasses();
    if (choice != UpdateChoice::skip)
        return;
    DebugLogger::log(QStringLiteral("Autoupdater update skipped by user: version=") + updateDisplayVersion(item));
    setAppUpdateState(AppUpdateState::none());
    configureMainMenu();
    applyIdleStatusIfPossible();
}

void AppDelegate::updaterDidAbortWithError(const UpdaterError &error)
{
    DebugLogger::log(QStringLiteral("Autoupdater update cycle aborted: ") + error.message());
    // A state other than none stands for "an update had been found". The error carries no item, so
    // the alert's title goes without a version.
    if (shouldPresentUpdateFailureAlert(error, !shell.appUpdateState.isNone()))
        presentUpdateFailureAlert(error, std::nullopt);
}

void AppDelegate::updaterWillScheduleUpdateCheckAfterDelay(double seconds)
{
    // Rounding an infinite or NaN delay has no meaningful result, so such a delay is logged as
    // unknown.
    const QString delay = std::isfinite(seconds) ? QString::number(std::llround(seconds)) : QStringLiteral("unknown");
    DebugLogger::log(QStringLiteral("Autoupdater scheduled next update check: delaySeconds=") + delay);
}

void AppDelegate::updaterWillNotScheduleUpdateCheck()
{
    DebugLogger::log(QStringLiteral("Autoupdater will not schedule automatic update checks"));
}

// Decides by error code whether an aborted cycle deserves an alert. Code 2001 alerts after an
// update was found and stays quiet otherwise; 1000 alerts in both cases.
bool AppDelegate::shouldPresentUpdateFailureAlert(const std::exception &error, bool afterFindingUpdate)
{
    const auto *updaterError = dynamic_cast<const UpdaterError *>(&error);
    if (!updaterError)
        return false; // not the updater's own failure
    const qint64 code = updaterError->code();
    if (code < std::numeric_limits<qint32>::min() || code > std::numeric_limits<qint32>::max())
        return false;
    if (code == 1000)
        return true;
    // Must come before the range test: 4007 and 4008 lie inside 2000 to 4012 and would otherwise
    // alert once an update was found.
    if (code == 1001 || code == 4007 || code == 4008)
        return false;
    if (code >= 2000 && code <= 4012)
        return afterFindingUpdate;
    return false;
}

// Drops a quick repeat, then builds the alert on the next event loop turn, so the updater's
// callback returns before a window appears.
void AppDelegate::presentUpdateFailureAlert(const std::exception &error, const std::optional<QString> &version)
{
    const QString detail = QString::fromUtf8(error.what()).trimmed();
    const QString errorPart = detail.isEmpty() ? QString() : QStringLiteral("\n\nError: ") + detail;
    const QString title = AppRuntimeMetadata::appName() + QStringLiteral(" couldn't finish installing update")
        + (version ? QLatin1Char(' ') + *version : QString()) + QLatin1Char('.');
    // The title contains the version, so the same error for another version, or another error for
    // the same one, counts as new.
    const QString key = title + QLatin1Char('\n') + detail;
    const QDateTime now = clock().now();
    if (shell.lastPresentedUpdateFailureAlert && shell.lastPresentedUpdateFailureAlert->first == key
        && shell.lastPresentedUpdateFailureAlert->second.msecsTo(now) < duplicateAlertWindowMs)
        return;
    // Noted when the alert is queued, so a second report in the same turn is already a repeat.
    // Dropped repeats do not renew the time.
    shell.lastPresentedUpdateFailureAlert = std::pair(key, now);

    std::weak_ptr<char> alive = m_alive;
    QTimer::singleShot(0, this, [this, alive, title, errorPart] {
        if (!alive.lock())
            return;
        auto *alert
            = new QMessageBox(QMessageBox::Warning, QStringLiteral("Update failed"), QStringLiteral("Update failed"));
        alert->setObjectName(QStringLiteral("UpdaterAlert"));
        alert->setInformativeText(title + QStringLiteral("\n\nYou can download the latest version manually from ")
            + productHomePageURL().toString() + QLatin1Char('.') + errorPart);
        QPushButton *open = alert->addButton(QStringLiteral("Open ") + productHost(), QMessageBox::AcceptRole);
        alert->addButton(QMessageBox::Ok);
        // Two accepting buttons leave no escape button, and the box would refuse to close.
        alert->setEscapeButton(QMessageBox::Ok);
        // The box has no parent to delete it, so closing it has to.
        alert->setAttribute(Qt::WA_DeleteOnClose);
        // Not modal: the tray and the panels stay usable while it is open.
        alert->setWindowModality(Qt::NonModal);
        connect(alert, &QMessageBox::buttonClicked, this, [this, alive, open](QAbstractButton *button) {
            if (!alive.lock() || button != open)
                return;
            if (!m_services.openURL || !m_services.openURL(productHomePageURL()))
                DebugLogger::log(
                    QStringLiteral("Update failed alert: no browser could open ") + productHomePageURL().toString());
        });
        // The policy changes before activation and before the box is shown, the same order
        // presentUpdateWindows uses.
        if (activation().policy() != ActivationPolicy::regular)
            activation().setPolicy(ActivationPolicy::regular);
        activation().activateIgnoringOtherApps();
        alert->show();
        alert->raise();
        alert->activateWindow();
    });
}

// Updater windows may appear some time after the report, so the raise is repeated over two
// seconds. Passes of separate calls can overlap; nothing cancels them, and each one does the same
// work again.
void AppDelegate::scheduleUpdateWindowForegroundPasses()
{
    static constexpr int delaysMs[] = { 0, 50, 150, 350, 750, 1250, 2000 };
    std::weak_ptr<char> alive = m_alive;
    for (int delay : delaysMs) {
        clock().schedule(std::chrono::milliseconds(delay), [this, alive] {
            if (alive.lock())
                presentUpdateWindows();
        });
    }
}

void AppDelegate::presentUpdateWindows()
{
    if (activation().policy() != ActivationPolicy::regular)
        activation().setPolicy(ActivationPolicy::regular);
    activation().activateIgnoringOtherApps();
    // Read directly: going through updateController() would build and start an updater just to
    // raise windows.
    if (shell.updateControllerInstance)
        shell.updateControllerInstance->showUpdateInFocus();
    // Widgets exist only under a QApplication; with a plainer application object there is no list
    // to walk.
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
        return;
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (!widget->isVisible())
            continue;
        // The object name goes first because updater windows carry their recognisable name there.
        // The class name is the fallback and may include a namespace.
        const QString className = widget->objectName().isEmpty()
            ? QString::fromLatin1(widget->metaObject()->className())
            : widget->objectName();
        if (!isUpdateWindow(widget->windowTitle(), className))
            continue;
        // Update windows are plain widgets, not one of our presentable windows: raise them as
        // the activation rules would, above everything but the floating panels.
        widget->raise();
        widget->activateWindow();
    }
}

// A title containing "update" in any letter case is enough. Otherwise the prefix must begin the
// class name or follow "." or "::", so "ui::UpdaterWindow" matches and "MyUpdaterWindow" does not.
bool AppDelegate::isUpdateWindow(const QString &title, const QString &className)
{
    if (title.trimmed().toLower().contains(QLatin1String("update")))
        return true;
    for (const QString &prefix : updateWindowClassPrefixes()) {
        if (className.startsWith(prefix) || className.contains(QLatin1Char('.') + prefix)
            || className.contains(QStringLiteral("::") + prefix))
            return true;
    }
    return false;
}

} // namespace quillmot
