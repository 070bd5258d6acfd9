#pragma once

#include "core/Clock.h"
#include "model/AskWindowActionSettings.h"
#include "model/Helper.h"
#include "model/HelperEditDraftSession.h"
#include "model/HelperSaveProblem.h"
#include "panels/HelpersPanelModel.h"
#include "panels/PanelWindow.h"
#include "platform/KeyEventMonitor.h"
#include "platform/KeyboardHold.h"

#include <QElapsedTimer>
#include <QList>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace quillmot {

class Workspace;

// The helpers panel: a floating, keyboard-driven launcher ("Helper Spotlight") with a search field
// over the helpers and the built-in Ask row, from which a helper runs and in which one helper at
// a time is edited in place. It takes the keyboard while shown and gives it back to the window
// that was in front when it closes, so a helper run from it reads and pastes into that window.
// Every effect reaches the application controller through the callbacks.
class HelpersPanelController {
public:
    static constexpr int panelWidth = 670;
    static constexpr double editPanelHeight = 750;

    struct Callbacks {
        std::function<void(const Helper &)> onRunHelper;
        std::function<void(const std::optional<QString> &instruction)> onOpenAsk;
        std::function<void()> onOpenCapture;
        std::function<void()> onEditAsk;
        std::function<void()> onEditCapture;
        std::function<void()> onCreateHelper;
        // A helper row's Edit; unset, the helper is edited in the panel.
        std::function<void(const QUuid &)> onEditHelper;
        // Saves the editor's edit: what differs between the helper as the editor began from it
        // (`baseline`) and its `draft`, put onto the helper as it is stored then. A helper no
        // longer configured (its file went elsewhere) is not written again: its problem says so.
        std::function<HelperDraftSave(const Helper &baseline, const Helper &draft)> onSaveHelper;
        // The editor's edit could not be saved as the panel closed or the application quit: the
        // panel that would have shown why is gone.
        std::function<void(const HelperSaveProblem &)> onEditNotSavedAtClose;
        // What the editor's save told as the panel closed, the application quit or another
        // helper's editor took its place, where the editor cannot show it any more.
        std::function<void(const HelperEditNotice &)> onEditNoticeAtClose;
        std::function<void(const QUuid &)> onDeleteHelper;
        std::function<void(const QUuid &dragged, const QUuid &target)> onReorderHelpers;
        std::function<void()> onOpenUsageStatistics;
        // Opens a web page in the browser (the footer's link to the product's site).
        std::function<void(const QUrl &)> onOpenURL;
        // Closes the panel (the application controller hides it).
        std::function<void()> onClose;
        // The system beep of a refused request.
        std::function<void()> beep;
        // Whether to draw in the dark appearance; read at every show.
        std::function<bool()> prefersDark;
    };

    // What the panel watches and acts on besides its window; each may be absent (no keys, no
    // clicks watched, no focus handed back).
    struct Environment {
        Clock *clock = nullptr; // defaults to Clock::system()
        KeyEventMonitor *keyEventMonitor = nullptr;
        Workspace *workspace = nullptr;
        QUrl webSite; // the footer's link; none when empty
    };

    // Without a window: the desktop's panel window, whose content loads on the first show.
    HelpersPanelController(Callbacks callbacks, Environment environment, std::unique_ptr<PanelWindow> window = nullptr);
    ~HelpersPanelController();

    // ---- Called by the application controller ----
    // Refreshes the model: helpers stably sorted by order, then the selection repaired, the edit
    // mode left when its helper is gone, the height synchronised, and a shown panel raised again.
    void update(const QList<Helper> &helpers, bool isBusy, const AskWindowActionSettings &askSettings,
        const std::optional<QString> &askHotkeyDisplay, bool showsSystemAskFallback,
        const std::optional<QString> &savedTimeMenuTitle);
    // Places the panel on the screen under the pointer and brings it to the front with the
    // keyboard (fading in when it was hidden); the completion runs once it is shown. A keyboard
    // hold (taken by the shortcut that asked for the panel) is let go once the panel has the
    // keyboard, and the keys typed meanwhile act in the panel, in order; when the panel does not
    // get the keyboard in time, or hides first, it is let go and those keys go nowhere. When the
    // person went on before the panel had the keyboard (the hold had let it go), the panel neither
    // comes up nor takes the keyboard: it closes.
    void show(
        bool shouldFocusSearch, std::function<void()> completion, std::shared_ptr<KeyboardHold> keyboardHold = {});
    void show() { show(true, {}); }
    // Hides the panel, ends its session and hands the keyboard back. The editor's waiting edit is
    // saved first, as leaving it with "All helpers" saves it.
    void hide();
    // The quit: the editor's waiting edit is saved as a close would save it; the panel stays.
    void writeWaitingEdit();
    // The quit: a keyboard hold still waiting for the panel is let go at once, its keys dropped.
    void letGoOfKeyboardAtQuit();
    // Brings a shown panel in front of other windows without asking for the keyboard.
    void orderFrontRegardless();
    bool isVisible() const { return m_window->isVisible(); }
    HelpersPanelModel &model() { return *m_model; }
    const HelpersPanelModel &model() const { return *m_model; }
    PanelWindow &window() const { return *m_window; }

