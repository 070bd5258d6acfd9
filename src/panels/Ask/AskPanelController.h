#pragma once

#include "core/Clock.h"
#include "model/RuntimeInputMode.h"
#include "panels/AskCaptureInstructionPanelController.h"
#include "panels/PanelWindow.h"
#include "platform/KeyEventMonitor.h"
#include "triggers/ClipboardImage.h"

#include <QList>
#include <QObject>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace quillmot {

class UserDefaults;
class Workspace;

// The floating Ask panel, in which the user types or dictates an instruction about the frozen
// selection (or a captured region) and submits it. It never runs anything itself: every action
// leaves through one of the callbacks, and the application controller calls back to open, fill,
// reset and close it. The panel takes the keyboard while shown (it has a text field) and gives it
// back to the window that was in front when it hides, so an answer pasted afterwards lands there.
// The full layout and the compact voice bar each keep their own remembered position; one that
// lies off every screen is forgotten.
class AskPanelController final : public AskCaptureInstructionPanelController {
public:
    static constexpr QSize fullSize { 540, 248 };
    static constexpr QSize compactSize { 324, 36 };
    static constexpr std::chrono::milliseconds imageDialogDelay { 80 };

    struct Callbacks {
        std::function<void(AskCaptureInstructionMode, const QString &instruction)> onSubmit;
        std::function<void(const QString &instruction)> onAddCapture;
        std::function<void(const QString &instruction)> onLoadImage;
        std::function<void(const QString &instruction, const QUrl &file)> onLoadImageFile;
        std::function<void()> onRemoveCapture;
        std::function<void()> onStartVoice;
        // True: the transcript is submitted as soon as it arrives.
        std::function<void(bool autoSubmit)> onStopVoice;
        std::function<void()> onCancelVoice;
        std::function<void(RuntimeInputMode)> onInputModeChanged;
        std::function<void()> onEditHelper;
        std::function<void()> onClose;
        std::function<void(bool isCompactView)> onCompactViewChanged;
        // The system beep of a blank submit.
        std::function<void()> beep;
    };

    // What the panel watches and acts on besides its window; each may be absent (no keys
    // watched, no focus handed back, positions not remembered).
    struct Environment {
        Clock *clock = nullptr; // defaults to Clock::system()
        KeyEventMonitor *keyEventMonitor = nullptr;
        Workspace *workspace = nullptr;
        UserDefaults *defaults = nullptr;
        // The panel's QML view and the object it binds to, used when no window is given.
        QUrl viewSource;
        QObject *viewModel = nullptr;
    };

    struct ShowOptions {
        std::optional<QString> initialInstruction;
        std::optional<ClipboardImage> capturePreview;
        RuntimeInputMode inputMode = RuntimeInputMode::keyboard;
        bool autoStartVoice = false;
        std::optional<QString> submitHotkeyDisplay;
        std::optional<QString> displayTitle;
        std::optional<QString> displaySymbolName;
        bool isCompactView = false;
    };

    // The user-defaults keys of the two remembered positions.
    static QString originKey(bool compact);

    AskPanelController(Callbacks callbacks, Environment environment, std::unique_ptr<PanelWindow> window = nullptr);
    ~AskPanelController() override;

    // ---- Called by the application controller ----
    bool isVisible() const override { return m_window->isVisible(); }
    void show(AskCaptureInstructionMode mode) override { show(mode, ShowOptions()); }
    void show(AskCaptureInstructionMode mode, const ShowOptions &options);
    // Closes the panel and resets what belongs to one use; neither reports the close nor cancels a
    // dictation (the caller does that).
    void hide() override;
    void submitFromHotkey() override;
    void addCapture() override;
    void setRecording(bool recording) override;
    void setCompactView(bool compact);
    // The frozen selection's preview, trimmed; empty when there is none.
    void setSelectedTextPreview(const QString &preview);
    // Dictated text joins the instruction after a blank line; a hidden panel opens again with it.
    void appendInstruction(const QString &text);
    // After the image dialog or an image load: dictation starts again in an idle voice panel.
    void resumeVoiceIfNeeded();
    // Opens overlap when the selection read of one outlasts the next: each request takes a number
    // and only the newest one may fill and show the panel.
    quint64 beginOpenRequest() { return ++m_openRequest; }
    bool isLatestOpenRequest(quint64 request) const { return request == m_openRequest; }
    // The image a capture run sends: the annotated one, else the captured one.
    std::optional<ClipboardImage> currentCaptureImage() const;

