// The Ask run, its finishing and delivery, and what the controller keeps for the open Ask panel;
// stand-ins for the panel itself and the screen-capture workflow, which shortcuts already reach.
#include "app/AppDelegate.h"

#include "core/DebugLogger.h"
#include "openai/OpenAIClientError.h"
#include "panels/AskCaptureInstructionPanelController.h"
#include "storage/OutputStore.h"
#include "workflows/AskCapture/AskCaptureRules.h"
#include "workflows/AskCapture/AskResultDelivery.h"
#include "workflows/AskCapture/AskRun.h"

#include <algorithm>

namespace quillmot {

void AppDelegate::openAskPanel(const std::optional<QString> &initialInstruction, const std::optional<Helper> &helper)
{
    DebugLogger::log(QStringLiteral("ask panel open seam: helper=") + (helper ? helper->name : QStringLiteral("nil"))
        + QStringLiteral(" instruction=") + (initialInstruction ? QStringLiteral("given") : QStringLiteral("nil")));
    // Until the Ask panel exists the request is refused audibly.
    beep();
}

void AppDelegate::startCaptureWorkflow(const std::optional<QString> &initialInstruction)
{
    DebugLogger::log(QStringLiteral("capture workflow start seam: instruction=")
        + (initialInstruction ? QStringLiteral("given") : QStringLiteral("nil")));
}

void AppDelegate::hideAskCaptureInstructionPanel()
{
    if (m_askCaptureRuns->instructionRecording())
        cancelCurrentWorkflow();
    const std::shared_ptr<AskCaptureInstructionPanelController> &panel = m_askCaptureRuns->instructionPanel();
    if (!panel)
        return;
    panel->hide();
    if (panel->mode() == AskCaptureInstructionMode::ask) {
        m_askCaptureRuns->setFrozenSelection(QString());
        setAskSelectedTextIdle();
        m_askCaptureRuns->setActivePanelContext(std::nullopt);
    } else {
        // The waiting image goes with the panel; the Ask it was taken for stays open.
        m_askCaptureRuns->setPendingCaptureImage(std::nullopt);
        m_askCaptureRuns->setPendingCaptureRegion(std::nullopt);
    }
}

bool AppDelegate::isCaptureRegionSelectionOnScreen() const
{
    return m_askCaptureRuns->isRegionSelectionOnScreen();
}

} // namespace quillmot

// ---- The Ask run ----