    // ---- Sizing ----
    // On the next turn of the event loop: the height of the current mode, top edge kept.
    void schedulePanelHeightSync(bool animated, std::function<void()> completion);
    // The list height when nothing was measured: 58 per row, 14 between rows, 124 besides;
    // never below 180.
    double fallbackListWindowHeight() const;
    double resolvedListWindowHeight() const;
    double frozenListHeight() const { return m_frozenListHeight; }
    // The tallest list panel whose top edge is at `topY` that stays within the usable area (the
    // list scrolls inside it), between 180 and 2000.
    double listHeightLimit(int topY) const;
    // The editor's height: 750, or less where the usable area is shorter.
    double editHeight() const;
    // The panel's width on the screen it is on: no wider than that screen's usable area.
    int width() const;
    bool isModeTransitioning() const { return m_isModeTransitioning; }
    // How long a keyboard hold waits for the panel to get the keyboard once it is on screen.
    static constexpr std::chrono::milliseconds keyboardHoldWait { 1500 };
    const std::optional<QUuid> &pendingEditHelperID() const { return m_pendingEditHelperID; }

    // ---- Edit mode ----
    void enterEditMode(const QUuid &helperID);
    void exitEditMode(bool commitChanges);
    void flushPendingEnterEditModeIfNeeded();
    // Makes the panel key again after the edit form's shortcut recorder ended.
    void refocusAfterHotkeyRecording();

    // ---- Keyboard and mouse ----
    // The next show comes back on a helper just made: it is selected, with the keyboard, and the
    // keys that run a helper (Return, Enter, Tab, the digits) run nothing for a moment after the
    // panel appears: a Return that pressed Create and was pressed again, or still repeats, is not
    // the person asking to run what they have not seen yet.
    void comeBackOnMadeHelper(const QUuid &helperID);
    void focusSearch(const QString &reason);
    void runSelectedEntry();
    // Lights the entry at once and runs the action 0.05 s later.
    void activateSelectionAndPerform(const std::optional<HelpersPanelSelection> &entry, std::function<void()> action);
    // The window manager's close request: the panel closes through `onClose`; the window stays.
    bool windowShouldClose();

    // "helpers panel perf: phase=<phase> elapsedMs=<ms>[ <extra>]".
    static void logPerf(const QString &phase, const QElapsedTimer &startedAt, const QString &extra = QString());

private:
    struct FrameTraceContext;

    void configureWindow();
    void positionDefault();
    void applyPanelSizeLimits();
    void captureFrozenListHeight();
    void syncPanelHeightToCurrentMode(bool animated, std::optional<int> anchoredTopY,
        std::optional<int> anchoredOriginX, std::function<void()> completion);
    void setPanelHeight(double height, bool animated, std::optional<int> anchoredTopY,
        std::optional<int> anchoredOriginX, std::function<void()> completion);
    void syncPanelShellHeight(std::optional<double> height);
    void setContentOpacity(double opacity, bool animated, std::function<void()> completion);
    void onContentHeightChange(double height);
    void onFrameChange(bool resized);
    std::optional<double> hostingViewScreenTopY() const;
    std::optional<double> searchFieldScreenTopY() const;

