/*
 * Builds the flow model, has a factory make a window around it, and wraps that window in the
 * presence handed out as the presentable window. Showing the window schedules one focus step on
 * the clock, which a close or the destructor cancels. Escape goes through closeWindow, and the
 * window's own close handler then tells the host. Without a model or window the same calls can
 * still be made and have no effect beyond a log line.
 */
#include "GeneratePromptWindowController.h"

#include "core/DebugLogger.h"
#include "ui/QuickAppWindow.h"
#include "ui/UiEngine.h"
#include "windows/AppWindowPresence.h"

void qml_register_types_Quillmot_Windows();

namespace quillmot {

GeneratePromptWindowController::GeneratePromptWindowController() = default;

GeneratePromptWindowController::GeneratePromptWindowController(Mode mode, PromptLanguageMode initialLanguageMode,
    GenerateCallback onGenerate, std::function<void(const QString &)> onCopy,
    std::function<void(PromptLanguageMode)> onLanguageModeChanged, std::function<void()> onClose, MakeWindow makeWindow,
    Clock &clock)
    : m_mode(mode)
    , m_clock(&clock)
    , m_onClose(std::move(onClose))
{
    // The factory receives a reference to this model, so the model is made first. Being declared
    // before m_window, it is also destroyed after it.
    m_model = std::make_unique<GeneratePromptFlowModel>(mode, initialLanguageMode,
        GeneratePromptFlowModel::Callbacks {
            .onGenerate = std::move(onGenerate),
            .onCopy = std::move(onCopy),
            .onLanguageModeChanged = std::move(onLanguageModeChanged),
        },
        clock);
    // Without a factory the model still works: generating and dictation go on, while showing only
    // logs.
    if (!makeWindow)
        return;
    m_window = makeWindow(*m_model);
    if (!m_window) {
        DebugLogger::log(QStringLiteral("generate prompt: the window could not be made"));
        return;
    }
    m_presence = std::make_unique<AppWindowPresence>(*m_window);
    m_presence->setLevel(WindowLevel::aboveFloating);
    m_window->escapeHandler = [this] {
        DebugLogger::log(QStringLiteral("generate prompt window cancelOperation"));
        closeWindow();
    };
    // The timer is cancelled before the host hears of the close, since the host may drop this
    // controller in its callback; that call therefore stays the last step.
    m_window->onClose = [this] {
        if (m_focusTimer) {
            m_clock->cancel(m_focusTimer);
            m_focusTimer = 0;
        }
        if (m_onClose)
            m_onClose();
    };
}

GeneratePromptWindowController::~GeneratePromptWindowController()
{
    if (m_focusTimer)
        m_clock->cancel(m_focusTimer);
    // Both handlers capture this controller. Detached here, they cannot run into a half-destroyed
    // object or call the host when the window goes.
    if (m_window) {
        m_window->escapeHandler = nullptr;
        m_window->onClose = nullptr;
    }
}

PresentableWindow *GeneratePromptWindowController::window() const
{
    return m_presence.get();
}

void GeneratePromptWindowController::showWindow()
{
    if (!m_window) {
        DebugLogger::log(QStringLiteral("generate prompt: there is no window to show"));
        return;
    }
    m_presence->setLevel(WindowLevel::aboveFloating);
    m_window->show();
    // The editor takes the keyboard once the window had time to come up; a controller dropped
    // before then cancels the step.
    if (m_focusTimer)
        m_clock->cancel(m_focusTimer);
    // One focus step is pending at a time: shows at 0 and 100 ms give a single focus at 220 ms.
    // The id returns to 0, meaning no timer, before the focus call, so nothing later cancels a
    // timer that has already fired.
    m_focusTimer = m_clock->schedule(focusDelay, [this] {
        m_focusTimer = 0;
        focusDescriptionInput();
    });
}

void GeneratePromptWindowController::closeWindow()
{
    // A window already hidden gets no second close.
    if (m_window && m_window->isVisible())
        m_window->close();
}

void GeneratePromptWindowController::controlReturn()
{
    if (m_model)
        m_model->generate();
}

void GeneratePromptWindowController::appendDictatedText(const QString &text)
{
    if (m_model)
        m_model->appendDictatedText(text);
}

bool GeneratePromptWindowController::focusDescriptionInput()
{
    return m_model && m_model->focusInputTextView();
}

std::unique_ptr<AppWindow> GeneratePromptWindowController::makeQuickWindow(GeneratePromptFlowModel &model)
{
    UiEngine::registerTypes(&qml_register_types_Quillmot_Windows);
    QuickAppWindow::Options options;
    options.source
        = UiEngine::fileUrl(QStringLiteral("Quillmot/Windows"), QStringLiteral("GeneratePromptFlowView.qml"));
    options.title = QStringLiteral("Generate Prompt");
    options.contentSize = QSize(contentWidth, contentHeight);
    options.fixedSize = true;
    options.minimizable = false;
    // No autosave name: the window opens centred.
    return std::make_unique<QuickAppWindow>(std::move(options), &model);
}

} // namespace quillmot
