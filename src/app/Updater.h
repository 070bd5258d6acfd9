#pragma once

// Software updates: reads the update feed, lets the application choose the best valid item, and
// tells the application what happened at each stage through its delegate callbacks. There is no
// in-place installation on Linux: installing an update opens the item's download page.
//
// The feed is an RSS 2.0 document; every <item> is one offered build:
//
//     <rss version="2.0" xmlns:quillmot="https://quillmot.org/xml/updates">
//       <channel>
//         <item>
//           <title>Quillmot 1.5</title>
//           <link>https://quillmot.org/download/1.5</link>      the download page
//           <quillmot:displayVersion>1.5</quillmot:displayVersion>
//           <quillmot:buildVersion>151</quillmot:buildVersion>
//         </item>
//       </channel>
//     </rss>
//
// Elements are matched by their local name, so the namespace prefix does not matter. Unknown
// elements are ignored; an item without versions is still listed (the application drops it).

#include "core/CancellableTask.h"
#include "core/Clock.h"
#include "core/Error.h"

#include <QByteArray>
#include <QList>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QMessageBox;
class QWidget;
class QNetworkAccessManager;

namespace quillmot {

class UserDefaults;

// One build the feed offers.
struct UpdateItem {
    QString title;
    QString displayVersion; // compared with the running short version
    QString buildVersion; // compared with the running build number
    QUrl downloadURL; // the page the download is offered on

    friend bool operator==(const UpdateItem &, const UpdateItem &) = default;
};

// A failure of the updater, with a code in the updater's own numbering:
//   1000        a check the user asked for could not be done (no feed for this build, or the
//               feed could not be downloaded or read); the message says which
//   1001        the user asked again while that check still runs
//   2001, 2002  a quiet check could not download / read the feed
//   4000        the download page of an update could not be opened
class UpdaterError : public Error {
public:
    static constexpr const char *domain = "org.quillmot.Updater";

    enum Code : qint64 {
        checkFailed = 1000,
        checkInProgress = 1001,
        feedDownloadFailed = 2001,
        feedUnreadable = 2002,
        downloadPageFailed = 4000,
    };

    UpdaterError(qint64 code, QString message)
        : Error(std::move(message))
        , m_code(code)
    {
    }

    QString errorDomain() const { return QString::fromLatin1(domain); }
    qint64 code() const noexcept { return m_code; }

private:
    qint64 m_code;
};

// The choice the user made about an offered update (skip is 0).
enum class UpdateChoice { skip = 0, install = 1, dismiss = 2 };

// Parses a feed document; throws UpdaterError (feedUnreadable) when it is not well-formed XML.
QList<UpdateItem> parseUpdateFeed(const QByteArray &document);

class Updater {
public:
    // The application's side. Every callback runs on the main thread; the unset ones are skipped.
    struct Delegate {
        std::function<std::optional<QString>()> feedURLString;
        // The item to offer, or none (no update).
        std::function<std::optional<UpdateItem>(const QList<UpdateItem> &)> bestValidUpdate;
        std::function<void(const UpdateItem &)> didFindValidUpdate;
        std::function<void(const UpdateItem &, const UpdaterError &)> failedToDownloadUpdate;
        std::function<void()> didNotFindUpdate;
        std::function<void(UpdateChoice, const UpdateItem &)> userDidMakeChoice;
        std::function<void(const UpdaterError &)> didAbortWithError;
        std::function<void(double seconds)> willScheduleUpdateCheckAfterDelay;
        std::function<void()> willNotScheduleUpdateCheck;
        // The updater's own windows.
        std::function<void()> willShowModalAlert;
        std::function<void()> didShowModalAlert;
        std::function<void(bool handleShowingUpdate, const UpdateItem &)> willHandleShowingUpdate;
        // Opens a web page; false when no browser took it.
        std::function<bool(const QUrl &)> openURL;
    };

    static constexpr std::chrono::hours checkInterval { 24 };
    static constexpr std::chrono::seconds feedTimeout { 30 };
    static QString skippedVersionKey() { return QStringLiteral("Quillmot.Updates.SkippedBuildVersion"); }
    // False in the user defaults turns the checks at start and every day off; a check the user
    // asks for still runs.
    static QString automaticChecksKey() { return QStringLiteral("Quillmot.Updates.AutomaticChecks"); }

    // `defaults` (optional) remembers a skipped build across launches and holds the user's choice
    // of automatic checks.
    Updater(Delegate delegate, std::shared_ptr<QNetworkAccessManager> network, Clock &clock,
        UserDefaults *defaults = nullptr);
    ~Updater();
    Updater(const Updater &) = delete;
    Updater &operator=(const Updater &) = delete;

    void start();
    bool isStarted() const { return m_started; }
    bool automaticallyChecksForUpdates() const { return m_automaticChecks; }
    void setAutomaticallyChecksForUpdates(bool on) { m_automaticChecks = on; }

    // A quiet check: the outcome reaches the delegate only; a found update is not shown.
    void checkForUpdatesInBackground();
    // A check the user asked for: the outcome is also shown in a window.
    void checkForUpdates();
    bool isChecking() const { return m_check.isActive(); }
    // Raises the updater's open windows.
    void showUpdateInFocus();
    // The updater's windows that are on screen.
    QList<QWidget *> openWindows() const;
    // Cancels the running check and the scheduled one; closes nothing.
    void stop();

    // The user's answer to an offered update (also what the update window's buttons call).
    void handleUserChoice(UpdateChoice choice, const UpdateItem &item);
    std::optional<UpdateItem> offeredItem() const { return m_offered; }

private:
    QCoro::Task<void> runCheck(bool userInitiated, CancellationToken token);
    void finishCheck(bool userInitiated);
    void scheduleNextCheck();
    void showUpdateWindow(const UpdateItem &item);
    void showMessage(const QString &title, const QString &text, bool warning);
    void track(QMessageBox *box);

    Delegate m_delegate;
    std::shared_ptr<QNetworkAccessManager> m_network;
    Clock &m_clock;
    UserDefaults *m_defaults;
    bool m_started = false;
    bool m_automaticChecks = true;
    bool m_userCheckRunning = false;
    TaskSlot m_check;
    Clock::TimerId m_scheduledCheck = 0;
    std::optional<UpdateItem> m_offered;
    QList<QPointer<QMessageBox>> m_windows;
    std::shared_ptr<char> m_alive = std::make_shared<char>();
};

} // namespace quillmot
