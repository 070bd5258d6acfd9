/*
 * Fetches an XML update feed, lets the delegate pick an item from it, and reports the outcome
 * through delegate callbacks and, for a check the user asked for, message boxes. Both public check
 * methods start runCheck in m_check, so one check runs at a time; m_userCheckRunning tells whether
 * the running one answers the user. A finished check goes through finishCheck, which sets a clock
 * callback for the next background check when automatic checks are on. Callbacks that can outlive
 * the Updater hold a weak copy of m_alive and return once it has expired.
 */
#include "app/Updater.h"

#include "core/AppRuntimeMetadata.h"
#include "core/DebugLogger.h"
#include "platform/UserDefaults.h"

#include <QMessageBox>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPushButton>
#include <QXmlStreamReader>

namespace quillmot {
namespace {

QString windowTitle()
{
    return QStringLiteral("Software Update");
}

// The text of an element, without its own children's markup.
QString elementText(QXmlStreamReader &reader)
{
    // Child text is kept while the tags go: "New <b>build</b>" gives "New build". The reader is
    // left on the element's end tag, which readItem's loop relies on.
    return reader.readElementText(QXmlStreamReader::IncludeChildElements).trimmed();
}

// Expects the reader on the item's start tag and leaves it on the matching end tag. Child order
// does not matter, a repeated child overwrites the earlier value, and a missing one leaves its
// field as default-constructed.
UpdateItem readItem(QXmlStreamReader &reader)
{
    UpdateItem item;
    // Each branch must consume its child up to the end tag, unknown ones through
    // skipCurrentElement; otherwise the loop would descend into the child and take its end for the
    // end of the item.
    while (reader.readNextStartElement()) {
        const QStringView name = reader.name();
        if (name == u"title")
            item.title = elementText(reader);
        else if (name == u"link")
            item.downloadURL = QUrl(elementText(reader));
        else if (name == u"displayVersion")
            item.displayVersion = elementText(reader);
        else if (name == u"buildVersion")
            item.buildVersion = elementText(reader);
        else
            reader.skipCurrentElement();
    }
    return item;
}

} // namespace

// Collects items at whatever depth they stand, in document order. A well-formed feed without items
// gives an empty list, not an error.
QList<UpdateItem> parseUpdateFeed(const QByteArray &document)
{
    QList<UpdateItem> items;
    QXmlStreamReader reader(document);
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement() && reader.name() == u"item")
            items << readItem(reader);
    }
    // Malformed XML ends both this loop and the one in readItem without an exception, so the error
    // is looked for here; items read before the bad line are dropped with it.
    if (reader.hasError()) {
        throw UpdaterError(UpdaterError::feedUnreadable,
            QStringLiteral("The update feed could not be read: %1 (line %2)")
                .arg(reader.errorString())
                .arg(reader.lineNumber()));
    }
    return items;
}

Updater::Updater(
    Delegate delegate, std::shared_ptr<QNetworkAccessManager> network, Clock &clock, UserDefaults *defaults)
    : m_delegate(std::move(delegate))
    , m_network(std::move(network))
    , m_clock(clock)
    , m_defaults(defaults)
{
    // Automatic checks count as on until a stored value says otherwise. Without a defaults store
    // the member keeps its initial value.
    if (m_defaults)
        m_automaticChecks = m_defaults->boolean(automaticChecksKey()).value_or(true);
}

Updater::~Updater()
{
    // Cancels the check and the clock callback first, as both refer to this object. The boxes are
    // top-level windows without a parent, so they have to be deleted here; those already closed
    // and deleted read as null.
    stop();
    for (const QPointer<QMessageBox> &box : std::as_const(m_windows)) {
        if (box)
            box->deleteLater();
    }
}

void Updater::start()
{
    // Sets a flag and nothing more: the first check comes from one of the two check methods, and
    // later ones are scheduled as checks finish.
    m_started = true;
}

void Updater::stop()
{
    m_check.cancel();
    // Zero means that nothing is scheduled.
    if (m_scheduledCheck) {
        m_clock.cancel(m_scheduledCheck);
        m_scheduledCheck = 0;
    }
}

void Updater::checkForUpdatesInBackground()
{
    if (m_check.isActive())
        return; // the running check reports for both
    m_check.start([this](CancellationToken token) -> QCoro::Task<void> { co_await runCheck(false, token); });
}

void Updater::checkForUpdates()
{
    if (m_check.isActive()) {
        // A second request by the user is refused through the delegate, and the first check
        // carries on.
        if (m_userCheckRunning) {
            if (m_delegate.didAbortWithError)
                m_delegate.didAbortWithError(
                    UpdaterError(UpdaterError::checkInProgress, QStringLiteral("An update check is already running.")));
            return;
        }
        // The user asked while a quiet check runs: this check answers the user instead.
        m_check.cancel();
    }
    m_check.start([this](CancellationToken token) -> QCoro::Task<void> { co_await runCheck(true, token); });
}

