#pragma once

#include "platform/PresentableWindow.h"
#include "storage/RunHistoryEntry.h"
#include "ui/AppWindow.h"
#include "windows/ActivityLog/ActivityLogModel.h"
#include "windows/ActivityLog/ActivityLogPageRequests.h"
#include "windows/AppWindowController.h"
#include "windows/RunPromptOption.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

namespace quillmot {

class ActivityLogDetailModel;
class AppWindowPresence;
class UserDefaults;

// The Activity Log as the application holds it: made the first time it is opened and kept, so
// its search, filters, selection and loaded pages outlive a close. The window itself is built on
// show at 1240 × 860, centred (no remembered position), and let go a while after it closes; the
// model keeps the entries it was last given, so a reopen never reads the history file. The list
// pane's width is kept in the user defaults across launches. Escape closes the window, also
// while the search field is being edited (the page asks for the close).
//
// The detail pane's model lives as long as this controller too (its dragged heights, expanded
// sources and popover search last while the application runs); what the user asks of an entry
// there goes to the application through the callbacks. A closed window stops any playback. An
// edited result is written when the selection moves, the window closes or the application quits;
// one that could not be written stays: it is shown as the entry's edited result again whenever
// the entry is, and written again at the next close or quit.
class ActivityLogWindowController : public AppWindowController {
public:
    static constexpr int contentWidth = 1240;
    static constexpr int contentHeight = 860;
    // The user default that keeps the list pane's width.
    static constexpr const char *leftPaneWidthKey = "Quillmot.ActivityLog.LeftPaneWidth";

    // What the page asks of the application.
    struct Callbacks {
        // Settings at its OpenAI section (the status bar's gear).
        std::function<void()> onOpenSettings;
        // The folder of saved outputs in the file manager (the toolbar's folder button).
        std::function<void()> onViewArtifactsFolder;
        // The result, as shown (edits included), in the floating result viewer.
        std::function<void(const RunHistoryEntry &, const QString &resultText)> onViewResultInPopup;
        // The entry was deleted from the list (and its recovery files from the disk): remove it
        // from the stored history with its saved outputs.
        std::function<void(const RunHistoryEntry &)> onDeleteEntry;
        // Transcribe the kept recording again, rewriting the entry of that id.
        std::function<void(const QUuid &recoveryID, const std::optional<QUuid> &historyEntryID)> onRetryVoiceRecovery;
        // Run an interrupted run again on its stored input and prompt.
        std::function<void(const RunHistoryEntry &)> onRetryInterruptedEntry;
        // Run the chosen prompt on the entry's source as a new run.
        std::function<void(const RunHistoryEntry &, const RunPromptOption &)> onRunPromptSelection;
        // A copy button's text, to the clipboard as it is.
        std::function<void(const QString &)> onCopyText;
        // Write the edited result as the entry's result; the reason when it could not be written.
        std::function<std::optional<QString>(const RunHistoryEntry &, const QString &text)> onSaveResultEdit;
        // A recording that could not be played (the reason is in the debug log).
        std::function<void()> beep;
    };

    struct Setup {
        QList<RunHistoryEntry> entries;
        QList<RunPromptOption> runPromptOptions;
        // The clock of the day titles and what the summaries ask of the recordings; the stored
        // list width is read from `defaults`.
        ActivityLogModel::Environment environment;
        // The history's retention in days, asked again on every update (Settings may change it).
        std::function<int()> retentionDays;
        Callbacks callbacks;
        // Keeps the list pane's width; unset, the standard store.
        UserDefaults *defaults = nullptr;
        // Makes the window around the models; unset, the log has no window (tests of the owner).
        std::function<std::unique_ptr<AppWindow>(ActivityLogModel &, ActivityLogDetailModel &)> makeWindow;
    };

    explicit ActivityLogWindowController(Setup setup);
    ~ActivityLogWindowController() override;

    ActivityLogModel &model() { return *m_model; }
    const ActivityLogModel &model() const { return *m_model; }
    ActivityLogDetailModel &detail() { return *m_detail; }
    AppWindow *appWindow() const { return m_window.get(); }

    // New data for an open or hidden window: the entries newest first (equal times keep their
    // order), the options as given; the selection stays when it is still visible, else the first
    // visible entry is selected.
    void update(const QList<RunHistoryEntry> &entries, const QList<RunPromptOption> &options);
    // Selects the entry; one that is none or not visible falls back to the first visible entry.
    void selectEntry(const std::optional<QUuid> &id);
    std::optional<QUuid> selectedEntryID() const;
    const QList<RunPromptOption> &runPromptOptions() const { return m_runPromptOptions; }
    // Whether the window can retry a kept recording itself; the statuses of a kept recording
    // send the user to it (else they offer the retry themselves).
    static constexpr bool offersVoiceRecoveryRetry() { return true; }
    // Writes an edited result (and any the disk refused before): the window closes or the
    // application quits.
    void commitResultEdits();
    void writeWaitingChanges() override { commitResultEdits(); }
    // Edited results that could not be written yet, by entry.
    const QHash<QUuid, QString> &unsavedResultEdits() const { return m_unsavedEdits; }

    PresentableWindow *window() const override;
    void showWindow() override;
    void closeWindow();
    bool isKeyWindow() const override { return m_window && m_window->isKeyWindow(); }

    // The real window: the page's QML on the kit's engine, 1240 × 860 or as much of it as the
    // screen holds, centred.
    static std::unique_ptr<AppWindow> makeQuickWindow(ActivityLogModel &model, ActivityLogDetailModel &detail);

private:
    void connectDetail(Callbacks callbacks);
    void saveResultEdit(const RunHistoryEntry &entry, const QString &text);
    void restoreUnsavedEdit();
    void windowDidClose();
    void connectContent();
    void scheduleListingLog();
    void logListing();

    UserDefaults &m_defaults;
    std::function<int()> m_retentionDays;
    QList<RunPromptOption> m_runPromptOptions;
    std::unique_ptr<ActivityLogModel> m_model;
    std::unique_ptr<ActivityLogDetailModel> m_detail;
    std::function<std::optional<QString>(const RunHistoryEntry &, const QString &)> m_saveResultEdit;
    QHash<QUuid, QString> m_unsavedEdits;
    std::unique_ptr<AppWindow> m_window;
    std::unique_ptr<AppWindowPresence> m_presence;
    // The page whose requests are wired; a window built anew has a new one.
    QPointer<QObject> m_connectedRoot;
    // Also the context of the model's connections: it goes first, with them.
    std::unique_ptr<ActivityLogPageRequests> m_requests;
    bool m_listingLogPending = false;
};

} // namespace quillmot
