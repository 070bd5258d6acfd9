#pragma once

// Helpers for checks against real X clients on the test desktop.

#include <QElapsedTimer>
#include <QPoint>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>
#include <optional>

namespace quillmot::test {

// True when a display is there; the checks skip themselves otherwise.
bool haveDesktop();

// Runs xdotool with these arguments and waits for it, event loop stopped: for set-up only, never
// while a key of ours is to be handled or our clipboard to be served.
bool xdotool(const QStringList &arguments);
// Starts xdotool and returns at once: our event loop handles what it sends while it runs, as it
// would with a person at the keyboard.
std::unique_ptr<QProcess> startXdotool(const QStringList &arguments);
// Runs xdotool like xdotool() and returns what it printed, trimmed (a window id, a geometry).
QString xdotoolOutput(const QStringList &arguments);

// How a person lets go of Super+Shift+H.
enum class ReleaseOrder {
    letterFirst, // H, then Shift and Super
    modifiersFirst, // Shift and Super, then H (as `xdotool key super+shift+h` does)
    modifiersHeldAfterLetter, // H, then Shift and Super 300 ms later
};
QString toString(ReleaseOrder order);
// The xdotool arguments that press Super+Shift+H and let go in that order.
QStringList superShiftHArguments(ReleaseOrder order, const QString &letter = QStringLiteral("h"));

// Presses or releases a key by its X key code through XTest, on a connection of its own.
void fakeKeycode(unsigned int keycode, bool press);

// Lets the event loop run for `ms` milliseconds.
void pump(int ms);

// Reads a selection's target with xclip, from a process of its own, keeping our event loop
// running (we may be the owner that must answer). None when xclip failed or took over 5 s.
std::optional<QByteArray> xclipRead(const QString &selection, const QString &target);
// The window that holds a selection ("CLIPBOARD", "PRIMARY"); 0 when none does.
unsigned long selectionOwner(const char *selection);

// The program a test reads from and pastes into: a window with one text field, in a process of
// its own. Its field is a Qt line edit, a GTK entry or a GTK text view.
class TargetApplication {
public:
    enum class Kind { qtLineEdit, gtkEntry, gtkTextView };
    struct Options {
        QString text;
        int selectStart = -1;
        int selectLength = 0;
        bool accessibility = true;
        Kind kind = Kind::qtLineEdit;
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

// Another program that holds the clipboard: a Qt one with a text and a PNG image, or a GTK one
// with a large image (which GTK offers as PNG, BMP, ICO, TIFF … and encodes on request).
class ClipboardOwner {
public:
    static std::unique_ptr<ClipboardOwner> qt(const QString &text, const QByteArray &png);
    // `noisy`: random pixels, whose PNG is too large for one transfer.
    static std::unique_ptr<ClipboardOwner> gtkImage(int width, int height, bool noisy = false);
    ~ClipboardOwner();

    // Waits until it holds the clipboard.
    bool waitUntilOwning(int timeoutMs = 10000);
    // Takes the clipboard back (after a paste replaced it) and waits until it holds it.
    bool retake(int timeoutMs = 5000);
    qint64 pid() const { return m_process.processId(); }
    // Stops and continues the process (SIGSTOP, SIGCONT): a hung owner.
    void freeze();
    void thaw();

private:
    ClipboardOwner() = default;
    void start(const QString &program, const QStringList &arguments);

    QProcess m_process;
    QByteArray m_buffer;
    int m_ownedLines = 0;
    QString m_pngPath;
    bool m_frozen = false;
};

// xterm running a small program that shows "hello" and records every byte it receives, and every
// interrupt (a Ctrl+C would be one), in a file.
class XtermTarget {
public:
    XtermTarget();
    ~XtermTarget();

    // Waits until xterm is the active window and its program is reading.
    bool waitUntilReady(int timeoutMs = 10000);
    // Selects the word "hello" with a double click (xterm then holds the primary selection).
    bool selectHello();
    // What the program received so far (an interrupt shows as "<SIGINT>").
    QByteArray received() const;
    bool waitForReceived(const QByteArray &expected, int timeoutMs = 5000) const;
    qint64 pid() const { return m_process.processId(); }

private:
    QProcess m_process;
    QString m_recordPath;
    std::unique_ptr<QTemporaryDir> m_folder;
};

// Whether a program is on the PATH.
bool installed(const QString &program);
// Runs xdotool beside our event loop (a server of the test may live in it) and waits for it.
bool keys(const QStringList &arguments);
// A click (button 1) at a point of a window's content, in the window's own coordinates, sent like
// keys(): the window's content moves with its frame, the point stays where the control is.
bool clickInWindow(const QString &window, QPoint point);
// "key" with the same key `times` times.
QStringList repeated(const QString &key, int times);
// The name of the active window.
QString activeWindowName();

// A program we did not write with text in front of the user: a browser showing a page with an
// <input> and a <textarea> (the page puts both values in its title), or Kate editing a file.
// Browsers and Kate keep their primary selection after the highlight is gone.
class ForeignEditor {
public:
    enum class Kind { chromium, firefox, kate };
    static QString program(Kind kind);

    // Starts it with `firstLine` in the first field (the first line of Kate's document).
    ForeignEditor(Kind kind, const QString &firstLine);
    ~ForeignEditor();

    // Its window in front with the focus in the first field (the first line in Kate).
    bool waitUntilReady(int timeoutMs = 60000);
    // The first field as it is now, and the second (browsers only; Kate saves its document).
    std::optional<std::pair<QString, QString>> fields();
    bool waitForFirstField(const QString &expected, int timeoutMs = 10000);
    // Puts the caret at the start of the first field (line) and highlights its first n characters
    // the way a person does, with Shift and the arrow key.
    bool selectFirstCharacters(int n);
    // Writes a fresh first field (line).
    bool resetFirstField(const QString &text);

    qint64 pid() const { return m_process.processId(); }
    QString output() const;

private:
    Kind m_kind;
    QTemporaryDir m_folder;
    QString m_document;
    QProcess m_process;
};

// Records what the test desktop's null sink "speakers" plays, from its monitor, as 16-bit mono
// samples at 44.1 kHz (parec).
class SpeakerRecording {
public:
    static constexpr int rate = 44100;
    static constexpr int audible = 200; // of 32767: the idle monitor records exact zeros

    SpeakerRecording();
    ~SpeakerRecording();

    // Waits until the monitor delivers, so that nothing played afterwards is missed.
    bool waitUntilRecording();
    qsizetype mark();
    // From `from` on: the first and last audible sample, in seconds after `from`; none when silent.
    std::optional<std::pair<double, double>> audibleSpan(qsizetype from);

private:
    void read();

    QProcess m_process;
    QByteArray m_pending;
    QList<qint16> m_samples;
};

} // namespace quillmot::test