QCoro::Task<void> Updater::runCheck(bool userInitiated, CancellationToken token)
{
    // Taken before the first suspension: after the co_await, `this` may be gone, and only this
    // local can tell.
    std::weak_ptr<char> alive = m_alive;
    m_userCheckRunning = userInitiated;
    // A user's check reports every failure as checkFailed, a background one the specific code: an
    // HTTP 404 gives feedDownloadFailed in the background and checkFailed for the user, with the
    // same message. Either way finishCheck follows, so a failure does not end the automatic
    // checks.
    const auto fail = [this, userInitiated](qint64 backgroundCode, const QString &message) {
        m_userCheckRunning = false;
        if (m_delegate.didAbortWithError)
            m_delegate.didAbortWithError(
                UpdaterError(userInitiated ? UpdaterError::checkFailed : backgroundCode, message));
        finishCheck(userInitiated);
    };

    const std::optional<QString> feed = m_delegate.feedURLString ? m_delegate.feedURLString() : std::nullopt;
    const QUrl feedURL = feed ? QUrl(*feed) : QUrl();
    // Without a usable feed address the check ends without finishCheck, so no further check is
    // scheduled.
    if (!feedURL.isValid() || feedURL.isEmpty()) {
        m_userCheckRunning = false;
        if (userInitiated) {
            if (m_delegate.didAbortWithError)
                m_delegate.didAbortWithError(UpdaterError(
                    UpdaterError::checkFailed, QStringLiteral("No update feed is configured for this build.")));
        } else if (m_delegate.willNotScheduleUpdateCheck) {
            m_delegate.willNotScheduleUpdateCheck();
        }
        co_return;
    }

    QNetworkRequest request(feedURL);
    request.setTransferTimeout(int(std::chrono::milliseconds(feedTimeout).count()));
    // Follows redirects, but not from https to plain http.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    // The manager owns its replies, so this copy keeps the reply alive over the wait even if the
    // Updater goes away meanwhile.
    std::shared_ptr<QNetworkAccessManager> network = m_network;
    QNetworkReply *reply = network->get(request);
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply *)> owned(reply, [](QNetworkReply *r) { r->deleteLater(); });
    co_await awaitReply(reply, token); // throws CancellationError when stopped
    if (!alive.lock())
        co_return;

    // A reply without an HTTP status gives 0 here and so counts as failed, even when it reports no
    // error.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (reply->error() != QNetworkReply::NoError || status < 200 || status >= 300) {
        const QString reason = reply->error() != QNetworkReply::NoError ? reply->errorString()
                                                                        : QStringLiteral("HTTP status %1").arg(status);
        fail(UpdaterError::feedDownloadFailed, QStringLiteral("The update feed could not be downloaded: ") + reason);
        co_return;
    }

    QList<UpdateItem> items;
    try {
        items = parseUpdateFeed(reply->readAll());
    } catch (const UpdaterError &error) {
        fail(error.code(), error.message());
        co_return;
    }

    // Without a bestValidUpdate callback nothing is ever offered.
    std::optional<UpdateItem> best = m_delegate.bestValidUpdate ? m_delegate.bestValidUpdate(items) : std::nullopt;
    const std::optional<QString> skipped = m_defaults ? m_defaults->string(skippedVersionKey()) : std::nullopt;
    // A skipped build is hidden from background checks only. With "210" stored, a background check
    // that picks 210 reports no update, while a user's check still offers it; 211 is offered by
    // both.
    if (best && !userInitiated && skipped && *skipped == best->buildVersion) {
        DebugLogger::log(QStringLiteral("Update check: build %1 was skipped by the user").arg(best->buildVersion));
        best.reset();
    }
    m_userCheckRunning = false;
    if (!best) {
        m_offered.reset();
        if (m_delegate.didNotFindUpdate)
            m_delegate.didNotFindUpdate();
        if (userInitiated) {
            showMessage(QStringLiteral("You're up to date!"),
                AppRuntimeMetadata::appName() + QLatin1Char(' ') + AppRuntimeMetadata::shortVersion()
                    + QStringLiteral(" is currently the newest version available."),
                false);
        }
        finishCheck(userInitiated);
        co_return;
    }

    m_offered = best;
    if (m_delegate.didFindValidUpdate)
        m_delegate.didFindValidUpdate(*best);
    // In the background the delegate alone hears of the update; no window opens.
    if (userInitiated)
        showUpdateWindow(*best);
    finishCheck(userInitiated);
}

void Updater::finishCheck(bool userInitiated)
{
    Q_UNUSED(userInitiated)
    if (m_automaticChecks)
        scheduleNextCheck();
    else if (m_delegate.willNotScheduleUpdateCheck)
        m_delegate.willNotScheduleUpdateCheck();
}

