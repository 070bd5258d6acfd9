#pragma once

// Helpers for checks against real X clients on the test desktop.

#include <QElapsedTimer>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace quillmot::test {

// True when a display is there; the checks skip themselves otherwise.
bool haveDesktop();

// Runs xdotool with these arguments and waits for it.
bool xdotool(const QStringList &arguments);

// Presses or releases a key by its X key code through XTest, on a connection of its own.
void fakeKeycode(unsigned int keycode, bool press);

// Lets the event loop run for `ms` milliseconds.
void pump(int ms);

// The target application: a window with one text field, in a process of its own.
class TargetApplication {
public:
    struct Options {
        QString text;
        int selectStart = -1;
        int selectLength = 0;
        bool accessibility = true;
    };

    explicit TargetApplication(const Options &options);
    ~TargetApplication();

    // Waits until it shows its window with the focus in the field, and the window is active.
    bool waitUntilReady(int timeoutMs = 10000);
    // Waits until the field's text is `expected`.
    bool waitForText(const QString &expected, int timeoutMs = 5000);
    QString text() const { return m_text; }
    quint32 window() const { return m_window; }
    qint64 pid() const { return m_process.processId(); }
    QString output() const { return m_output; }

private:
    void readOutput();

    QProcess m_process;
    QByteArray m_buffer;
    QString m_output;
    QString m_text;
    quint32 m_window = 0;
};

} // namespace quillmot::test
