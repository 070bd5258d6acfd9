#pragma once

#include "model/RuntimeInputMode.h"
#include "panels/Ask/AskPanelTypes.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

namespace quillmot {

// What one opening of the panel sets (the rest of the panel's state stays).
struct AskPanelOpening {
    AskCaptureInstructionMode mode = AskCaptureInstructionMode::ask;
    std::optional<QString> initialInstruction;
    std::optional<AskCapturePreview> capturePreview;
    RuntimeInputMode inputMode = RuntimeInputMode::voice;
    std::optional<QString> submitHotkeyDisplay;
    std::optional<QString> displayTitle; // blank or none: "Assistant"
    std::optional<QString> displaySymbolName; // blank or none: the mode's own symbol
    bool isCompactView = false; // honoured in voice input only
};

// The Ask panel's state: what the panel submits, its header, the instruction being typed or
// dictated, the attached picture, the input mode, the dictation clock and level, the
// selected-text indicator and the layout. The controller writes it; the view reads it, writes
// only the instruction, and reports what the user does through the invokable intents, which the
// controller turns into effects through the `view*` callbacks.
class AskPanelModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The Ask panel's controller makes its model.")
    // The header.
    Q_PROPERTY(QString displayTitle READ displayTitle NOTIFY headerChanged FINAL)
    Q_PROPERTY(QString displaySymbolName READ displaySymbolName NOTIFY headerChanged FINAL)
    Q_PROPERTY(bool captureMode READ isCaptureMode NOTIFY headerChanged FINAL)
    // The instruction, typed (two-way) or dictated.
    Q_PROPERTY(QString instruction READ instruction WRITE setInstruction NOTIFY instructionChanged FINAL)
    Q_PROPERTY(bool canSubmit READ canSubmit NOTIFY submitStateChanged FINAL)
    Q_PROPERTY(QString submitLabel READ submitLabel NOTIFY submitStateChanged FINAL)
    Q_PROPERTY(bool submitEnabled READ submitEnabled NOTIFY submitStateChanged FINAL)
    Q_PROPERTY(QString compactSendLabel READ compactSendLabel NOTIFY submitStateChanged FINAL)
    Q_PROPERTY(bool compactSendEnabled READ compactSendEnabled NOTIFY submitStateChanged FINAL)
    // Runs and dictation.
    Q_PROPERTY(bool isRunning READ isRunning NOTIFY submitStateChanged FINAL)
    Q_PROPERTY(bool isRecording READ isRecording NOTIFY submitStateChanged FINAL)
    Q_PROPERTY(bool keyboardInput READ isKeyboardInput NOTIFY layoutChanged FINAL)
    Q_PROPERTY(QString recordingClockLine READ recordingClockLine NOTIFY recordingProgressChanged FINAL)
    Q_PROPERTY(double recordingLevel READ recordingLevel NOTIFY recordingProgressChanged FINAL)
    // The selected-text indicator.
    Q_PROPERTY(bool selectedTextFound READ isSelectedTextFound NOTIFY selectedTextChanged FINAL)
    Q_PROPERTY(QString selectedTextHint READ selectedTextHint NOTIFY selectedTextChanged FINAL)
    // Layout.
    Q_PROPERTY(bool isCompactView READ isCompactView NOTIFY layoutChanged FINAL)
    Q_PROPERTY(bool showsCompactLayout READ showsCompactLayout NOTIFY layoutChanged FINAL)
    Q_PROPERTY(bool compactToggleEnabled READ compactToggleEnabled NOTIFY layoutChanged FINAL)
    // The attached picture: a data URL of its bytes for the thumbnail, empty without one.
    Q_PROPERTY(bool hasCapturePreview READ hasCapturePreview NOTIFY layoutChanged FINAL)
    Q_PROPERTY(QUrl capturePreviewSource READ capturePreviewSource NOTIFY layoutChanged FINAL)

public:
    explicit AskPanelModel(QObject *parent = nullptr);
    ~AskPanelModel() override;

    // ---- Opening and closing ----
    // Each opening request takes a ticket before it waits for anything (the selection, the
    // helper); only the newest ticket may apply what it found, so a slow older request never
    // overwrites the title and context of a newer one.
    quint64 beginOpenRequest();
    bool isCurrentOpenRequest(quint64 ticket) const { return ticket == m_openSequence; }
    // Applies an opening for `ticket`; false (and nothing changed) when a newer request exists.
    bool applyOpening(quint64 ticket, const AskPanelOpening &opening);
    // The per-use state goes; the header, mode, input mode, hotkey text and indicator stay.
    void resetAfterClose();

