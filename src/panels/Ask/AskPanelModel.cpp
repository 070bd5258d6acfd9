/*
 * Holds the Ask panel's state and tells the view, through grouped change signals, when to read it
 * again. Setters store the new value first and then emit the signal for each group of properties
 * that depends on it. Labels, enabled flags and layout choices are not stored but worked out by
 * AskPanelRules from the current fields. An opening takes a ticket from beginOpenRequest() and
 * hands it back to applyOpening(), which refuses one that has been overtaken. User actions travel
 * the other way: the invokable methods change no state here and only pass the action to the
 * `view*` callbacks.
 */
#include "panels/Ask/AskPanelModel.h"

#include "panels/Ask/AskPanelRules.h"

#include "ui/UiEngine.h"

namespace quillmot {
namespace {

const QString askPanelDefaultTitle = QStringLiteral("Assistant");

QString askPanelDefaultSymbol(AskCaptureInstructionMode mode)
{
    return mode == AskCaptureInstructionMode::capture ? QStringLiteral("camera.viewfinder")
                                                      : QStringLiteral("sparkles");
}

// Missing, empty and whitespace-only text all end up as the fallback; other text is returned
// without its outer spaces.
QString askPanelTrimmedOr(const std::optional<QString> &text, const QString &fallback)
{
    const QString trimmed = text.value_or(QString()).trimmed();
    return trimmed.isEmpty() ? fallback : trimmed;
}

// The thumbnail is 44 points; twice that covers a scale-2 screen. A small PNG made once keeps
// the view from decoding (or re-encoding) a picture of several megabytes on every layout change.
constexpr int askPanelThumbnailPixels = 88;

QImage askPanelThumbnail(const std::optional<AskCapturePreview> &preview)
{
    if (!preview)
        return {};
    // The preview may come without a decoded image, in which case its encoded bytes are decoded
    // here. Bytes that cannot be decoded leave a null image, which skips the scaling and is
    // returned as it is.
    QImage image = preview->image;
    if (image.isNull())
        image = QImage::fromData(preview->sourceImage.data);
    // Expanding makes the picture cover the square, so the shorter side becomes 88 and the longer
    // one overshoots: 1760 x 880 turns into 176 x 88. A picture with both sides at 88 or less
    // keeps its size.
    if (image.width() > askPanelThumbnailPixels || image.height() > askPanelThumbnailPixels)
        image = image.scaled(
            askPanelThumbnailPixels, askPanelThumbnailPixels, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    return image;
}

// Calling an empty std::function throws, so a callback that was not set is skipped.
template <typename F> void askPanelCall(const F &callback)
{
    if (callback)
        callback();
}

} // namespace

AskPanelModel::AskPanelModel(QObject *parent)
    : QObject(parent)
    , m_displayTitle(askPanelDefaultTitle)
    , m_displaySymbolName(askPanelDefaultSymbol(AskCaptureInstructionMode::ask))
{
}

AskPanelModel::~AskPanelModel()
{
    // Withdraws the published thumbnail so that it does not outlast the model that published it.
    UiEngine::withdrawPicture(m_capturePreviewSource);
}

quint64 AskPanelModel::beginOpenRequest()
{
    // Taking a ticket at once outdates the earlier ones: after tickets 1 and 2 are handed out,
    // only 2 passes isCurrentOpenRequest().
    return ++m_openSequence;
}

// Assigns the fields directly rather than through the setters, so no signal goes out until the
// whole opening is in place and a handler never reads a mix of old and new state.
bool AskPanelModel::applyOpening(quint64 ticket, const AskPanelOpening &opening)
{
    if (!isCurrentOpenRequest(ticket))
        return false;
    m_mode = opening.mode;
    m_displayTitle = askPanelTrimmedOr(opening.displayTitle, askPanelDefaultTitle);
    m_displaySymbolName = askPanelTrimmedOr(opening.displaySymbolName, askPanelDefaultSymbol(opening.mode));
    m_capturePreview = opening.capturePreview;
    refreshCapturePreviewSource();
    m_annotatedCaptureImage
        = opening.capturePreview ? std::optional(opening.capturePreview->sourceImage) : std::nullopt;
    m_inputMode = opening.inputMode;
    // A capture opening drops the selected-text state; an Ask opening keeps what is there until
    // setSelectedTextState() replaces it.
    if (opening.mode == AskCaptureInstructionMode::capture)
        m_selectedTextState = AskSelectedTextState::idle();
    m_submitHotkeyDisplay = opening.submitHotkeyDisplay;
    m_voiceStartPending = false;
    m_instruction = opening.initialInstruction.value_or(QString());
    m_isRunning = false;
    // Keeps the rule that the compact flag is set only in voice input, which setCompactView() and
    // setInputMode() also uphold.
    m_isCompactView = opening.isCompactView && opening.inputMode == RuntimeInputMode::voice;
    Q_EMIT headerChanged();
    Q_EMIT instructionChanged();
    Q_EMIT submitStateChanged();
    Q_EMIT selectedTextChanged();
    Q_EMIT layoutChanged();
    return true;
}

// The ticket counter is left alone, so a request still waiting when the panel closes can apply its
// opening afterwards.
void AskPanelModel::resetAfterClose()
{
    m_instruction.clear();
    m_voiceStartPending = false;
    m_isRecording = false;
    m_isRunning = false;
    m_isCompactView = false;
    m_capturePreview.reset();
    refreshCapturePreviewSource();
    m_annotatedCaptureImage.reset();
    Q_EMIT instructionChanged();
    Q_EMIT submitStateChanged();
    Q_EMIT layoutChanged();
}

void AskPanelModel::setMode(AskCaptureInstructionMode mode)
{
    if (m_mode == mode)
        return;
    m_mode = mode;
    Q_EMIT headerChanged();
    // The layout depends on the mode too, through showsCompactLayout().
    Q_EMIT layoutChanged();
}

void AskPanelModel::setHeader(const QString &title, const QString &symbolName)
{
    if (m_displayTitle == title && m_displaySymbolName == symbolName)
        return;
    m_displayTitle = title;
    m_displaySymbolName = symbolName;
    Q_EMIT headerChanged();
}

void AskPanelModel::setInstruction(const QString &instruction)
{
    // The view's text field is bound both ways, so stopping on equal text keeps an edit from
    // echoing back and forth.
    if (m_instruction == instruction)
        return;
    m_instruction = instruction;
    Q_EMIT instructionChanged();
    Q_EMIT submitStateChanged();
}

bool AskPanelModel::appendDictation(const QString &text)
{
    const std::optional<QString> joined = AskPanelRules::appendedInstruction(m_instruction, text);
    if (!joined)
        return false;
    setInstruction(*joined);
    return true;
}

void AskPanelModel::setRunning(bool running)
{
    if (m_isRunning == running)
        return;
    m_isRunning = running;
    Q_EMIT submitStateChanged();
    // compactToggleEnabled depends on the running flag but is announced by layoutChanged.
    Q_EMIT layoutChanged();
}

void AskPanelModel::setRecording(bool recording)
{
    // A recording that has begun fulfils the pending voice start; ending one leaves the flag as it
    // is.
    if (recording)
        m_voiceStartPending = false;
    const bool changed = m_isRecording != recording;
    m_isRecording = recording;
    setRecordingProgress(0, 0);
    if (changed)
        Q_EMIT submitStateChanged();
}

void AskPanelModel::setRecordingProgress(double elapsedSeconds, double level)
{
    if (m_recordingElapsedSeconds == elapsedSeconds && m_recordingLevel == level)
        return;
    m_recordingElapsedSeconds = elapsedSeconds;
    m_recordingLevel = level;
    Q_EMIT recordingProgressChanged();
}

void AskPanelModel::setCapturePreview(const std::optional<AskCapturePreview> &preview)
{
    m_capturePreview = preview;
    refreshCapturePreviewSource();
    m_annotatedCaptureImage = preview ? std::optional(preview->sourceImage) : std::nullopt;
    Q_EMIT layoutChanged();
}

// Emits nothing itself, so callers must emit layoutChanged afterwards for the view to pick up the
// new URL. Without a usable picture the URL becomes empty.
void AskPanelModel::refreshCapturePreviewSource()
{
    UiEngine::withdrawPicture(m_capturePreviewSource);
    const QImage thumbnail = askPanelThumbnail(m_capturePreview);
    m_capturePreviewSource = thumbnail.isNull() ? QUrl() : UiEngine::publishPicture(thumbnail);
}

std::optional<ClipboardImage> AskPanelModel::currentCaptureImage() const
{
    if (m_annotatedCaptureImage)
        return m_annotatedCaptureImage;
    if (m_capturePreview)
        return m_capturePreview->sourceImage;
    return std::nullopt;
}

void AskPanelModel::setInputMode(RuntimeInputMode mode)
{
    if (m_inputMode == mode)
        return;
    m_inputMode = mode;
    // Going back to voice does not restore the compact view; it has to be asked for again.
    if (mode == RuntimeInputMode::keyboard)
        m_isCompactView = false;
    Q_EMIT layoutChanged();
}

// No signal is needed, since this text is not a property the view binds to.
void AskPanelModel::setSubmitHotkeyDisplay(const std::optional<QString> &display)
{
    m_submitHotkeyDisplay = display;
}

void AskPanelModel::setSelectedTextState(const AskSelectedTextState &state, const QString &preview)
{
    m_selectedTextState = state;
    m_selectedTextPreview = preview.trimmed();
    Q_EMIT selectedTextChanged();
}

bool AskPanelModel::applySelectedTextState(quint64 ticket, const AskSelectedTextState &state, const QString &preview)
{
    if (!isCurrentOpenRequest(ticket))
        return false;
    setSelectedTextState(state, preview);
    return true;
}

// The result says whether the request was allowed, not whether anything changed: asking for the
// current state returns true without a signal, and turning compact off is accepted in either input
// mode.
bool AskPanelModel::setCompactView(bool compact)
{
    if (compact && m_inputMode != RuntimeInputMode::voice)
        return false;
    if (m_isCompactView != compact) {
        m_isCompactView = compact;
        Q_EMIT layoutChanged();
    }
    return true;
}

bool AskPanelModel::canSubmit() const
{
    return AskPanelRules::canSubmit(m_instruction, m_isRunning, m_isRecording);
}

QString AskPanelModel::submitLabel() const
{
    return AskPanelRules::submitLabel(m_isRunning, m_isRecording);
}

bool AskPanelModel::submitEnabled() const
{
    return AskPanelRules::submitEnabled(m_instruction, m_isRunning, m_isRecording);
}

QString AskPanelModel::compactSendLabel() const
{
    return AskPanelRules::compactSendLabel(m_isRunning);
}

bool AskPanelModel::compactSendEnabled() const
{
    return AskPanelRules::compactSendEnabled(m_isRunning, m_isRecording);
}

QString AskPanelModel::recordingClockLine() const
{
    return AskPanelRules::recordingClockLine(m_recordingElapsedSeconds);
}

QString AskPanelModel::selectedTextHint() const
{
    return AskPanelRules::selectedTextHint(m_selectedTextState, m_selectedTextPreview);
}

bool AskPanelModel::showsCompactLayout() const
{
    return AskPanelRules::showsCompactLayout(m_isCompactView, m_mode, m_inputMode);
}

bool AskPanelModel::compactToggleEnabled() const
{
    return AskPanelRules::compactToggleEnabled(m_isRunning, m_inputMode, m_capturePreview.has_value());
}

void AskPanelModel::submit()
{
    askPanelCall(viewSubmit);
}

void AskPanelModel::submitRecording()
{
    askPanelCall(viewSubmitRecording);
}

void AskPanelModel::addCapture()
{
    askPanelCall(viewAddCapture);
}

void AskPanelModel::loadImage()
{
    askPanelCall(viewLoadImage);
}

// Tests the same conditions as dropImageFiles(), so the highlight promises only what a drop would
// accept; keep the two in step.
bool AskPanelModel::acceptsDrop(const QList<QUrl> &urls, const QString &text) const
{
    return m_mode == AskCaptureInstructionMode::ask && !m_isRunning
        && AskPanelRules::droppedImageFilePath(urls, text).has_value();
}

bool AskPanelModel::dropImageFiles(const QList<QUrl> &urls, const QString &text)
{
    if (m_mode != AskCaptureInstructionMode::ask || m_isRunning)
        return false;
    const std::optional<QString> path = AskPanelRules::droppedImageFilePath(urls, text);
    if (!path)
        return false;
    if (viewLoadImageFile)
        viewLoadImageFile(*path);
    return true;
}

void AskPanelModel::removeCapture()
{
    askPanelCall(viewRemoveCapture);
}

void AskPanelModel::expandCapture()
{
    askPanelCall(viewExpandCapture);
}

// The input mode changes only if the callback's owner calls setInputMode().
void AskPanelModel::switchToVoiceInput()
{
    if (viewSwitchInputMode)
        viewSwitchInputMode(RuntimeInputMode::voice);
}

void AskPanelModel::switchToKeyboardInput()
{
    if (viewSwitchInputMode)
        viewSwitchInputMode(RuntimeInputMode::keyboard);
}

void AskPanelModel::close()
{
    askPanelCall(viewClose);
}

void AskPanelModel::toggleCompactView()
{
    askPanelCall(viewToggleCompactView);
}

} // namespace quillmot