namespace quillmot {
AskPanelContext AppDelegate::askPanelContext(const std::optional<Helper> &helper) const
{
    AskPanelContext context;
    if (!helper) {
        const AskWindowActionSettings &ask = shell.config.windowActions.ask;
        context.name = ask.name;
        context.symbolName = ask.symbolName;
        context.baselinePrompt = ask.baselinePrompt;
        context.outputMode = Helper::OutputMode::popupWindow;
        context.submitShortcutText = windowHotkeyDisplay(WindowHotkeyTarget::ask).value_or(QString());
        return context;
    }
    // Edits saved since the caller took its copy count; a helper gone from the list keeps its copy.
    Helper current = *helper;
    for (const Helper &candidate : shell.helpers) {
        if (candidate.id == helper->id) {
            current = candidate;
            break;
        }
    }
    context.helperID = current.id;
    context.name = current.name;
    context.symbolName = current.symbolName;
    context.baselinePrompt = current.prompt;
    context.outputMode = current.outputMode;
    context.submitShortcutText = current.hotkeyDisplay().value_or(QString());
    return context;
}

QString AppDelegate::askPrompt(const QString &runtimeInstruction, const QString &baselinePrompt)
{
    return AskCaptureRules::askPrompt(runtimeInstruction, baselinePrompt);
}

void AppDelegate::runAsk(const QString &instruction, const std::optional<AskPanelContext> &context,
    const std::optional<QString> &frozenSelection)
{
    m_askRun->start(instruction, context, frozenSelection);
}

void AppDelegate::setAskSelectedTextIdle()
{
    // The panel shows no selection state of its own yet.
}

QCoro::Task<void> AppDelegate::finishAskResult(OpenAIPromptResult result, AskFinishRequest request)
{
    const AskPanelContext &context = request.context;
    const auto fill = [&](auto &record) {
        record.source = OutputSource::ask;
        record.helperName = context.name;
        record.model = shell.config.openAI.model;
        record.sourceQuestion = request.runtimeInstruction;
        record.sourceContext = request.sourceContext;
        record.createdAt = clock().now();
    };
    const auto saveText = [&](const QString &markdown) -> std::optional<QString> {
        OutputRecord record;
        record.markdown = markdown;
        fill(record);
        try {
            const QString path = history.outputStore().save(record);
            DebugLogger::log(QStringLiteral("OpenAI output saved: source=ask, path=") + path);
            return path;
        } catch (const std::exception &error) {
            DebugLogger::log(QStringLiteral("Failed to save OpenAI output: ") + QString::fromUtf8(error.what()));
            return std::nullopt;
        }
    };
    const auto saveImages = [&](const std::optional<QString> &markdown,
                                const QList<OpenAIImageResult> &images) -> std::optional<SavedImageOutput> {
        ImageOutputRecord record;
        record.markdown = markdown;
        record.images = images;
        fill(record);
        try {
            SavedImageOutput saved = history.outputStore().saveImage(record);
            DebugLogger::log(QStringLiteral("OpenAI image output saved: source=ask, images=%1, markdownPath=%2")
                                 .arg(saved.imageFilePaths.size())
                                 .arg(saved.markdownFilePath));
            return saved;
        } catch (const std::exception &error) {
            DebugLogger::log(QStringLiteral("Failed to save OpenAI image output: ") + QString::fromUtf8(error.what()));
            return std::nullopt;
        }
    };
    const auto record
        = [&](const QString &outputText, const std::optional<QString> &outputFile, const QStringList &artifacts) {
              WorkflowHistoryRecord entry;
              entry.helperName = context.name;
              entry.sourceLabel = request.sourceLabel;
              entry.inputText = request.inputText;
              entry.userPromptText = request.userPromptText;
              entry.prompt = request.prompt;
              entry.outputText = outputText;
              entry.outputFilePath = outputFile;
              entry.artifactFilePaths = AskCaptureRules::mergedArtifactPaths(std::nullopt, artifacts);
              recordWorkflowHistoryEntry(request.historyEntryID, entry);
          };

    if (const auto *text = std::get_if<OpenAIPromptResult::Text>(&result.value)) {
        const QString trimmed = text->text.trimmed();
        if (trimmed.isEmpty())
            throw OpenAIClientError::emptyOutput();
        const std::optional<QString> file = saveText(trimmed);
        record(trimmed, file, file ? QStringList { *file } : QStringList());
        co_await m_askDelivery->deliverText(trimmed, context.outputMode, file, context.name);
        co_return;
    }
    if (const auto *image = std::get_if<OpenAIPromptResult::Image>(&result.value)) {
        const QString extension = AskCaptureRules::imageFileExtension(image->mimeType);
        const std::optional<SavedImageOutput> saved
            = saveImages(std::nullopt, { OpenAIImageResult { image->data, image->mimeType, extension } });
        const std::optional<QString> file = saved ? std::optional(saved->markdownFilePath) : std::nullopt;
        record(file.value_or(QStringLiteral("[Image output]")), file, AskCaptureRules::imageArtifactPaths(saved));
        co_await m_askDelivery->deliverImage(
            ClipboardImage { image->data, image->mimeType, extension }, context.outputMode, file, context.name);
        co_return;
    }
    const auto &multimodal = std::get<OpenAIPromptResult::Multimodal>(result.value);
    const QString trimmedText = multimodal.text.value_or(QString()).trimmed();
    if (multimodal.images.isEmpty() && trimmedText.isEmpty())
        throw OpenAIClientError::emptyOutput();
    std::optional<SavedImageOutput> savedImages;
    if (!multimodal.images.isEmpty())
        savedImages = saveImages(multimodal.text, multimodal.images);
    std::optional<QString> textFile;
    if (!savedImages && multimodal.text)
        textFile = saveText(*multimodal.text);
    const std::optional<QString> imageFile = savedImages ? std::optional(savedImages->markdownFilePath) : std::nullopt;
    const std::optional<QString> file = imageFile ? imageFile : textFile;
    QStringList artifacts = AskCaptureRules::imageArtifactPaths(savedImages);
    if (textFile)
        artifacts << *textFile;
    record(!trimmedText.isEmpty() ? trimmedText : imageFile.value_or(QStringLiteral("[Multimodal output]")), file,
        artifacts);
    setSuccessStatus(context.name + QStringLiteral(" completed"), QStringLiteral("Result ready"), context.name, true);
    if (file) {
        DebugLogger::log(QStringLiteral("ask result: showing multimodal result panel; helper=%1, images=%2, "
                                        "textChars=%3, outputMode=%4, path=%5")
                             .arg(context.name)
                             .arg(multimodal.images.size())
                             .arg(multimodal.text.value_or(QString()).size())
                             .arg(toString(context.outputMode), *file));
        showResultPanel(*file, OutputSource::ask);
    }
    co_return;
}

QCoro::Task<void> AppDelegate::deliverAskTextResult(
    QString text, Helper::OutputMode outputMode, std::optional<QString> outputFile, QString helperName)
{
    co_await m_askDelivery->deliverText(std::move(text), outputMode, std::move(outputFile), std::move(helperName));
}

QCoro::Task<void> AppDelegate::deliverAskImageResult(
    ClipboardImage image, Helper::OutputMode outputMode, std::optional<QString> outputFile, QString helperName)
{
    co_await m_askDelivery->deliverImage(std::move(image), outputMode, std::move(outputFile), std::move(helperName));
}

void AppDelegate::showResultPanel(const QString &filePath, const std::optional<OutputSource> &source)
{
    if (source == OutputSource::ask || source == OutputSource::capture) {
        DebugLogger::log(QStringLiteral("result panel: show requested path=") + filePath);
        showResultFile(filePath);
        return;
    }
    DebugLogger::log(QStringLiteral("result panel: suppressed for source=%1 path=%2")
                         .arg(source ? rawValue(*source) : QStringLiteral("nil"), filePath));
}

namespace {

const Helper *askHelperWithID(const QList<Helper> &helpers, const QUuid &id)
{
    const auto found
        = std::find_if(helpers.cbegin(), helpers.cend(), [&id](const Helper &helper) { return helper.id == id; });
    return found == helpers.cend() ? nullptr : &*found;
}

} // namespace

RuntimeInputMode AppDelegate::activeAskInputMode() const
{
    const std::optional<AskPanelContext> &context = m_askCaptureRuns->activePanelContext();
    if (!context || !context->helperID)
        return shell.config.windowActions.ask.lastInputMode;
    const Helper *helper = askHelperWithID(shell.helpers, *context->helperID);
    return helper ? helper->askLastInputMode.value_or(RuntimeInputMode::voice) : RuntimeInputMode::voice;
}

bool AppDelegate::activeAskCompactViewPreference() const
{
    const std::optional<AskPanelContext> &context = m_askCaptureRuns->activePanelContext();
    if (!context || !context->helperID)
        return shell.config.windowActions.ask.lastCompactView;
    const Helper *helper = askHelperWithID(shell.helpers, *context->helperID);
    return helper ? helper->askLastCompactView.value_or(false) : false;
}

void AppDelegate::persistActiveAskInputMode(RuntimeInputMode mode)
{
    const std::optional<AskPanelContext> &context = m_askCaptureRuns->activePanelContext();
    if (!context)
        return;
    AppConfig changed = shell.config;
    if (!context->helperID) {
        if (changed.windowActions.ask.lastInputMode == mode)
            return;
        changed.windowActions.ask.lastInputMode = mode;
    } else {
        auto helper = std::find_if(changed.helpers.begin(), changed.helpers.end(),
            [&context](const Helper &candidate) { return candidate.id == *context->helperID; });
        if (helper == changed.helpers.end() || helper->askLastInputMode == mode)
            return;
        helper->askLastInputMode = mode;
    }
    try {
        saveConfiguration(changed);
    } catch (const std::exception &error) {
        setErrorStatus(QStringLiteral("Could not save Ask input mode"), QString::fromUtf8(error.what()),
            StatusPanelTerminalAction::openActivityLog(), true);
        return;
    }
    refreshPanels(true);
}

void AppDelegate::persistActiveAskCompactView(bool compact)
{
    const std::optional<AskPanelContext> &context = m_askCaptureRuns->activePanelContext();
    if (!context)
        return;
    AppConfig changed = shell.config;
    if (!context->helperID) {
        if (changed.windowActions.ask.lastCompactView == compact)
            return;
        changed.windowActions.ask.lastCompactView = compact;
    } else {
        auto helper = std::find_if(changed.helpers.begin(), changed.helpers.end(),
            [&context](const Helper &candidate) { return candidate.id == *context->helperID; });
        // A helper that never chose counts as the full layout.
        if (helper == changed.helpers.end() || helper->askLastCompactView.value_or(false) == compact)
            return;
        helper->askLastCompactView = compact;
    }
    try {
        saveConfiguration(changed);
    } catch (const std::exception &error) {
        setErrorStatus(QStringLiteral("Could not save Assistant panel layout"), QString::fromUtf8(error.what()),
            StatusPanelTerminalAction::openActivityLog(), true);
        return;
    }
    refreshPanels(true);
}

void AppDelegate::openActiveAskHelperEditorFromAskPanel()
{
    const std::optional<AskPanelContext> context = m_askCaptureRuns->activePanelContext();
    if (const std::shared_ptr<AskCaptureInstructionPanelController> &panel = m_askCaptureRuns->instructionPanel())
        panel->hide();
    m_askCaptureRuns->setFrozenSelection(QString());
    setAskSelectedTextIdle();
    m_askCaptureRuns->setActivePanelContext(std::nullopt);
    if (context && context->helperID && askHelperWithID(shell.helpers, *context->helperID)) {
        openCustomHelperEditorInHelpersPanel(*context->helperID);
        return;
    }
    openHelperEditWindow(QStringLiteral("ask"), false);
}

} // namespace quillmot