    // ---- Fields ----
    AskCaptureInstructionMode mode() const { return m_mode; }
    void setMode(AskCaptureInstructionMode mode);
    bool isCaptureMode() const { return m_mode == AskCaptureInstructionMode::capture; }
    QString displayTitle() const { return m_displayTitle; }
    QString displaySymbolName() const { return m_displaySymbolName; }
    void setHeader(const QString &title, const QString &symbolName);
    QString instruction() const { return m_instruction; }
    void setInstruction(const QString &instruction);
    // Dictated text joins the instruction after a blank line; false when it was blank.
    bool appendDictation(const QString &text);
    bool isRunning() const { return m_isRunning; }
    void setRunning(bool running);
    bool isRecording() const { return m_isRecording; }
    // Starting or ending a recording starts the clock and the level at 0.
    void setRecording(bool recording);
    double recordingElapsedSeconds() const { return m_recordingElapsedSeconds; }
    double recordingLevel() const { return m_recordingLevel; }
    void setRecordingProgress(double elapsedSeconds, double level);
    const std::optional<AskCapturePreview> &capturePreview() const { return m_capturePreview; }
    const std::optional<ClipboardImage> &annotatedCaptureImage() const { return m_annotatedCaptureImage; }
    // The picture and the image a capture run sends come and go together.
    void setCapturePreview(const std::optional<AskCapturePreview> &preview);
    // What a capture run sends: the annotated image, else the preview's source image.
    std::optional<ClipboardImage> currentCaptureImage() const;
    RuntimeInputMode inputMode() const { return m_inputMode; }
    bool isKeyboardInput() const { return m_inputMode == RuntimeInputMode::keyboard; }
    // Keyboard input clears the compact flag.
    void setInputMode(RuntimeInputMode mode);
    const std::optional<QString> &submitHotkeyDisplay() const { return m_submitHotkeyDisplay; }
    void setSubmitHotkeyDisplay(const std::optional<QString> &display);
    const AskSelectedTextState &selectedTextState() const { return m_selectedTextState; }
    QString selectedTextPreview() const { return m_selectedTextPreview; }
    // The preview is kept trimmed.
    void setSelectedTextState(const AskSelectedTextState &state, const QString &preview);
    // The same for an opening request's ticket; false when a newer request exists.
    bool applySelectedTextState(quint64 ticket, const AskSelectedTextState &state, const QString &preview);
    bool isCompactView() const { return m_isCompactView; }
    // Refused (false) outside voice input.
    bool setCompactView(bool compact);
    bool isVoiceStartPending() const { return m_voiceStartPending; }
    void setVoiceStartPending(bool pending) { m_voiceStartPending = pending; }

    // ---- Derived ----
    bool canSubmit() const;
    QString submitLabel() const;
    bool submitEnabled() const;
    QString compactSendLabel() const;
    bool compactSendEnabled() const;
    QString recordingClockLine() const;
    bool isSelectedTextFound() const { return m_selectedTextState.isFound(); }
    QString selectedTextHint() const;
    bool showsCompactLayout() const;
    bool compactToggleEnabled() const;
    bool hasCapturePreview() const { return m_capturePreview.has_value(); }
    QUrl capturePreviewSource() const { return m_capturePreviewSource; }

    // ---- What the view reports (called from QML) ----
    Q_INVOKABLE void submit();
    Q_INVOKABLE void submitRecording();
    Q_INVOKABLE void addCapture();
    Q_INVOKABLE void loadImage();
    // Whether a drag over the Add File button would be taken (for its highlight).
    Q_INVOKABLE bool acceptsDrop(const QList<QUrl> &urls, const QString &text) const;
    // A drop on the Add File button: true when it was taken (Ask mode, not running, a local file).
    Q_INVOKABLE bool dropImageFiles(const QList<QUrl> &urls, const QString &text);
    Q_INVOKABLE void removeCapture();
    Q_INVOKABLE void expandCapture();
    Q_INVOKABLE void switchToVoiceInput();
    Q_INVOKABLE void switchToKeyboardInput();
    Q_INVOKABLE void close();
    Q_INVOKABLE void toggleCompactView();

    // What those reports do; set by the controller.
    std::function<void()> viewSubmit;
    std::function<void()> viewSubmitRecording;
    std::function<void()> viewAddCapture;
    std::function<void()> viewLoadImage;
    std::function<void(const QString &filePath)> viewLoadImageFile;
    std::function<void()> viewRemoveCapture;
    std::function<void()> viewExpandCapture;
    std::function<void(RuntimeInputMode mode)> viewSwitchInputMode;
    std::function<void()> viewClose;
    std::function<void()> viewToggleCompactView;

Q_SIGNALS:
    void headerChanged();
    void instructionChanged();
    void submitStateChanged();
    void recordingProgressChanged();
    void selectedTextChanged();
    void layoutChanged();
    // The panel is back from a step-aside (a capture, the image picker) that ended without a
    // picture: the keyboard goes where an opening puts it, whatever the step-aside left.
    void keyboardReturned();

private:
    // Publishes the thumbnail of the current picture for the view, withdrawing the last one.
    void refreshCapturePreviewSource();

    AskCaptureInstructionMode m_mode = AskCaptureInstructionMode::ask;
    QString m_displayTitle;
    QString m_displaySymbolName;
    QString m_instruction;
    bool m_isRunning = false;
    bool m_isRecording = false;
    std::optional<AskCapturePreview> m_capturePreview;
    QUrl m_capturePreviewSource;
    std::optional<ClipboardImage> m_annotatedCaptureImage;
    RuntimeInputMode m_inputMode = RuntimeInputMode::voice;
    double m_recordingElapsedSeconds = 0;
    double m_recordingLevel = 0;
    std::optional<QString> m_submitHotkeyDisplay;
    AskSelectedTextState m_selectedTextState;
    QString m_selectedTextPreview;
    bool m_isCompactView = false;
    bool m_voiceStartPending = false;
    quint64 m_openSequence = 0;
};

} // namespace quillmot
