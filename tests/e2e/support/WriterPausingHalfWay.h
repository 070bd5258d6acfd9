#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>

#include <chrono>

namespace quillmot::test {

// Another program writing a file in place, through the one open file: it truncates the file,
// writes the first half of `contents`, pauses, then writes the rest. It is a process of its own (the
// shell), so the test and the application go on during the pause.
class WriterPausingHalfWay {
public:
    WriterPausingHalfWay(QString path, QByteArray contents, std::chrono::milliseconds pause);
    // Ends it if it still runs.
    ~WriterPausingHalfWay();
    WriterPausingHalfWay(const WriterPausingHalfWay &) = delete;
    WriterPausingHalfWay &operator=(const WriterPausingHalfWay &) = delete;

    // Starts it; true once the first half is in the file (its pause has begun).
    bool start();
    // Until it has written the rest and ended; whether it did.
    bool waitUntilFinished(int timeoutMs = 10000);

private:
    QString m_path;
    QByteArray m_contents;
    std::chrono::milliseconds m_pause;
    QProcess m_process;
};

} // namespace quillmot::test
