#pragma once

#include <QJsonObject>
#include <QObject>
#include <QString>

#include <map>
#include <optional>

class QSocketNotifier;
class QWebEngineProfile;

namespace quillmot {

class ResultViewerWindow;

// The viewer process: reads the application's commands on standard input, opens and closes
// the viewer windows, and writes their events to the application. When its input ends (the
// application closed it, or is gone) it closes every window, writing pending edits, and quits.
class ResultViewerHost : public QObject {
    Q_OBJECT
public:
    struct Options {
        int inputFd = 0;
        int outputFd = 1;
        bool systemPrefersDark = false;
        // Runs scripts in a page on request ("evaluate"), for the end-to-end tests.
        bool testHooks = false;
        // Exports go here without asking (the end-to-end tests' stand-in for the save dialog).
        std::optional<QString> exportPath;
    };

    explicit ResultViewerHost(Options options, QObject *parent = nullptr);
    ~ResultViewerHost() override;

    void send(const QString &type, QJsonObject fields = {});
    void log(const QString &message);

    QWebEngineProfile *profile() const { return m_profile; }
    bool systemPrefersDark() const { return m_options.systemPrefersDark; }
    const std::optional<QString> &exportPath() const { return m_options.exportPath; }
    // The width the user last gave a viewer, shared by the viewers of this process.
    double storedWidth() const { return m_storedWidth; }
    void storeWidth(double width);

private:
    void readInput();
    void handleLine(const QByteArray &line);
    void open(const QJsonObject &fields);
    void inputEnded();
    void windowClosed(int id);
    // Makes the window the next viewer takes, unless there is one or the process is ending.
    void makeSpareWindow();

    Options m_options;
    QSocketNotifier *m_inputNotifier = nullptr;
    QByteArray m_inputBuffer;
    QWebEngineProfile *m_profile = nullptr;
    std::map<int, ResultViewerWindow *> m_windows;
    // Its page is loaded (or loading), hidden, waiting for the next viewer.
    ResultViewerWindow *m_spareWindow = nullptr;
    double m_storedWidth = 0;
    bool m_widthStoredHere = false;
    bool m_inputEnded = false;
    bool m_outputBroken = false;
};

} // namespace quillmot
