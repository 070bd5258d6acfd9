#pragma once

#include "core/Clock.h"
#include "model/RuntimeInputMode.h"
#include "panels/Ask/AskPanelModel.h"
#include "panels/Ask/CaptureFullscreenPreviewController.h"
#include "panels/AskCaptureInstructionPanelController.h"
#include "panels/PanelWindow.h"
#include "platform/KeyEventMonitor.h"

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
        std::function<void(const QString &instruction, const QString &filePath)> onLoadImageFile;
        std::function<void()> onRemoveCapture;
        std::function<void()> onStartVoice;
        // True: the transcript is submitted as soon as it arrives.
        std::function<void(bool autoSubmit)> onStopVoice;
        std::function<void()> onCancelVoice;
        std::function<void(RuntimeInputMode)> onInputModeChanged;
        std::function<void()> onEditHelper;
        std::function<void()> onClose;
        std::function<void(bool isCompactView)> onCompactViewChanged;
        // The panel left the screen, closed or stepping aside: what was opened over it goes too.
        std::function<void()> onHidden;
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
        // The panel's QML view, used when no window is given.
        QUrl viewSource;
        // The full-screen preview of the attached picture: its QML view, or its window (tests).
        QUrl previewViewSource;
        std::function<std::unique_ptr<PanelWindow>(CaptureFullscreenPreviewModel &)> makePreviewWindow;
    };

    // The user-defaults keys of the two remembered positions.
    static QString originKey(bool compact);

    AskPanelController(Callbacks callbacks, Environment environment, std::unique_ptr<PanelWindow> window = nullptr);
    ~AskPanelController() override;

    // ---- Called by the application controller ----
    bool isVisible() const override { return m_window->isVisible(); }
    bool isRecording() const override { return m_model->isRecording(); }
    bool isRunning() const override { return m_model->isRunning(); }
    void setRunning(bool running) override { m_model->setRunning(running); }
    AskCaptureInstructionMode mode() const override { return m_model->mode(); }
    void show(AskCaptureInstructionMode mode) override
    {
        AskPanelOpening opening;
        opening.mode = mode;
        show(opening, false, std::nullopt);
    }
    // Opens or re-opens the panel with `opening`, as the request holding `ticket` (a number from
    // the model's beginOpenRequest) when one is given: false, and nothing shown, when a newer
    // request exists. With `autoStartVoice` a dictation starts on the next turn.
    bool show(const AskPanelOpening &opening, bool autoStartVoice, std::optional<quint64> ticket);
    // Closes the panel and resets what belongs to one use; neither reports the close nor cancels a
    // dictation (the caller does that).
    void hide() override;
    // Leaves the screen for a moment (a screen capture asked from it), keeping everything the
    // user put in it; comeBack() shows it again as it was, holding the keyboard.
    void stepAside();
    void comeBack();
    // After "Add Image" closed without a file: the panel holds the keyboard again, and an idle
    // spoken panel listens again.
    void returnFromImagePicker();
    void submitFromHotkey() override;
    void addCapture() override;
    void setRecording(bool recording) override;
    void setCompactView(bool compact);
    // Dictated text joins the instruction after a blank line; a hidden panel opens again with it.
    void appendInstruction(const QString &text);
    // After the image dialog or an image load: dictation starts again in an idle voice panel.
    void resumeVoiceIfNeeded();
    // The image a capture run sends: the annotated one, else the captured one.
    std::optional<ClipboardImage> currentCaptureImage() const { return m_model->currentCaptureImage(); }

    // ---- The panel's own actions (its view and its keys) ----
    void submit();
    void submitRecording();
    void loadImage();
    void loadImageFile(const QString &filePath);
    void removeCapture();
    // Shows the attached picture alone over the whole screen; nothing without one.
    void expandCapture();
    void editHelper();
    void switchInputMode(RuntimeInputMode target);
    void toggleCompactView();
    void closeFromView();
    // The window manager's close request: the panel closes through `onClose`; the window stays.
    bool windowShouldClose();

    // ---- State the view shows ----
    AskPanelModel &model() { return *m_model; }
    const AskPanelModel &model() const { return *m_model; }
    QSize currentPanelSize() const;
    // Made at the first expandCapture(), kept for the panel's life.
    CaptureFullscreenPreviewController *fullscreenPreview() const { return m_fullscreenPreview.get(); }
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
    bool canChangeCompactView() const;
    QString trimmedInstruction() const { return m_model->instruction().trimmed(); }
    void reopen();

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
    std::unique_ptr<AskPanelModel> m_model;
    std::unique_ptr<PanelWindow> m_window; // after the model: the view lets go of it first
    std::unique_ptr<CaptureFullscreenPreviewController> m_fullscreenPreview;
    QUrl m_previewViewSource;
    std::function<std::unique_ptr<PanelWindow>(CaptureFullscreenPreviewModel &)> m_makePreviewWindow;

    KeyEventMonitor::MonitorId m_localKeyMonitor = 0;
    bool m_isApplyingProgrammaticFrame = false;
    quint64 m_voiceStartGeneration = 0;
    // The window that had the keyboard when the panel appeared.
    std::optional<quint32> m_windowInFront;
    std::shared_ptr<char> m_alive = std::make_shared<char>();
};

} // namespace quillmot