void Updater::scheduleNextCheck()
{
    // Keeps at most one callback pending, so a user's check restarts the interval instead of
    // adding a second timer.
    if (m_scheduledCheck)
        m_clock.cancel(m_scheduledCheck);
    if (m_delegate.willScheduleUpdateCheckAfterDelay)
        m_delegate.willScheduleUpdateCheckAfterDelay(double(std::chrono::seconds(checkInterval).count()));
    std::weak_ptr<char> alive = m_alive;
    m_scheduledCheck = m_clock.schedule(checkInterval, [this, alive] {
        if (!alive.lock())
            return;
        // The callback has fired, so its handle is cleared before stop() or the next scheduling
        // could try to cancel it.
        m_scheduledCheck = 0;
        checkForUpdatesInBackground();
    });
}

void Updater::showUpdateWindow(const UpdateItem &item)
{
    if (m_delegate.willHandleShowingUpdate)
        m_delegate.willHandleShowingUpdate(true, item);
    const QString version = item.displayVersion.trimmed().isEmpty() ? item.buildVersion : item.displayVersion;
    auto *box = new QMessageBox(QMessageBox::Information, windowTitle(),
        QStringLiteral("A new version of %1 is available!").arg(AppRuntimeMetadata::appName()));
    box->setInformativeText(
        QStringLiteral("%1 %2 is now available (you have %3). Open its download page?")
            .arg(AppRuntimeMetadata::appName(), version.trimmed(), AppRuntimeMetadata::shortVersion()));
    QPushButton *install = box->addButton(QStringLiteral("Install Update"), QMessageBox::AcceptRole);
    QPushButton *skip = box->addButton(QStringLiteral("Skip This Version"), QMessageBox::DestructiveRole);
    box->addButton(QStringLiteral("Remind Me Later"), QMessageBox::RejectRole);
    box->setDefaultButton(install);
    std::weak_ptr<char> alive = m_alive;
    // The item is captured by value because the box stays open after this method has returned.
    QObject::connect(
        box, &QMessageBox::buttonClicked, box, [this, alive, box, install, skip, item](QAbstractButton *button) {
            if (!alive.lock())
                return;
            // Any button other than the first two counts as dismiss.
            const UpdateChoice choice = button == install ? UpdateChoice::install
                : button == skip                          ? UpdateChoice::skip
                                                          : UpdateChoice::dismiss;
            // Closing deletes the box only later, from the event loop, so the captured item is
            // still there for the next call.
            box->close();
            handleUserChoice(choice, item);
        });
    track(box);
}

void Updater::handleUserChoice(UpdateChoice choice, const UpdateItem &item)
{
    if (m_delegate.userDidMakeChoice)
        m_delegate.userDidMakeChoice(choice, item);
    switch (choice) {
    case UpdateChoice::skip:
        // Stores the build version, not the display version, since runCheck compares against that.
        if (m_defaults)
            m_defaults->setString(skippedVersionKey(), item.buildVersion);
        m_offered.reset();
        return;
    case UpdateChoice::dismiss:
        return;
    case UpdateChoice::install:
        break;
    }
    if (!item.downloadURL.isValid() || item.downloadURL.isEmpty()) {
        if (m_delegate.failedToDownloadUpdate)
            m_delegate.failedToDownloadUpdate(item,
                UpdaterError(UpdaterError::downloadPageFailed, QStringLiteral("The update names no download page.")));
        return;
    }
    // A missing openURL callback counts as a failure to open the page.
    const bool opened = m_delegate.openURL && m_delegate.openURL(item.downloadURL);
    if (!opened && m_delegate.failedToDownloadUpdate) {
        m_delegate.failedToDownloadUpdate(item,
            UpdaterError(UpdaterError::downloadPageFailed,
                QStringLiteral("The download page could not be opened: ") + item.downloadURL.toString()));
    }
}

// The box does not block, so didShowModalAlert is called once it is shown, not once it is closed.
void Updater::showMessage(const QString &title, const QString &text, bool warning)
{
    if (m_delegate.willShowModalAlert)
        m_delegate.willShowModalAlert();
    auto *box = new QMessageBox(warning ? QMessageBox::Warning : QMessageBox::Information, windowTitle(), title);
    box->setInformativeText(text);
    box->addButton(QMessageBox::Ok);
    track(box);
    if (m_delegate.didShowModalAlert)
        m_delegate.didShowModalAlert();
}

void Updater::track(QMessageBox *box)
{
    // Not modal: the tray and the panels stay usable while the window is open.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::NonModal);
    box->setObjectName(QStringLiteral("UpdaterWindow"));
    // Drops the entries of boxes deleted since the last call, so the list does not grow with each
    // window.
    m_windows.removeAll(nullptr);
    m_windows << box;
    box->show();
    box->raise();
    box->activateWindow();
}

void Updater::showUpdateInFocus()
{
    for (const QPointer<QMessageBox> &box : std::as_const(m_windows)) {
        if (box && box->isVisible()) {
            box->raise();
            box->activateWindow();
        }
    }
}

QList<QWidget *> Updater::openWindows() const
{
    QList<QWidget *> result;
    for (const QPointer<QMessageBox> &box : m_windows) {
        // Leaves out boxes that are closed but not yet deleted. The pointers returned stay owned
        // by the boxes' own delete-on-close and should not be kept.
        if (box && box->isVisible())
            result << box;
    }
    return result;
}

} // namespace quillmot