    // ---- The panel's own actions (its view and its keys) ----
    void submit();
    void submitRecording();
    void loadImage();
    void loadImageFile(const QUrl &file);
    void removeCapture();
    void editHelper();
    void switchInputMode(RuntimeInputMode target);
    void toggleCompactView();
    void closeFromView();
    // The window manager's close request: the panel closes through `onClose`; the window stays.
    bool windowShouldClose();

    // ---- State the view shows ----
    const QString &instruction() const { return m_instruction; }
    void setInstruction(const QString &instruction) { m_instruction = instruction; }
    RuntimeInputMode inputMode() const { return m_inputMode; }
    bool isCompactView() const { return m_isCompactView; }
    bool isVoiceStartPending() const { return m_pendingVoiceAutoStart; }
    const QString &displayTitle() const { return m_displayTitle; }
    const QString &displaySymbolName() const { return m_displaySymbolName; }
    const std::optional<QString> &submitHotkeyDisplay() const { return m_submitHotkeyDisplay; }
    const QString &selectedTextPreview() const { return m_selectedTextPreview; }
    const std::optional<ClipboardImage> &capturePreview() const { return m_capturePreview; }
    void setAnnotatedCaptureImage(std::optional<ClipboardImage> image) { m_annotatedCaptureImage = std::move(image); }
    int recordingElapsedSeconds() const { return m_recordingElapsedSeconds; }
    double recordingLevel() const { return m_recordingLevel; }
    void setRecordingProgress(int elapsedSeconds, double level)
    {
        m_recordingElapsedSeconds = elapsedSeconds;
        m_recordingLevel = level;
    }
    QSize currentPanelSize() const;
    PanelWindow &window() const { return *m_window; }

    // Whether a panel of `size` at `topLeft` lies wholly inside one of `areas`.
    static bool originIsVisible(const QPoint &topLeft, const QSize &size, const QList<QRect> &areas);
    // Centred on `area`, its top edge 18 % of the area's height below the area's top.
    static QPoint defaultOrigin(const QRect &area, const QSize &size);

private:
    void configureWindow();
    void resizeToCurrentLayout();
    void ensureOriginIsVisible();
    void positionDefault();
    void placeAtDefaultOrigin();
    void setFrameProgrammatically(const QRect &frame);
    void saveOrigin();
    std::optional<QPoint> rememberedOrigin() const;
    void forgetOrigin();
    void bringToFront();
    void queueVoiceStart(bool requireVoiceInput);
    void restartVoiceInput();
    void cancelVoiceIfRecording();
    bool canActOnCapture() const;
    QString trimmedInstruction() const { return m_instruction.trimmed(); }

    void installKeyMonitorIfNeeded();
    void removeKeyMonitor();
    bool handleKeyDown(const KeyEvent &event);
    void submitOrStartVoice();

    void rememberWindowInFront();
    void handFocusBack();

    void later(std::chrono::milliseconds delay, std::function<void()> step);

    Callbacks m_callbacks;
    Clock &m_clock;
    KeyEventMonitor *m_keyEventMonitor;
    Workspace *m_workspace;
    UserDefaults *m_defaults;
    std::unique_ptr<PanelWindow> m_window;

    QString m_instruction;
    RuntimeInputMode m_inputMode = RuntimeInputMode::keyboard;
    bool m_isCompactView = false;
    QString m_displayTitle = QStringLiteral("Assistant");
    QString m_displaySymbolName = QStringLiteral("sparkles");
    std::optional<QString> m_submitHotkeyDisplay;
    QString m_selectedTextPreview;
    std::optional<ClipboardImage> m_capturePreview;
    std::optional<ClipboardImage> m_annotatedCaptureImage;
    int m_recordingElapsedSeconds = 0;
    double m_recordingLevel = 0;

    KeyEventMonitor::MonitorId m_localKeyMonitor = 0;
    bool m_isApplyingProgrammaticFrame = false;
    bool m_pendingVoiceAutoStart = false;
    quint64 m_voiceStartGeneration = 0;
    quint64 m_openRequest = 0;
    // The window that had the keyboard when the panel appeared.
    std::optional<quint32> m_windowInFront;
    std::shared_ptr<char> m_alive = std::make_shared<char>();
};

} // namespace quillmot
