#include "panels/HelpersPanelController.h"

#include "core/DebugLogger.h"
#include "core/LogText.h"
#include "panels/PanelViews.h"
#include "panels/QuickPanelWindow.h"
#include "platform/Workspace.h"

#include <QLocale>

#include <algorithm>
#include <cmath>
#include <utility>

namespace quillmot {
namespace {

using namespace std::chrono_literals;

constexpr auto showFade = 100ms;
constexpr auto contentFade = 120ms;
constexpr auto animatedResize = 220ms;
constexpr auto activationDelay = 50ms;
constexpr auto outsideClickGrace = 250ms;
// How long the keys that run stay held after the panel came back on a helper just made: a second
// Return pressed in the rhythm of the first lands within it.
constexpr auto madeHelperKeyHold = 1000ms;
constexpr auto frameTraceInterval = 16ms; // 60 samples a second
constexpr double heightTolerance = 0.5;
constexpr double hiddenContentOpacity = 0.01;
constexpr double minimumListHeight = 180;
constexpr double maximumListHeight = 2000;
constexpr int screenEdgeMargin = 12; // kept free between the panel and the usable area's edges

// Key table codes of the keys the list acts on.
constexpr quint16 returnKey = 36;
constexpr quint16 keypadEnterKey = 76;
constexpr quint16 tabKey = 48;
constexpr quint16 downArrowKey = 125;
constexpr quint16 upArrowKey = 126;
constexpr quint16 nKey = 45;

// A number as the shortest decimal that reads back the same, always with a fraction ("280.0").
QString plain(double value)
{
    QString text = QString::number(value, 'g', QLocale::FloatingPointShortest);
    if (!text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e')) && !text.contains(QLatin1Char('n')))
        text += QStringLiteral(".0");
    return text;
}

QString fixed1(double value)
{
    return QString::asprintf("%.1f", value);
}

QString fixed1(const std::optional<double> &value)
{
    return value ? fixed1(*value) : QStringLiteral("n/a");
}

QString rectText(const QRect &rect)
{
    return QStringLiteral("{{%1, %2}, {%3, %4}}")
        .arg(plain(rect.x()), plain(rect.y()), plain(rect.width()), plain(rect.height()));
}

void call(const std::function<void()> &callback)
{
    if (callback)
        callback();
}

} // namespace

// A running frame trace: the panel's frame sampled 60 times a second during a mode transition,
// each sample relative to the frame at the start.
struct HelpersPanelController::FrameTraceContext {
    QString label;
    QElapsedTimer startedAt;
    QRect baselinePanelFrame;
    std::optional<double> baselineHostingScreenTopY;
    std::optional<double> baselineSearchFieldScreenTopY;
    Clock::TimerId timer = 0;
};

HelpersPanelController::HelpersPanelController(
    Callbacks callbacks, Environment environment, std::unique_ptr<PanelWindow> window)
    : m_callbacks(std::move(callbacks))
    , m_clock(environment.clock ? *environment.clock : Clock::system())
    , m_keyEventMonitor(environment.keyEventMonitor)
    , m_workspace(environment.workspace)
    , m_webSite(environment.webSite)
    , m_model(std::make_unique<HelpersPanelModel>(m_clock))
    , m_window(window ? std::move(window)
                      : std::make_unique<QuickPanelWindow>(QuickPanelWindow::Kind::keyCapable,
                          panelViewUrl(QStringLiteral("HelpersPanelView.qml")), m_model.get(), QSize(panelWidth, 280),
                          QStringLiteral("helpers"), 16))
{
    configureWindow();
}

HelpersPanelController::~HelpersPanelController()
{
    if (m_keyboardHold)
        dropKeyboardHold(QStringLiteral("panelGone"));
    removeKeyMonitor();
    removeOutsideClickMonitor();
    if (m_frameTraceContext && m_frameTraceContext->timer)
        m_clock.cancel(m_frameTraceContext->timer);
}

void HelpersPanelController::later(std::chrono::milliseconds delay, std::function<void()> step)
{
    const std::weak_ptr<char> alive = m_alive;
    m_clock.schedule(delay, [alive, step = std::move(step)] {
        if (alive.lock())
            step();
    });
}

// ---- Window ----

void HelpersPanelController::configureWindow()
{
    m_window->onCloseRequest = [this] { windowShouldClose(); };
    // Escape closes the panel from the list and saves and leaves the editor.
    m_window->escapeHandler = [this] {
        if (m_model->mode().isList())
            call(m_callbacks.onClose);
        else
            exitEditMode(true);
    };
    m_window->onFrameChange = [this](bool resized) { onFrameChange(resized); };
    m_window->onBecameKey = [this] {
        if (m_keyboardHold && !m_showing)
            takeOverKeyboardHold();
    };
    m_window->mayTakeKeyboard = [this] { return mayTakeKeyboard(); };
    // On a busy desktop the window may reach the screen long after it was shown: the wait for the
    // keyboard starts again from there.
    m_window->onMapped = [this] {
        if (m_keyboardHold && m_keyboardHoldTimer)
            waitForKeyboard();
    };

    HelpersPanelModel &model = *m_model;
    model.viewRunEntry
        = [this](const HelpersPanelSelection &entry, const std::optional<Helper> &helper) { runEntry(entry, helper); };
    model.viewEditHelper = [this](const QUuid &id) {
        if (m_callbacks.onEditHelper)
            m_callbacks.onEditHelper(id);
        else
            enterEditMode(id);
    };
    model.viewEditAsk = [this] { call(m_callbacks.onEditAsk); };
    model.viewCreateHelper = [this] { call(m_callbacks.onCreateHelper); };
    model.viewExitEdit = [this](bool commit) { exitEditMode(commit); };
    model.viewDeleteHelper = [this](const QUuid &id) {
        const QUuid helperID = id; // the session that holds it goes next
        // The draft goes with its helper: nothing of it waits to be saved or told.
        m_model->clearEditSession();
        if (m_callbacks.onDeleteHelper)
            m_callbacks.onDeleteHelper(helperID);
        exitEditMode(false);
    };
    model.viewReorderHelpers = [this](const QUuid &dragged, const QUuid &target) {
        if (m_callbacks.onReorderHelpers)
            m_callbacks.onReorderHelpers(dragged, target);
    };
    model.viewOpenUsageStatistics = [this] { call(m_callbacks.onOpenUsageStatistics); };
    model.setWebSiteHost(m_webSite.host());
    model.viewOpenWebSite = [this] {
        if (m_webSite.isValid() && m_callbacks.onOpenURL)
            m_callbacks.onOpenURL(m_webSite);
    };
    model.viewContentHeightChange = [this](double height) { onContentHeightChange(height); };

    applyPanelSizeLimits();
    syncPanelShellHeight(m_window->frame().height());
    schedulePanelHeightSync(false, {});
}

void HelpersPanelController::update(const QList<Helper> &helpers, bool isBusy,
    const AskWindowActionSettings &askSettings, const std::optional<QString> &askHotkeyDisplay,
    bool showsSystemAskFallback, const std::optional<QString> &savedTimeMenuTitle)
{
    const bool visible = m_window->isVisible();
    // Sorted only when out of order: a list already in panel order stays shared with the caller's,
    // so that a long list is not held twice.
    const auto byOrder = [](const Helper &a, const Helper &b) { return a.order < b.order; };
    QList<Helper> sorted = helpers;
    if (!std::is_sorted(sorted.cbegin(), sorted.cend(), byOrder))
        std::stable_sort(sorted.begin(), sorted.end(), byOrder);
    m_model->setHelpers(sorted);
    m_model->setAskSettings(askSettings);
    m_model->setAskHotkeyDisplay(askHotkeyDisplay);
    m_model->setShowsSystemAskFallback(showsSystemAskFallback);
    m_model->setSavedTimeMenuTitle(savedTimeMenuTitle);
    m_model->ensureSelection();
    m_model->setBusy(isBusy);
    if (const auto editing = m_model->mode().editingHelperID) {
        const bool listed
            = std::any_of(sorted.cbegin(), sorted.cend(), [&](const Helper &helper) { return helper.id == *editing; });
        if (listed)
            m_editedHelperGoneTold = false; // its file is back: a save writes it again
        else
            editedHelperGone(*editing);
    }
    if (!m_isModeTransitioning)
        schedulePanelHeightSync(false, {});
    if (visible)
        m_window->orderFrontRegardless();
}

void HelpersPanelController::show(
    bool shouldFocusSearch, std::function<void()> completion, std::shared_ptr<KeyboardHold> keyboardHold)
{
    QElapsedTimer t0;
    t0.start();
    const bool wasVisible = m_window->isVisible();
    m_showing = true;
    // A new opening: whoever went on from an earlier one asked for this one.
    m_personWentOn = false;
    if (keyboardHold) {
        if (m_keyboardHold)
            dropKeyboardHold(QStringLiteral("replaced"));
        m_keyboardHold = std::move(keyboardHold);
    }
    DebugLogger::log(QStringLiteral("helpers panel controller show: visibleBefore=%1, shouldFocusSearch=%2, "
                                    "hasCompletion=%3")
                         .arg(boolText(wasVisible), boolText(shouldFocusSearch), boolText(bool(completion))));
    if (m_callbacks.prefersDark)
        m_model->setDark(m_callbacks.prefersDark());
    if (!wasVisible)
        rememberWindowInFront();
    positionDefault();
    logPerf(QStringLiteral("show-positioned"), t0);
    // Opened any other way, Return runs at once, as ever.
    m_runKeysHeldUntilMs = 0;
    if (const std::optional<QUuid> made = std::exchange(m_madeHelperID, std::nullopt)) {
        m_model->setSelectedEntry(HelpersPanelSelection::helper(*made));
        m_model->ensureSelection();
        m_runKeysHeldUntilMs = m_clock.elapsedMs() + madeHelperKeyHold.count();
        DebugLogger::log(QStringLiteral("helpers panel show on made helper: helperID=%1, runKeysHeldMs=%2")
                             .arg(idText(*made), QString::number(madeHelperKeyHold.count())));
    }

    const std::weak_ptr<char> alive = m_alive;
    const auto completionStep = [this, alive, t0, completion = std::move(completion)] {
        if (alive.lock()) {
            logPerf(QStringLiteral("show-fade-complete"), t0);
            DebugLogger::log(QStringLiteral("helpers panel controller show complete: visibleAfter=%1, isKey=%2")
                                 .arg(boolText(m_window->isVisible()), boolText(m_window->isKeyWindow())));
            // A window manager still busy with a window that appeared just before (the Prompt
            // Sandbox whose Save as Helper opened the panel) may drop the first request.
            if (m_window->isVisible() && !m_window->isKeyWindow()) {
                DebugLogger::log(QStringLiteral("helpers panel asks for the keyboard again after its show"));
                m_window->makeKey();
            }
        }
        call(completion);
    };
    if (wasVisible) {
        m_window->setWindowOpacity(1, 0);
        m_window->orderFrontRegardless();
        m_window->makeKey();
        logPerf(QStringLiteral("show-ordered-front"), t0, QStringLiteral("fade=false"));
        completionStep();
    } else {
        m_window->setWindowOpacity(0, 0);
        m_window->orderFrontRegardless();
        m_window->makeKey();
        logPerf(QStringLiteral("show-ordered-front"), t0, QStringLiteral("fade=true"));
        m_window->setWindowOpacity(1, int(showFade.count()));
        m_clock.schedule(showFade, completionStep);
    }
    if (shouldFocusSearch) {
        focusSearch(QStringLiteral("show"));
        logPerf(QStringLiteral("show-focus-scheduled"), t0);
    }
    schedulePanelHeightSync(false, {});
    installKeyMonitorIfNeeded();
    later(outsideClickGrace, [this] {
        if (m_window->isVisible())
            installOutsideClickMonitorIfNeeded();
    });
    m_showing = false;
    if (!m_keyboardHold)
        return;
    if (m_window->isKeyWindow()) {
        takeOverKeyboardHold();
        return;
    }
    // Counted from here, once the panel is on screen: a first show that took long (a busy
    // machine, many helpers) does not use up the wait for the window manager's answer. The keys
    // kept for the panel are still the panel's then.
    waitForKeyboard();
}

void HelpersPanelController::waitForKeyboard()
{
    if (m_keyboardHoldTimer)
        m_clock.cancel(m_keyboardHoldTimer);
    m_keyboardHoldTimer = m_clock.schedule(keyboardHoldWait, [this, alive = std::weak_ptr<char>(m_alive)] {
        if (!alive.lock())
            return;
        m_keyboardHoldTimer = 0;
        if (m_keyboardHold)
            dropKeyboardHold(QStringLiteral("noKeyboardAfterMs=") + QString::number(keyboardHoldWait.count()));
    });
}

void HelpersPanelController::takeOverKeyboardHold()
{
    // The window manager gave the keyboard to a panel the person no longer waited for.
    if (!mayTakeKeyboard())
        return;
    if (m_keyboardHoldTimer)
        m_clock.cancel(std::exchange(m_keyboardHoldTimer, 0));
    const std::shared_ptr<KeyboardHold> hold = std::exchange(m_keyboardHold, nullptr);
    // Keys the hold gives only after we stopped waiting are still what was typed for the panel,
    // while it has the keyboard.
    const QList<HeldKey> keys = hold->letGo([this, alive = std::weak_ptr<char>(m_alive)](const QList<HeldKey> &late) {
        if (!alive.lock())
            return;
        const bool panelHasKeyboard = m_window->isVisible() && m_window->isKeyWindow();
        DebugLogger::log(QStringLiteral("helpers panel keyboard hold handed over late: keys=%1, delivered=%2")
                             .arg(late.size())
                             .arg(boolText(panelHasKeyboard)));
        if (panelHasKeyboard)
            m_window->deliverHeldKeys(late);
    });
    DebugLogger::log(QStringLiteral("helpers panel keyboard hold handed over: keys=%1").arg(keys.size()));
    m_window->deliverHeldKeys(keys);
}

void HelpersPanelController::dropKeyboardHold(const QString &reason)
{
    if (m_keyboardHoldTimer)
        m_clock.cancel(std::exchange(m_keyboardHoldTimer, 0));
    const std::shared_ptr<KeyboardHold> hold = std::exchange(m_keyboardHold, nullptr);
    const qsizetype dropped = hold->letGo().size();
    DebugLogger::log(QStringLiteral("helpers panel keyboard hold let go without the panel: reason=%1, keysDropped=%2")
                         .arg(reason)
                         .arg(dropped));
}

bool HelpersPanelController::mayTakeKeyboard()
{
    if (m_personWentOn)
        return false;
    if (!m_keyboardHold || !m_keyboardHold->personWentOn())
        return true;
    // They typed on, or went to another window, once the keyboard was theirs again: the keys
    // kept for the panel, and the panel itself, would land in the middle of what they do now.
    m_personWentOn = true;
    dropKeyboardHold(QStringLiteral("personWentOn"));
    later(0ms, [this] {
        DebugLogger::log(QStringLiteral("helpers panel closes: the person went on before it had the keyboard"));
        call(m_callbacks.onClose);
    });
    return false;
}

void HelpersPanelController::hide()
{
    QElapsedTimer t0;
    t0.start();
    DebugLogger::log(QStringLiteral("helpers panel controller hide: visibleBefore=") + boolText(m_window->isVisible()));
    if (m_keyboardHold)
        dropKeyboardHold(QStringLiteral("hidden"));
    // Closing the panel is one more way of leaving its editor: what waits there is saved as "All
    // helpers" saves it, whatever closed the panel (its shortcut, a helper's, a click elsewhere).
    const HelperDraftSave saved = commitEditDraft();
    removeKeyMonitor();
    removeOutsideClickMonitor();
    handFocusBack();
    m_window->setWindowOpacity(1, 0);
    m_window->orderOut();
    logPerf(QStringLiteral("hide-ordered-out"), t0);
    m_model->resetSession();
    m_editedHelperGoneTold = false;
    logPerf(QStringLiteral("hide-session-reset"), t0);
    DebugLogger::log(
        QStringLiteral("helpers panel controller hide complete: visibleAfter=") + boolText(m_window->isVisible()));
    if (saved.problem)
        tellEditNotSaved(*saved.problem, QStringLiteral("close"));
    if (saved.notice)
        tellEditNoticeElsewhere(*saved.notice, QStringLiteral("close"));
}

void HelpersPanelController::tellEditNotSaved(const HelperSaveProblem &problem, const QString &when)
{
    DebugLogger::log(QStringLiteral("helpers panel edit not saved at %1: title=%2 detail=%3")
                         .arg(when, problem.title(), problem.detail()));
    if (m_callbacks.onEditNotSavedAtClose)
        m_callbacks.onEditNotSavedAtClose(problem);
}

void HelpersPanelController::tellEditNoticeElsewhere(const HelperEditNotice &notice, const QString &when)
{
    DebugLogger::log(QStringLiteral("helpers panel edit saved with a notice at %1: title=%2 detail=%3")
                         .arg(when, notice.title, notice.detail));
    if (m_callbacks.onEditNoticeAtClose)
        m_callbacks.onEditNoticeAtClose(notice);
}

void HelpersPanelController::writeWaitingEdit()
{
    HelperEditDraftSession *session = m_model->editDraftSession();
    if (!session || !session->isDirty())
        return;
    const HelperDraftSave saved = commitEditDraft();
    if (saved.problem) {
        tellEditNotSaved(*saved.problem, QStringLiteral("quit"));
        return;
    }
    // What was written is what the editor now starts from: nothing waits any more.
    if (m_model->editDraftSession() && saved.stored)
        m_model->beginEditSession(*saved.stored);
    if (saved.notice)
        tellEditNoticeElsewhere(*saved.notice, QStringLiteral("quit"));
}

void HelpersPanelController::letGoOfKeyboardAtQuit()
{
    if (m_keyboardHold)
        dropKeyboardHold(QStringLiteral("quit"));
}

void HelpersPanelController::orderFrontRegardless()
{
    if (m_window->isVisible())
        m_window->orderFrontRegardless();
}

void HelpersPanelController::rememberWindowInFront()
{
    m_windowInFront.reset();
    m_closingForOutsideClick = false;
    if (!m_workspace)
        return;
    const auto front = m_workspace->frontmostApplication();
    if (front && front->processIdentifier != m_workspace->currentProcessIdentifier() && front->windowNumber)
        m_windowInFront = front->windowNumber;
    DebugLogger::log(QStringLiteral("helpers panel focus origin: app=%1, window=%2")
                         .arg(front ? front->localizedName.value_or(QStringLiteral("unknown")) : QStringLiteral("none"),
                             m_windowInFront ? QString::number(*m_windowInFront) : QStringLiteral("none")));
}

// The window that was in front gets the keyboard back, so that a helper run from the panel reads
// and pastes there. Not when a click elsewhere closed the panel, nor when another application
// has taken the keyboard meanwhile: the user chose where it goes then.
void HelpersPanelController::handFocusBack()
{
    const bool closingForClick = std::exchange(m_closingForOutsideClick, false);
    const std::optional<quint32> target = std::exchange(m_windowInFront, std::nullopt);
    if (!m_workspace || !target || !m_window->isVisible())
        return;
    if (closingForClick) {
        DebugLogger::log(QStringLiteral("helpers panel focus return skipped: reason=outsideClick"));
        return;
    }
    const auto front = m_workspace->frontmostApplication();
    const bool panelHoldsKeyboard
        = m_window->isKeyWindow() || (front && front->processIdentifier == m_workspace->currentProcessIdentifier());
    if (!panelHoldsKeyboard) {
        DebugLogger::log(QStringLiteral("helpers panel focus return skipped: reason=anotherWindowInFront"));
        return;
    }
    const bool sent = m_workspace->activateWindow(*target);
    DebugLogger::log(
        QStringLiteral("helpers panel focus return: window=%1, sent=%2").arg(QString::number(*target), boolText(sent)));
}

void HelpersPanelController::positionDefault()
{
    const auto area = m_window->availableAreaUnderPointer();
    if (!area) {
        m_window->center();
        return;
    }
    const int height = m_window->frame().height();
    // Centred on the usable area, the top edge 15 % of its height below its top; a screen
    // narrower than the panel gets one as wide as it is.
    const int width = std::min(panelWidth, area->width());
    const double x = area->x() + area->width() / 2.0 - width / 2.0;
    const double y = area->y() + 0.15 * area->height();
    m_window->setFrame(QRect(int(std::lround(x)), int(std::lround(y)), width, height));
}

int HelpersPanelController::width() const
{
    const auto area = m_window->placementArea();
    return area ? std::min(panelWidth, area->width()) : panelWidth;
}

void HelpersPanelController::applyPanelSizeLimits()
{
    if (m_model->mode().isList()) {
        m_window->setSizeLimits(QSize(width(), int(minimumListHeight)), QSize(width(), int(maximumListHeight)));
    } else {
        const int height = int(std::lround(editHeight()));
        m_window->setSizeLimits(QSize(width(), height), QSize(width(), height));
    }
}

double HelpersPanelController::listHeightLimit(int topY) const
{
    const auto area = m_window->placementArea();
    if (!area)
        return maximumListHeight;
    // Down to the usable area's bottom edge; the list scrolls within what is left.
    const double room = double(area->y() + area->height() - screenEdgeMargin - topY);
    return std::clamp(room, minimumListHeight, maximumListHeight);
}

double HelpersPanelController::editHeight() const
{
    const auto area = m_window->placementArea();
    if (!area)
        return editPanelHeight;
    // A screen too short for the editor gets one as high as its usable area; the form scrolls.
    return std::clamp(double(area->height()), minimumListHeight, editPanelHeight);
}

double HelpersPanelController::fallbackListWindowHeight() const
{
    const qsizetype rows = m_model->helpers().size() + (m_model->showsSystemAskFallback() ? 1 : 0);
    const double height = rows > 0 ? 58.0 * double(rows) + 14.0 * double(rows - 1) + 98 + 26 : 124;
    return std::max(minimumListHeight, height);
}

double HelpersPanelController::resolvedListWindowHeight() const
{
    if (m_isModeTransitioning && m_frozenListHeight > 0)
        return m_frozenListHeight;
    if (m_model->measuredListHeight() > 0)
        return m_model->measuredListHeight();
    return fallbackListWindowHeight();
}

void HelpersPanelController::captureFrozenListHeight()
{
    m_frozenListHeight = m_model->measuredListHeight() > 0 ? m_model->measuredListHeight() : fallbackListWindowHeight();
}

void HelpersPanelController::onContentHeightChange(double height)
{
    if (height <= 0 || !m_model->mode().isList())
        return;
    m_model->setMeasuredListHeight(height);
    if (m_isModeTransitioning)
        return;
    m_frozenListHeight = height;
    schedulePanelHeightSync(false, {});
}

void HelpersPanelController::schedulePanelHeightSync(bool animated, std::function<void()> completion)
{
    const std::weak_ptr<char> alive = m_alive;
    m_clock.schedule(0ms, [this, alive, animated, completion = std::move(completion)] {
        if (!alive.lock()) {
            call(completion);
            return;
        }
        const QRect frame = m_window->frame();
        syncPanelHeightToCurrentMode(animated, frame.top(), frame.left(), completion);
    });
}

void HelpersPanelController::syncPanelHeightToCurrentMode(bool animated, std::optional<int> anchoredTopY,
    std::optional<int> anchoredOriginX, std::function<void()> completion)
{
    if (m_isModeTransitioning) {
        DebugLogger::log(QStringLiteral("helpers panel resize skipped (transitioning): mode=%1, current=%2")
                             .arg(m_model->mode().description(), plain(m_window->frame().height())));
        call(completion);
        return;
    }
    applyPanelSizeLimits();
    double target = editHeight();
    if (m_model->mode().isList()) {
        const double wanted = resolvedListWindowHeight();
        m_model->setMeasuredListHeight(wanted);
        m_frozenListHeight = wanted;
        target = std::min(wanted, listHeightLimit(anchoredTopY.value_or(m_window->frame().top())));
    }
    logPanelResize(QStringLiteral("sync"), target);
    const std::weak_ptr<char> alive = m_alive;
    setPanelHeight(target, animated, anchoredTopY, anchoredOriginX, [this, alive, completion = std::move(completion)] {
        if (alive.lock())
            syncPanelShellHeight(m_window->frame().height());
        call(completion);
    });
}

void HelpersPanelController::setPanelHeight(double height, bool animated, std::optional<int> anchoredTopY,
    std::optional<int> anchoredOriginX, std::function<void()> completion)
{
    const QRect current = m_window->frame();
    const int top = anchoredTopY.value_or(current.top());
    const int left = anchoredOriginX.value_or(current.left());
    // The top edge and the left edge stay where they were; the panel grows or shrinks downwards.
    const QRect target(left, top, width(), int(std::lround(height)));
    if (std::abs(current.height() - height) <= heightTolerance) {
        DebugLogger::log(QStringLiteral("helpers panel resize noop: current=%1, target=%2")
                             .arg(plain(current.height()), plain(height)));
        call(completion);
        return;
    }
    DebugLogger::log(QStringLiteral("helpers panel setFrame: current=%1, target=%2, topY=%3, animated=%4")
                         .arg(plain(current.height()), plain(height), plain(top), boolText(animated)));
    if (animated) {
        m_window->animateFrame(target, int(animatedResize.count()));
        if (completion) {
            const std::weak_ptr<char> alive = m_alive;
            m_clock.schedule(animatedResize, [this, alive, completion = std::move(completion)] {
                if (alive.lock())
                    logPanelGeometry(QStringLiteral("resize-animated-complete"));
                completion();
            });
        }
        return;
    }
    m_window->setFrame(target);
    logPanelGeometry(QStringLiteral("resize-immediate-complete"));
    call(completion);
}

void HelpersPanelController::syncPanelShellHeight(std::optional<double> height)
{
    if (height && *height > 0)
        m_model->setPanelShellHeight(*height);
}

void HelpersPanelController::setContentOpacity(double opacity, bool animated, std::function<void()> completion)
{
    logPanelGeometry(QStringLiteral("content-opacity-%1-animated-%2").arg(plain(opacity), boolText(animated)));
    m_model->setContentOpacity(opacity, animated);
    if (!animated) {
        call(completion);
        return;
    }
    m_clock.schedule(contentFade, [completion = std::move(completion)] { call(completion); });
}

void HelpersPanelController::onFrameChange(bool resized)
{
    if (resized && m_isModeTransitioning)
        syncPanelShellHeight(m_window->frame().height());
    if (m_frameTraceContext)
        logFrameTraceSample(resized ? QStringLiteral("windowDidResize") : QStringLiteral("windowDidMove"));
}

std::optional<double> HelpersPanelController::hostingViewScreenTopY() const
{
    // The view fills the window: its top is the window's.
    return m_window->frame().top();
}

std::optional<double> HelpersPanelController::searchFieldScreenTopY() const
{
    if (m_model->searchFieldScreenTopY() > 0)
        return m_model->searchFieldScreenTopY();
    if (!m_model->mode().isList())
        return std::nullopt;
    if (const auto top = hostingViewScreenTopY())
        return *top + 14;
    return std::nullopt;
}

// ---- Edit mode ----

HelperDraftSave HelpersPanelController::commitEditDraft()
{
    HelperEditDraftSession *session = m_model->editDraftSession();
    if (!session || !session->isDirty())
        return {};
    const Helper draft = session->draft();
    const QList<Helper> &listed = m_model->helpers();
    if (std::none_of(listed.cbegin(), listed.cend(), [&](const Helper &helper) { return helper.id == draft.id; })) {
        // Its file went meanwhile and the editor said so: the file is not made again unasked.
        DebugLogger::log(
            QStringLiteral("helpers panel edit not saved: reason=helperGone helperID=") + idText(draft.id));
        return {};
    }
    if (!m_callbacks.onSaveHelper)
        return {};
    // The baseline goes with the draft: what the person did not change is not theirs to write.
    HelperDraftSave saved = m_callbacks.onSaveHelper(session->baseline(), draft);
    if (saved.problem)
        return saved;
    // What the list shows is what is stored, with whatever changed elsewhere meanwhile.
    QList<Helper> helpers = m_model->helpers();
    for (Helper &helper : helpers) {
        if (helper.id == draft.id) {
            helper = saved.stored.value_or(draft);
            break;
        }
    }
    m_model->setHelpers(helpers);
    return saved;
}

void HelpersPanelController::keepEditorWithProblem(const HelperSaveProblem &problem)
{
    call(m_callbacks.beep);
    DebugLogger::log(QStringLiteral("helper edit commit blocked issue=") + problem.title());
    m_model->setEditProblem(problem);
}

void HelpersPanelController::editedHelperGone(const QUuid &helperID)
{
    HelperEditDraftSession *session = m_model->editDraftSession();
    if (!session || !session->isDirty() || session->draft().id != helperID) {
        m_model->setMode(HelpersPanelMode::list());
        return;
    }
    if (m_editedHelperGoneTold)
        return;
    // The save is what finds out where the file was and says so; a helper that is no longer
    // configured is never written, so the file is not made again.
    const std::optional<HelperSaveProblem> problem = m_callbacks.onSaveHelper
        ? m_callbacks.onSaveHelper(session->baseline(), session->draft()).problem
        : std::nullopt;
    if (!problem) {
        m_model->setMode(HelpersPanelMode::list());
        return;
    }
    m_editedHelperGoneTold = true;
    DebugLogger::log(QStringLiteral("helpers panel edited helper gone: helperID=%1 editKept=true detail=%2")
                         .arg(idText(helperID), problem->detail()));
    m_model->setEditProblem(problem);
}

void HelpersPanelController::enterEditMode(const QUuid &helperID)
{
    const QList<Helper> &helpers = m_model->helpers();
    const auto found
        = std::find_if(helpers.cbegin(), helpers.cend(), [&](const Helper &helper) { return helper.id == helperID; });
    if (found == helpers.cend()) {
        call(m_callbacks.beep);
        return;
    }
    if (m_isModeTransitioning) {
        // A later request replaces an earlier one.
        m_pendingEditHelperID = helperID;
        DebugLogger::log(
            QStringLiteral("helpers panel enter edit deferred: transitioning=true helperID=") + idText(helperID));
        return;
    }
    // Another helper's editor taking this one's place leaves it: its waiting edit is saved first,
    // and one that cannot be saved keeps the editor, saying why.
    const HelperDraftSave saved = commitEditDraft();
    if (saved.problem) {
        keepEditorWithProblem(*saved.problem);
        m_pendingEditHelperID.reset();
        return;
    }
    if (saved.notice)
        tellEditNoticeElsewhere(*saved.notice, QStringLiteral("switch"));
    m_editedHelperGoneTold = false;
    m_pendingEditHelperID.reset();
    logPanelGeometry(QStringLiteral("enter-start"));
    startFrameTrace(QStringLiteral("enter"));
    captureFrozenListHeight();
    const QRect frame = m_window->frame();
    // The top edge stays where it is, unless the editor would then reach below the usable area
    // (a short screen): then it rises just enough, and never above the area's top.
    int topY = frame.top();
    if (const auto area = m_window->placementArea()) {
        const int lowestTop = area->y() + area->height() - int(std::lround(editHeight()));
        topY = std::max(area->y(), std::min(topY, lowestTop));
    }
    const int originX = frame.left();
    m_model->setSelectedEntry(HelpersPanelSelection::helper(helperID));
    removeOutsideClickMonitor();
    m_isModeTransitioning = true;

    if (std::abs(frame.height() - editHeight()) <= heightTolerance
        && m_model->contentOpacity() <= hiddenContentOpacity) {
        logPanelGeometry(QStringLiteral("enter-skip-resize-already-edit-height"));
        enterEditModeSwitch(helperID);
        return;
    }
    const std::weak_ptr<char> alive = m_alive;
    setContentOpacity(0, true, [this, alive, helperID, topY, originX] {
        if (!alive.lock())
            return;
        logPanelGeometry(QStringLiteral("enter-after-fade-out"));
        enterEditModeResize(helperID, topY, originX);
    });
}

void HelpersPanelController::enterEditModeResize(const QUuid &helperID, int topY, int originX)
{
    const double target = editHeight();
    if (std::abs(m_window->frame().height() - target) <= heightTolerance) {
        logPanelGeometry(QStringLiteral("enter-skip-resize-already-edit-height"));
        enterEditModeSwitch(helperID);
        return;
    }
    logPanelResize(QStringLiteral("enter-grow"), target);
    const std::weak_ptr<char> alive = m_alive;
    setPanelHeight(target, true, topY, originX, [this, alive, helperID] {
        if (!alive.lock())
            return;
        syncPanelShellHeight(m_window->frame().height());
        logPanelGeometry(QStringLiteral("enter-after-resize"));
        enterEditModeSwitch(helperID);
    });
}

void HelpersPanelController::enterEditModeSwitch(const QUuid &helperID)
{
    m_model->setMode(HelpersPanelMode::edit(helperID));
    for (const Helper &helper : m_model->helpers()) {
        if (helper.id == helperID) {
            m_model->beginEditSession(helper);
            break;
        }
    }
    applyPanelSizeLimits();
    syncPanelShellHeight(m_window->frame().height());
    logPanelGeometry(QStringLiteral("enter-after-mode-switch"));
    const std::weak_ptr<char> alive = m_alive;
    setContentOpacity(1, true, [this, alive] {
        if (!alive.lock())
            return;
        logPanelGeometry(QStringLiteral("enter-complete"));
        m_isModeTransitioning = false;
        stopFrameTrace(QStringLiteral("enter-done"));
        flushPendingEnterEditModeIfNeeded();
    });
}

void HelpersPanelController::exitEditMode(bool commitChanges)
{
    // A request to leave during a transition is dropped, not deferred.
    if (m_model->mode().isList() || m_isModeTransitioning)
        return;
    if (commitChanges) {
        const HelperDraftSave saved = commitEditDraft();
        if (saved.problem) {
            keepEditorWithProblem(*saved.problem);
            return;
        }
        if (saved.notice) {
            // Saved, with something to tell: the editor stays on what is now stored and tells it;
            // leaving again has nothing left to save.
            DebugLogger::log(
                QStringLiteral("helpers panel edit saved with a notice in the editor: title=") + saved.notice->title);
            if (saved.stored)
                m_model->beginEditSession(*saved.stored);
            m_model->setEditNotice(saved.notice);
            return;
        }
    }
    m_editedHelperGoneTold = false;
    m_model->clearEditSession();
    logPanelGeometry(QStringLiteral("exit-start"));
    startFrameTrace(QStringLiteral("exit"));
    const QRect frame = m_window->frame();
    const int topY = frame.top();
    const int originX = frame.left();
    m_isModeTransitioning = true;
    const double target
        = std::min(m_frozenListHeight > 0 ? m_frozenListHeight : fallbackListWindowHeight(), listHeightLimit(topY));

    // The content switches first and the panel shrinks afterwards, the reverse of entering.
    const std::weak_ptr<char> alive = m_alive;
    setContentOpacity(0, true, [this, alive, target, topY, originX] {
        if (!alive.lock())
            return;
        logPanelGeometry(QStringLiteral("exit-after-fade-out"));
        m_model->setMode(HelpersPanelMode::list());
        applyPanelSizeLimits();
        logPanelGeometry(QStringLiteral("exit-after-mode-switch"));
        exitEditModeResize(target, topY, originX);
    });
}

void HelpersPanelController::exitEditModeResize(double target, int topY, int originX)
{
    const std::weak_ptr<char> alive = m_alive;
    const auto afterResize = [this, alive, target] {
        if (!alive.lock())
            return;
        // The list's own height, not the screen's limit: a taller screen later shows it whole.
        m_model->setMeasuredListHeight(m_frozenListHeight > 0 ? m_frozenListHeight : target);
        syncPanelShellHeight(m_window->frame().height());
        logPanelGeometry(QStringLiteral("exit-after-resize"));
        setContentOpacity(1, true, [this, alive] {
            if (alive.lock())
                exitEditModeFinish();
        });
    };
    if (std::abs(m_window->frame().height() - target) <= heightTolerance) {
        logPanelGeometry(QStringLiteral("exit-skip-resize-already-list-height"));
        afterResize();
        return;
    }
    logPanelResize(QStringLiteral("exit-shrink"), target);
    setPanelHeight(target, true, topY, originX, afterResize);
}

void HelpersPanelController::exitEditModeFinish()
{
    logPanelGeometry(QStringLiteral("exit-complete"));
    m_isModeTransitioning = false;
    stopFrameTrace(QStringLiteral("exit-done"));
    if (m_pendingEditHelperID) {
        flushPendingEnterEditModeIfNeeded();
        return;
    }
    focusSearch(QStringLiteral("back-from-edit"));
    later(outsideClickGrace, [this] {
        if (m_window->isVisible() && m_model->mode().isList())
            installOutsideClickMonitorIfNeeded();
    });
}

void HelpersPanelController::flushPendingEnterEditModeIfNeeded()
{
    if (!m_pendingEditHelperID || m_isModeTransitioning)
        return;
    const QUuid id = *std::exchange(m_pendingEditHelperID, std::nullopt);
    enterEditMode(id);
}

void HelpersPanelController::refocusAfterHotkeyRecording()
{
    if (!m_window->isVisible())
        return;
    m_window->orderFrontRegardless();
    m_window->makeKey();
    DebugLogger::log(QStringLiteral("helpers panel edit hotkey recorder refocus: isKey=%1, firstResponder=nil")
                         .arg(boolText(m_window->isKeyWindow())));
}

// ---- Keyboard and mouse ----

void HelpersPanelController::installKeyMonitorIfNeeded()
{
    if (!m_keyEventMonitor || m_localKeyMonitor)
        return;
    const std::weak_ptr<char> alive = m_alive;
    m_localKeyMonitor = m_keyEventMonitor->addLocalMonitor(
        [this, alive](const KeyEvent &event) { return alive.lock() && handleKeyDown(event); });
}

void HelpersPanelController::removeKeyMonitor()
{
    if (!m_localKeyMonitor)
        return;
    if (m_keyEventMonitor)
        m_keyEventMonitor->removeMonitor(m_localKeyMonitor);
    m_localKeyMonitor = 0;
}

// Return, Enter, Tab with a completion shown, the arrows, Ctrl+Return, Ctrl+N and the digit shortcuts drive the
// list and never reach the search field; every other key types into it. In edit mode every key goes to the form. Keys
// meant for another of the application's windows over the panel (a message box, a file dialog) are theirs: only the
// panel holding the keyboard acts on them.
bool HelpersPanelController::handleKeyDown(const KeyEvent &event)
{
    if (event.type != KeyEvent::Type::keyDown || !m_window->isVisible() || !m_window->isKeyWindow()
        || !m_model->mode().isList())
        return false;
    if (holdsRunKey(event)) {
        DebugLogger::log(QStringLiteral("helpers panel key held: keyCode=%1, repeat=%2")
                             .arg(QString::number(event.keyCode), boolText(event.isRepeat)));
        return true;
    }
    if (!(event.modifiers & shortcutModifierMask())) {
        if (const auto helper = m_model->helperForNumericKeyCode(event.keyCode); helper && !m_model->isBusy()) {
            DebugLogger::log(QStringLiteral("helpers panel key run helper via digit: helper=") + helper->name);
            activateSelectionAndPerform(HelpersPanelSelection::helper(helper->id), [this, helper = *helper] {
                if (m_callbacks.onRunHelper)
                    m_callbacks.onRunHelper(helper);
            });
            return true;
        }
    }
    // Ctrl+Return edits the selected row, as its Edit button does: Return runs it, so the same key
    // with the window keys' modifier reaches the editor without the mouse, busy or not.
    if ((event.keyCode == returnKey || event.keyCode == keypadEnterKey)
        && (event.modifiers & shortcutModifierMask()) == ModifierFlags(ModifierFlag::control)) {
        m_model->ensureSelection();
        const QString key = m_model->selectedKey();
        DebugLogger::log(QStringLiteral("helpers panel key edit selected entry: entry=") + key);
        if (!key.isEmpty())
            m_model->editRow(key);
        return true;
    }
    // Ctrl+N creates a helper, as the Create button does: the list's keys stay with the search
    // field, so the button is reached with the window keys' modifier.
    if (event.keyCode == nKey && (event.modifiers & shortcutModifierMask()) == ModifierFlags(ModifierFlag::control)) {
        DebugLogger::log(QStringLiteral("helpers panel key create helper"));
        m_model->createHelper();
        return true;
    }
    switch (event.keyCode) {
    case returnKey:
    case keypadEnterKey:
        DebugLogger::log(
            QStringLiteral("helpers panel key run selected entry: keyCode=") + QString::number(event.keyCode));
        runSelectedEntry();
        return true;
    case tabKey: {
        // Tab takes the completion shown after the typed text, and runs it. With none shown (an
        // empty search above all) it is the Tab of every window: it moves the focus and runs
        // nothing.
        if (!m_model->inlineCompletion())
            return false;
        const std::optional<Helper> helper = m_model->acceptInlineCompletionAndSelect();
        if (!helper || m_model->isBusy())
            return true;
        DebugLogger::log(QStringLiteral("helpers panel key run helper via tab: helper=") + helper->name);
        activateSelectionAndPerform(HelpersPanelSelection::helper(helper->id), [this, helper = *helper] {
            if (m_callbacks.onRunHelper)
                m_callbacks.onRunHelper(helper);
        });
        return true;
    }
    case downArrowKey:
        m_model->moveSelection(1);
        return true;
    case upArrowKey:
        m_model->moveSelection(-1);
        return true;
    default:
        return false;
    }
}

bool HelpersPanelController::holdsRunKey(const KeyEvent &event) const
{
    const bool plain = !(event.modifiers & shortcutModifierMask());
    const bool runs = (plain && (event.keyCode == returnKey || event.keyCode == keypadEnterKey))
        || (event.keyCode == tabKey && m_model->inlineCompletion())
        || (plain && m_model->helperForNumericKeyCode(event.keyCode));
    return runs && (event.isRepeat || m_clock.elapsedMs() < m_runKeysHeldUntilMs);
}

void HelpersPanelController::comeBackOnMadeHelper(const QUuid &helperID)
{
    m_madeHelperID = helperID;
}

void HelpersPanelController::runSelectedEntry()
{
    if (m_model->isBusy())
        return;
    m_model->ensureSelection();
    const std::optional<HelpersPanelSelection> entry = m_model->selectedEntry();
    DebugLogger::log(QStringLiteral("helpers panel run selected entry: entry=")
        + (entry ? entry->description() : QStringLiteral("nil")));
    activateSelectionAndPerform(entry, [this, entry] {
        const auto kind = entry ? entry->kind : HelpersPanelSelection::Kind::ask;
        switch (kind) {
        case HelpersPanelSelection::Kind::helper:
            // The helper selected when the action runs; none when it left the list meanwhile.
            if (const auto helper = m_model->selectedHelper(); helper && m_callbacks.onRunHelper)
                m_callbacks.onRunHelper(*helper);
            return;
        case HelpersPanelSelection::Kind::capture:
            call(m_callbacks.onOpenCapture);
            return;
        case HelpersPanelSelection::Kind::ask:
            // The typed text becomes the Ask instruction.
            if (m_callbacks.onOpenAsk)
                m_callbacks.onOpenAsk(nonEmptyInstruction(m_model->query()));
            return;
        }
    });
}

void HelpersPanelController::runEntry(const HelpersPanelSelection &entry, const std::optional<Helper> &rowHelper)
{
    activateSelectionAndPerform(entry, [this, entry, rowHelper] {
        switch (entry.kind) {
        case HelpersPanelSelection::Kind::helper:
            if (rowHelper && m_callbacks.onRunHelper)
                m_callbacks.onRunHelper(*rowHelper);
            return;
        case HelpersPanelSelection::Kind::capture:
            call(m_callbacks.onOpenCapture);
            return;
        case HelpersPanelSelection::Kind::ask:
            if (m_callbacks.onOpenAsk)
                m_callbacks.onOpenAsk(nonEmptyInstruction(m_model->query()));
            return;
        }
    });
}

void HelpersPanelController::activateSelectionAndPerform(
    const std::optional<HelpersPanelSelection> &entry, std::function<void()> action)
{
    m_model->activateSelection(entry);
    // Not cancelled when the panel hides meanwhile: the highlight was the promise.
    later(activationDelay, std::move(action));
}

void HelpersPanelController::installOutsideClickMonitorIfNeeded()
{
    if (!m_keyEventMonitor || m_localOutsideClickMonitor)
        return;
    const std::weak_ptr<char> alive = m_alive;
    m_localOutsideClickMonitor = m_keyEventMonitor->addLocalMouseDownMonitor([this, alive](const QPoint &position) {
        if (alive.lock() && shouldCloseForClickAt(position))
            closeForOutsideClick(QStringLiteral("helpers panel local outside click close"));
    });
    if (!m_globalOutsideClickMonitor) {
        m_globalOutsideClickMonitor = m_keyEventMonitor->addGlobalMouseDownMonitor([this, alive](
                                                                                       const QPoint &position) {
            if (!alive.lock() || !shouldCloseForClickAt(position))
                return;
            // The click belongs to the other application; the panel closes afterwards.
            later(0ms, [this] { closeForOutsideClick(QStringLiteral("helpers panel global outside click close")); });
        });
    }
}

void HelpersPanelController::removeOutsideClickMonitor()
{
    if (m_localOutsideClickMonitor && m_keyEventMonitor)
        m_keyEventMonitor->removeMonitor(m_localOutsideClickMonitor);
    m_localOutsideClickMonitor = 0;
    if (m_globalOutsideClickMonitor && m_keyEventMonitor)
        m_keyEventMonitor->removeMonitor(m_globalOutsideClickMonitor);
    m_globalOutsideClickMonitor = 0;
}

bool HelpersPanelController::shouldCloseForClickAt(const QPoint &position) const
{
    return m_window->isVisible() && m_model->mode().isList() && !m_window->frame().contains(position);
}

void HelpersPanelController::closeForOutsideClick(const QString &line)
{
    DebugLogger::log(line);
    m_closingForOutsideClick = true;
    call(m_callbacks.onClose);
    m_closingForOutsideClick = false;
}

void HelpersPanelController::focusSearch(const QString &reason)
{
    m_model->requestSearchFocus();
    focusSearchFieldInPanel(reason + QStringLiteral("-immediate"));
    later(0ms, [this, reason] { focusSearchFieldInPanel(reason + QStringLiteral("-next-runloop")); });
}

void HelpersPanelController::focusSearchFieldInPanel(const QString &reason)
{
    if (!m_window->isVisible()) {
        DebugLogger::log(QStringLiteral("helpers panel focus skipped: reason=%1, panelVisible=false").arg(reason));
        return;
    }
    m_window->makeKey();
    m_window->orderFrontRegardless();
    const PanelWindow::TextFieldFocus focus = m_window->focusFirstTextField();
    if (!focus.found) {
        DebugLogger::log(
            QStringLiteral("helpers panel focus failed: reason=%1, textFieldFound=false, firstResponder=%2")
                .arg(reason, focus.focusItem.isEmpty() ? QStringLiteral("nil") : focus.focusItem));
        return;
    }
    DebugLogger::log(
        QStringLiteral("helpers panel focus request: reason=%1, accepted=%2, isKey=%3, firstResponder=%4, textField=%5")
            .arg(reason, boolText(focus.accepted), boolText(m_window->isKeyWindow()), focus.focusItem, focus.text));
}

bool HelpersPanelController::windowShouldClose()
{
    DebugLogger::log(QStringLiteral("helpers panel controller windowShouldClose"));
    call(m_callbacks.onClose);
    return false;
}

void HelpersPanelController::logPerf(const QString &phase, const QElapsedTimer &startedAt, const QString &extra)
{
    QString line = QStringLiteral("helpers panel perf: phase=") + phase + QStringLiteral(" elapsedMs=")
        + fixed1(double(startedAt.nsecsElapsed()) / 1e6);
    if (!extra.isEmpty())
        line += QLatin1Char(' ') + extra;
    DebugLogger::log(line);
}

// ---- Frame tracing ----
// Coordinates are the desktop's, y growing downwards: a frame's top edge is its y and its bottom
// edge y + height.

void HelpersPanelController::logPanelGeometry(const QString &tag)
{
    const QRect frame = m_window->frame();
    const QRect screen = m_window->screenFrame().value_or(QRect());
    const double shell = m_model->panelShellHeight();
    const QRect content(0, 0, frame.width(), frame.height());
    DebugLogger::log(
        QStringLiteral("helpers panel geometry [%1]: mode=%2, contentOpacity=%3, shellH=%4, shellWindowDelta=%5, "
                       "panelOrigin=(%6,%7), panelSize=(%8x%9), panelTopY=%10, panelBottomY=%11, "
                       "windowTopFromScreenTop=%12, contentBounds=%13, hostingFrame=%14, hostingScreenTopY=%15, "
                       "fittingH=n/a, intrinsicH=n/a, frozenList=%16, measuredList=%17, transitioning=%18")
            .arg(tag, m_model->mode().description(), plain(m_model->contentOpacity()), plain(shell),
                fixed1(shell - frame.height()), fixed1(frame.x()), fixed1(frame.y()), fixed1(frame.width()),
                fixed1(frame.height()))
            .arg(fixed1(frame.y()), fixed1(frame.y() + frame.height()), fixed1(frame.y() - screen.y()),
                rectText(content), rectText(content), fixed1(hostingViewScreenTopY()), plain(m_frozenListHeight),
                plain(m_model->measuredListHeight()), boolText(m_isModeTransitioning)));
}

void HelpersPanelController::logPanelResize(const QString &reason, double targetHeight)
{
    DebugLogger::log(
        QStringLiteral("helpers panel resize [%1]: mode=%2, current=%3, target=%4, frozenList=%5, "
                       "measuredList=%6, transitioning=%7")
            .arg(reason, m_model->mode().description(), plain(m_window->frame().height()), plain(targetHeight),
                plain(m_frozenListHeight), plain(m_model->measuredListHeight()), boolText(m_isModeTransitioning)));
}

void HelpersPanelController::startFrameTrace(const QString &label)
{
    stopFrameTrace(QStringLiteral("replaced"));
    m_frameTraceContext = std::make_unique<FrameTraceContext>();
    m_frameTraceContext->label = label;
    m_frameTraceContext->startedAt.start();
    m_frameTraceContext->baselinePanelFrame = m_window->frame();
    m_frameTraceContext->baselineHostingScreenTopY = hostingViewScreenTopY();
    m_frameTraceContext->baselineSearchFieldScreenTopY = searchFieldScreenTopY();
    logFrameTraceSample(QStringLiteral("baseline"));
    scheduleFrameTraceTick();
}

void HelpersPanelController::scheduleFrameTraceTick()
{
    const std::weak_ptr<char> alive = m_alive;
    m_frameTraceContext->timer = m_clock.schedule(frameTraceInterval, [this, alive] {
        if (!alive.lock() || !m_frameTraceContext)
            return;
        m_frameTraceContext->timer = 0;
        logFrameTraceSample(QStringLiteral("tick"));
        scheduleFrameTraceTick();
    });
}

void HelpersPanelController::stopFrameTrace(const QString &tag)
{
    if (!m_frameTraceContext)
        return;
    logFrameTraceSample(tag);
    if (m_frameTraceContext->timer)
        m_clock.cancel(m_frameTraceContext->timer);
    m_frameTraceContext.reset();
}

void HelpersPanelController::logFrameTraceSample(const QString &tag)
{
    if (!m_frameTraceContext)
        return;
    const FrameTraceContext &trace = *m_frameTraceContext;
    const QRect f = m_window->frame();
    const QRect b = trace.baselinePanelFrame;
    const QRect s = m_window->screenFrame().value_or(QRect());
    const auto delta = [](const std::optional<double> &now, const std::optional<double> &then) {
        return now && then ? fixed1(*now - *then) : QStringLiteral("n/a");
    };
    const std::optional<double> hostingTop = hostingViewScreenTopY();
    const std::optional<double> searchTop = searchFieldScreenTopY();
    const double shell = m_model->panelShellHeight();
    DebugLogger::log(
        QStringLiteral("helpers panel frame-trace [%1/%2] t=%3ms: panelOrigin=(%4,%5) panelSize=(%6x%7) "
                       "panelTopY=%8 panelBottomY=%9 deltaTopY=%10 deltaOriginY=%11 deltaHeight=%12 "
                       "windowTopFromScreenTop=%13 deltaWindowTopFromScreenTop=%14 hostingScreenTopY=%15 "
                       "deltaHostingScreenTopY=%16 searchFieldScreenTopY=%17 deltaSearchFieldScreenTopY=%18 "
                       "shellH=%19 shellWindowDelta=%20 contentOpacity=%21")
            .arg(trace.label, tag, QString::asprintf("%.0f", double(trace.startedAt.nsecsElapsed()) / 1e6),
                fixed1(f.x()), fixed1(f.y()), fixed1(f.width()), fixed1(f.height()), fixed1(f.y()),
                fixed1(f.y() + f.height()))
            .arg(fixed1(f.y() - b.y()), fixed1((f.y() + f.height()) - (b.y() + b.height())),
                fixed1(f.height() - b.height()), fixed1(f.y() - s.y()), fixed1((f.y() - s.y()) - (b.y() - s.y())),
                fixed1(hostingTop), delta(hostingTop, trace.baselineHostingScreenTopY), fixed1(searchTop),
                delta(searchTop, trace.baselineSearchFieldScreenTopY))
            .arg(fixed1(shell), fixed1(shell - f.height()), plain(m_model->contentOpacity())));
}

} // namespace quillmot
