#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QProcess>
#include <QString>
#include <QUrl>

namespace quillmot::test {

// What a person who finished the onboarding has: a sealed API key in `configFolder`, and the
// onboarding marked done in the user defaults of the test's home.
void sealKeyAndFinishOnboarding(const QString &configFolder);
// The application's user defaults in the test's home (the onboarding's progress lives there).
QString userDefaultsFile();
// The Activity Log as the application reads it back from `configFolder`: the history file with
// the journal of the changes written since, each entry in the file's JSON form, newest first.
// Empty while it cannot be read.
QJsonArray storedHistory(const QString &configFolder);
// After a failure: the last `lines` lines of the application's log, on standard error.
void printLogTail(const QString &log, int lines);
// Ends a process the test started: asked first, then killed.
void endProcess(QProcess &process);
// The setup wizard's window on the display, once it shows within `timeoutMs`; empty otherwise.
QString waitForSetupWizard(int timeoutMs = 10000);
// Closes the setup wizard as a person does (its window's close, Alt+F4 in the test desktop);
// whether it was open and went away.
bool closeSetupWizard();

// The real binary, started in a home the test owns (its Documents folder given) on the files the
// test wrote there; stopped when it goes.
class AppProcess {
public:
    explicit AppProcess(QString documents);
    ~AppProcess();
    AppProcess(const AppProcess &) = delete;
    AppProcess &operator=(const AppProcess &) = delete;

    // Starts it with the model and the update feed at `server`; `executable` names another build
    // of the binary (a bench comparing two builds), the one built with the tests by default.
    void start(const QUrl &server, const QString &executable = QString());
    void stop();
    // Programs in `folder` come before the desktop's own at the next start (a stand-in for the
    // desktop's URL opener, say).
    void putFirstOnPath(const QString &folder) { m_firstOnPath = folder; }

    QString configFolder() const;
    QString log() const;
    // What the latest start wrote to the log (all of it when the start trimmed the log).
    QString logSinceStart() const;
    // Until the latest start's log holds `text`.
    bool waitForLog(const QString &text, int timeoutMs = 15000) const;
    QProcess &process() { return m_process; }

private:
    QString m_documents;
    QProcess m_process;
    QString m_firstOnPath;
    // The log as the latest start found it: its size, and its beginning (which names its session).
    static constexpr qsizetype logHeadBytes = 80;
    qsizetype m_logMark = 0;
    QByteArray m_logHead;
};

// The real binary as a person who finished the onboarding has it: a sealed API key and one
// helper, Fix, on Super+Shift+G.
class ApplicationUnderTest : public AppProcess {
public:
    enum class Key { sealed, none, firstStart };

    // With `Key::none` no key is stored: the person has yet to give one in Settings. With
    // `Key::firstStart` neither a key nor a finished onboarding: the launch of a new user, which
    // opens the setup wizard.
    explicit ApplicationUnderTest(
        QString documents, const QString &outputMode = QStringLiteral("autoPaste"), Key key = Key::sealed);

    // Fix's file, in this output mode.
    static QByteArray helperFile(const QString &outputMode);

    // Until its shortcuts are registered and its launch status says `title` ("Setup required"
    // while no key is stored), as the log of the latest start says.
    bool waitUntilReady(int timeoutMs = 20000, const QString &title = QStringLiteral("Ready to Help"));
};

} // namespace quillmot::test
