#pragma once

#include "model/AppAppearancePreference.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <memory>
#include <vector>

class QJsonObject;
class QJsonValue;

namespace quillmot {

class Pasteboard;
class UserDefaults;

// Opens result files in result viewers and keeps track of the open ones.
//
// The viewers live in a process of their own ("quillmot-result-viewer"), started when the first
// viewer opens and ended when the last one closes: the web engine and its helper processes never
// load into the tray process, and all of them are gone once no viewer is open. The clipboard, web
// links, the stored width and the debug log stay on this side.
class FloatingPanelManager : public QObject {
    Q_OBJECT
public:
    // Told the confirmation after a copy or an export ("Text copied", "HTML saved" …).
    using CopySuccessHandler = std::function<void(const QString &detail)>;
    using AppearanceProvider = std::function<AppAppearancePreference()>;
    // Hands a result's Markdown to the chat service and calls `done` with true when the chat
    // page opened; on false the result opens again in a new viewer.
    using ContinueHandler = std::function<void(const QString &markdown, std::function<void(bool opened)> done)>;
    // A failure the user should see (a title and a detail), e.g. an edit that could not be saved.
    using FailureHandler = std::function<void(const QString &title, const QString &detail)>;

    struct Services {
        Pasteboard *pasteboard = nullptr; // default: the desktop's clipboard
        UserDefaults *defaults = nullptr; // default: UserDefaults::standard()
        std::function<bool(const QUrl &)> openURL; // default: the desktop's browser
        std::function<bool()> systemPrefersDark; // default: SystemColorScheme::prefersDark
        QString viewerExecutable; // default: beside this program, else the build's
        QStringList viewerArguments; // extra arguments of the viewer process (tests)
    };

    struct OpenViewer {
        int id = 0;
        QUrl fileURL;
    };

    FloatingPanelManager(CopySuccessHandler onCopySuccess, AppearanceProvider appearancePreferenceProvider,
        ContinueHandler onContinueInChatGPT, FailureHandler onFailure, Services services);
    // With the desktop's services.
    FloatingPanelManager(CopySuccessHandler onCopySuccess, AppearanceProvider appearancePreferenceProvider,
        ContinueHandler onContinueInChatGPT, FailureHandler onFailure);
    // Closes every viewer, which writes pending edits, and waits for the viewer process to end.
    ~FloatingPanelManager() override;

    // Opens a new viewer of a result file, also when the file is open in another one.
    void showResultFile(const QUrl &fileURL);
    // Starts the viewer process ahead of a viewer about to open (a run whose answer the viewer
    // will show), so its window appears without the web engine's start-up. When no viewer opens
    // within a minute the process ends again.
    void prepare();
    // Every open viewer follows a changed appearance (a viewer in edit mode reloads in preview).
    void setAppearancePreference(AppAppearancePreference preference);
    // Closes every viewer; pending edits are written.
    void closeAll();

    // The open viewers, in opening order.
    const QList<OpenViewer> &controllers() const { return m_controllers; }
    // The viewer processes that are running (their windows are this application's own).
    QList<qint64> viewerProcessIdentifiers() const;

    // The viewer process's executable: beside this program, else the build's.
    static QString defaultViewerExecutable();
    inline static const QString storedWidthKey = QStringLiteral("Quillmot.FloatingPanel.width");

    // Test hooks (the viewer process must run with "--test-hooks"): runs a script in a viewer's
    // page and hands its result back.
    void evaluateInViewer(int id, const QString &script, std::function<void(const QJsonValue &)> done);
    // Asks a viewer to close, as its close button does.
    void closeViewer(int id);

signals:
    // A viewer shows its answer (the page's first height report reached the window).
    void viewerShown(int id, qint64 elapsedMs);
    void viewerClosed(int id);
    void viewerProcessFinished(qint64 processIdentifier);

private:
    struct Host;
    Host *ensureHost();
    void send(Host *host, const QString &type, const QJsonObject &fields);
    void readHostOutput(Host *host);
    void handleHostEvent(Host *host, const QString &type, const QJsonObject &fields);
    void hostFinished(Host *host, const QString &reason);
    void forgetViewer(int id);
    void retireHostIfIdle(Host *host);
    QString themeMode(AppAppearancePreference preference) const;
    bool systemPrefersDark() const;

    CopySuccessHandler m_onCopySuccess;
    AppearanceProvider m_appearancePreferenceProvider;
    ContinueHandler m_onContinueInChatGPT;
    FailureHandler m_onFailure;
    Services m_services;
    std::unique_ptr<Pasteboard> m_ownPasteboard;
    QList<OpenViewer> m_controllers;
    std::vector<std::unique_ptr<Host>> m_hosts; // the current one last; older ones are ending
    // Hand-offs still waiting for the desktop's answer: a failed one reopens its result in the
    // running viewer, which must not end meanwhile.
    int m_pendingHandoffs = 0;
    int m_nextViewerID = 0;
    int m_nextRequestID = 0;
    std::shared_ptr<char> m_alive = std::make_shared<char>();
};

} // namespace quillmot