    // Saves the editor's draft when it differs from the helper it began from, and lists the
    // helper as saved. A draft whose helper is gone (told when the panel learnt it) is not saved.
    HelperDraftSave commitEditDraft();
    // A refused save keeps the editor open, saying why, with a beep.
    void keepEditorWithProblem(const HelperSaveProblem &problem);
    // A draft the panel's closing (`when`: "close", "quit") could not save: logged and told.
    void tellEditNotSaved(const HelperSaveProblem &problem, const QString &when);
    // What the save made as the editor went (`when`: "close", "quit", "switch") has to tell:
    // logged, and told by the application.
    void tellEditNoticeElsewhere(const HelperEditNotice &notice, const QString &when);
    // The edited helper is no longer listed: a waiting edit stays in the editor with why it cannot
    // be saved; without one the list comes back.
    void editedHelperGone(const QUuid &helperID);
    void enterEditModeResize(const QUuid &helperID, int topY, int originX);
    void enterEditModeSwitch(const QUuid &helperID);
    void exitEditModeResize(double target, int topY, int originX);
    void exitEditModeFinish();

    void installKeyMonitorIfNeeded();
    void removeKeyMonitor();
    bool handleKeyDown(const KeyEvent &event);
    // A key that would run an entry but is a held key's repeat, or comes in the moment after the
    // panel came back on a helper just made: it runs nothing.
    bool holdsRunKey(const KeyEvent &event) const;
    void installOutsideClickMonitorIfNeeded();
    void removeOutsideClickMonitor();
    bool shouldCloseForClickAt(const QPoint &position) const;
    void closeForOutsideClick(const QString &line);
    void focusSearchFieldInPanel(const QString &reason);
    void runEntry(const HelpersPanelSelection &entry, const std::optional<Helper> &rowHelper);

    // The panel has the keyboard: the hold goes, and what was typed under it acts here.
    void takeOverKeyboardHold();
    // (Again) from now, the hold waits `keyboardHoldWait` for the panel to get the keyboard.
    void waitForKeyboard();
    // The hold goes without the panel having the keyboard; what was typed under it goes nowhere.
    void dropKeyboardHold(const QString &reason);
    // Whether the panel may come up and ask for the keyboard now. Not once the person went on
    // while it was on its way: it drops the hold and closes instead.
    bool mayTakeKeyboard();

    void rememberWindowInFront();
    void handFocusBack();

    void logPanelGeometry(const QString &tag);
    void logPanelResize(const QString &reason, double targetHeight);
    void startFrameTrace(const QString &label);
    void stopFrameTrace(const QString &tag);
    void logFrameTraceSample(const QString &tag);
    void scheduleFrameTraceTick();

    // Runs `step` after `delay` on the main thread unless the controller is gone by then.
    void later(std::chrono::milliseconds delay, std::function<void()> step);

    Callbacks m_callbacks;
    Clock &m_clock;
    KeyEventMonitor *m_keyEventMonitor;
    Workspace *m_workspace;
    QUrl m_webSite;
    std::unique_ptr<HelpersPanelModel> m_model;
    std::unique_ptr<PanelWindow> m_window; // after the model: the view lets go of it first
    KeyEventMonitor::MonitorId m_localKeyMonitor = 0;
    KeyEventMonitor::MonitorId m_localOutsideClickMonitor = 0;
    KeyEventMonitor::MonitorId m_globalOutsideClickMonitor = 0;
    bool m_isModeTransitioning = false;
    std::optional<QUuid> m_pendingEditHelperID;
    // The edited helper went while its edit waited, and the editor says so.
    bool m_editedHelperGoneTold = false;
    // The helper just made that the next show selects, and until when (the clock's elapsed
    // milliseconds) the keys that run stay held after that show.
    std::optional<QUuid> m_madeHelperID;
    qint64 m_runKeysHeldUntilMs = 0;
    double m_frozenListHeight = 0;
    std::unique_ptr<FrameTraceContext> m_frameTraceContext;
    // The window that had the keyboard when the panel appeared, and whether the panel closes
    // because the user clicked elsewhere (the click decides where the keyboard goes then).
    std::optional<quint32> m_windowInFront;
    bool m_closingForOutsideClick = false;
    std::shared_ptr<KeyboardHold> m_keyboardHold;
    Clock::TimerId m_keyboardHoldTimer = 0;
    bool m_showing = false; // inside show(): the keyboard is taken over at its end
    bool m_personWentOn = false; // since this opening: the panel closes without the keyboard
    std::shared_ptr<char> m_alive = std::make_shared<char>();
};

} // namespace quillmot
