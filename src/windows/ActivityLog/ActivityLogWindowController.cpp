/*
 * Ties the log's list model, detail model and optional window to the callbacks and saved settings
 * the application hands in. The constructor builds the models, connects their signals and only
 * then makes the window; later entries and options come in through update(). Requests from the
 * detail model and the page go out through the callbacks. A result edit that could not be saved
 * stays in m_unsavedEdits, is put back when its entry is shown, and is tried again when edits are
 * committed on close. Changes to the list are also written to the debug log, gathered into one
 * line per event loop turn.
 */
#include "windows/ActivityLog/ActivityLogWindowController.h"

#include "core/DebugLogger.h"
#include "platform/UserDefaults.h"
#include "ui/QuickAppWindow.h"
#include "ui/UiEngine.h"
#include "windows/ActivityLog/ActivityLogDetailModel.h"
#include "windows/AppWindowPresence.h"

#include <QQuickItem>
#include <QQuickView>
#include <QTimer>

// Declared outside the namespace because that is where the function is defined; inside quillmot
// this would name a different function and fail to link.
void qml_register_types_Quillmot_Windows();

namespace quillmot {

namespace {

// Upper case without braces, as logListing() writes row ids, so one entry can be followed through
// the log. "nil" stands for an absent id; a null QUuid is still a value and prints as zeros.
QString activityLogIDText(const std::optional<QUuid> &id)
{
    return id ? id->toString(QUuid::WithoutBraces).toUpper() : QStringLiteral("nil");
}

QString activityLogWidthKey()
{
    return QString::fromLatin1(ActivityLogWindowController::leftPaneWidthKey);
}

} // namespace

ActivityLogWindowController::ActivityLogWindowController(Setup setup)
    : m_defaults(setup.defaults ? *setup.defaults : UserDefaults::standard())
    , m_retentionDays(std::move(setup.retentionDays))
    , m_runPromptOptions(std::move(setup.runPromptOptions))
    , m_requests(std::make_unique<ActivityLogPageRequests>())
{
    const std::optional<double> storedWidth = m_defaults.number(activityLogWidthKey());
    // The width and the retention days must be filled in before the environment is moved into the
    // model below.
    setup.environment.leftPaneWidth = storedWidth;
    if (m_retentionDays)
        setup.environment.retentionDays = m_retentionDays();
    m_model = std::make_unique<ActivityLogModel>(std::move(setup.environment));
    m_model->setEntries(std::move(setup.entries));
    m_model->setRunPromptOptions(m_runPromptOptions);
    m_model->ensureSelection();
    m_detail = std::make_unique<ActivityLogDetailModel>(*m_model);
    // A stored width the list cannot use was repaired by the model; the repair is what stays.
    if (storedWidth && *storedWidth != m_model->leftPaneWidth())
        m_defaults.setNumber(activityLogWidthKey(), m_model->leftPaneWidth());
    // Every change of the remembered width is written at once: a drag's last position is what
    // the next launch shows, however the process ends.
    QObject::connect(m_model.get(), &ActivityLogModel::leftPaneWidthChanged, m_requests.get(),
        [this] { m_defaults.setNumber(activityLogWidthKey(), m_model->leftPaneWidth()); });
    // The braced list compiles only while these signals share one signature; a signal with other
    // parameters needs its own connect.
    for (const auto signal : { &ActivityLogModel::visibleEntriesChanged, &ActivityLogModel::selectionChanged,
             &ActivityLogModel::filtersChanged, &ActivityLogModel::searchTextChanged })
        QObject::connect(m_model.get(), signal, m_requests.get(), [this] { scheduleListingLog(); });
    // These two are moved out before the rest of the callbacks goes to connectDetail(), which does
    // not read them.
    m_requests->onOpenSettings = std::move(setup.callbacks.onOpenSettings);
    m_requests->onViewOutputsFolder = std::move(setup.callbacks.onViewArtifactsFolder);
    connectDetail(std::move(setup.callbacks));
    // Without a window factory the models and callbacks still work; window() then returns null and
    // showWindow() only writes a log line.
    if (!setup.makeWindow)
        return;
    m_window = setup.makeWindow(*m_model, *m_detail);
    m_presence = std::make_unique<AppWindowPresence>(*m_window);
    // Escape and the page's close request both call close() on the window, and windowDidClose() is
    // left to onClose, so the closing work is written in one place.
    m_window->escapeHandler = [window = m_window.get()] { window->close(); };
    m_window->onClose = [this] { windowDidClose(); };
    m_requests->onClose = [window = m_window.get()] { window->close(); };
}

// The handlers are cleared before any member is destroyed: onClose captures this and uses both
// models, so a close during teardown could otherwise reach objects already gone. Consequently the
// destructor does not commit edits itself.
ActivityLogWindowController::~ActivityLogWindowController()
{
    if (m_window) {
        m_window->escapeHandler = nullptr;
        m_window->onClose = nullptr;
    }
}

// Moves each callback into the lambda that uses it and tests it there, since calling an empty
// std::function throws. m_requests is the context object of these connections, so they end when it
// is destroyed.
void ActivityLogWindowController::connectDetail(Callbacks callbacks)
{
    ActivityLogDetailModel *detail = m_detail.get();
    QObject *context = m_requests.get();
    m_saveResultEdit = std::move(callbacks.onSaveResultEdit);
    QObject::connect(detail, &ActivityLogDetailModel::resultEditCommitRequested, context,
        [this](const RunHistoryEntry &entry, const QString &text) { saveResultEdit(entry, text); });
    QObject::connect(detail, &ActivityLogDetailModel::deleteRequested, context,
        [this, onDelete = std::move(callbacks.onDeleteEntry)](const RunHistoryEntry &entry) {
            // The kept edit is dropped before the callback runs, so if onDelete leads straight
            // back into update(), no refused text is restored for the deleted entry.
            m_unsavedEdits.remove(entry.id);
            DebugLogger::log(QStringLiteral("activity log: delete entry id=") + activityLogIDText(entry.id));
            if (onDelete)
                onDelete(entry);
        });
    QObject::connect(detail, &ActivityLogDetailModel::retryInterruptedRequested, context,
        [onRetry = std::move(callbacks.onRetryInterruptedEntry)](const RunHistoryEntry &entry) {
            DebugLogger::log(QStringLiteral("activity log: retry interrupted entry id=") + activityLogIDText(entry.id));
            if (onRetry)
                onRetry(entry);
        });
    QObject::connect(detail, &ActivityLogDetailModel::retryVoiceRecoveryRequested, context,
        [onRetry = std::move(callbacks.onRetryVoiceRecovery)](const QUuid &recoveryID, const QUuid &historyID) {
            DebugLogger::log(QStringLiteral("activity log: retry voice recovery id=%1 entry=%2")
                                 .arg(activityLogIDText(recoveryID), activityLogIDText(historyID)));
            // The signal has a plain QUuid and uses a null one for "no entry"; the callback gets
            // that as an empty optional.
            if (onRetry)
                onRetry(recoveryID, historyID.isNull() ? std::nullopt : std::optional<QUuid>(historyID));
        });
    QObject::connect(detail, &ActivityLogDetailModel::runPromptRequested, context,
        [onRun = std::move(callbacks.onRunPromptSelection)](
            const RunHistoryEntry &entry, const RunPromptOption &option) {
            DebugLogger::log(QStringLiteral("activity log: run prompt option=%1 entry=%2")
                                 .arg(option.id, activityLogIDText(entry.id)));
            if (onRun)
                onRun(entry, option);
        });
    QObject::connect(detail, &ActivityLogDetailModel::viewResultRequested, context,
        [onView = std::move(callbacks.onViewResultInPopup)](const RunHistoryEntry &entry, const QString &text) {
            if (onView)
                onView(entry, text);
        });
    QObject::connect(detail, &ActivityLogDetailModel::copyRequested, context,
        [onCopy = std::move(callbacks.onCopyText)](const QString &text) {
            if (onCopy)
                onCopy(text);
        });
    QObject::connect(m_model.get(), &ActivityLogModel::audioPlaybackFailed, context,
        [beep = std::move(callbacks.beep)](const QString &) {
            if (beep)
                beep();
        });
    // After the detail has followed the list (it connected first): an edit the disk refused is
    // put back whenever its entry shows again.
    for (const auto signal : { &ActivityLogModel::selectionChanged, &ActivityLogModel::entriesChanged })
        QObject::connect(m_model.get(), signal, context, [this] { restoreUnsavedEdit(); });
}

// The writer returns nothing on success and a reason on failure. A missing writer counts as a
// failure, so the text is kept instead of being dropped.
void ActivityLogWindowController::saveResultEdit(const RunHistoryEntry &entry, const QString &text)
{
    const std::optional<QString> failure = m_saveResultEdit
        ? m_saveResultEdit(entry, text)
        : std::optional<QString>(QStringLiteral("Nothing writes the Activity Log's edits."));
    if (!failure) {
        m_unsavedEdits.remove(entry.id);
        return;
    }
    DebugLogger::log(QStringLiteral("activity log: result edit kept unsaved id=%1 reason=%2")
                         .arg(activityLogIDText(entry.id), *failure));
    // Inserting replaces any earlier text for this id, so one entry holds just its latest refused
    // edit.
    m_unsavedEdits.insert(entry.id, text);
    restoreUnsavedEdit();
}

void ActivityLogWindowController::restoreUnsavedEdit()
{
    // Only the entry now in the detail pane can be restored; other kept edits wait until theirs is
    // shown.
    const std::optional<RunHistoryEntry> &shown = m_detail->entry();
    if (!shown)
        return;
    const auto unsaved = m_unsavedEdits.constFind(shown->id);
    if (unsaved == m_unsavedEdits.constEnd())
        return;
    // Written after all (the stored result is the edit), or already in the editor as an edit.
    if (shown->outputText.trimmed() == unsaved->trimmed()) {
        // Trimmed texts are compared, so a stored "abc" settles a kept "abc" with a trailing
        // newline.
        m_unsavedEdits.erase(unsaved);
        return;
    }
    // An edit already in progress is not overwritten. The kept text then stays in the map until a
    // save, a deletion or a later restore settles it.
    if (!m_detail->resultEdited())
        m_detail->setResultText(*unsaved);
}

void ActivityLogWindowController::commitResultEdits()
{
    // A copy is walked because both the commit and the retries change m_unsavedEdits, which would
    // invalidate its iterators. It also limits the retries to edits refused earlier: one refused
    // by the commit below is not tried twice in a row.
    const QHash<QUuid, QString> earlier = m_unsavedEdits;
    // Noted before the commit, which may change the edit state it is read from.
    const std::optional<QUuid> editing = m_detail->resultEdited() ? m_detail->editBuffer().entryID : std::nullopt;
    m_detail->commitPendingResultEdit();
    // What the disk refused before is tried again; an entry gone meanwhile takes its edit along.
    for (auto edit = earlier.cbegin(); edit != earlier.cend(); ++edit) {
        // With refused edits for A and B and A being edited, the commit hands over A's new text
        // and the loop retries only B. Without this skip A's older text would be saved over the
        // newer one. When nothing is being edited the optional is empty and equals no key.
        if (edit.key() == editing)
            continue; // written just now, in its latest form
        const QList<RunHistoryEntry> &entries = m_model->entries();
        const auto entry = std::find_if(entries.cbegin(), entries.cend(),
            [&](const RunHistoryEntry &candidate) { return candidate.id == edit.key(); });
        if (entry == entries.cend())
            m_unsavedEdits.remove(edit.key());
        else
            saveResultEdit(*entry, edit.value());
    }
}

void ActivityLogWindowController::windowDidClose()
{
    // Closing ends playback and saves edits but keeps both models, so showWindow() can bring the
    // same log back.
    m_model->stopAudioPlayback(std::nullopt);
    commitResultEdits();
}

void ActivityLogWindowController::update(const QList<RunHistoryEntry> &entries, const QList<RunPromptOption> &options)
{
    // Asked again on each update, so a changed retention setting reaches the model without
    // building a new controller.
    if (m_retentionDays)
        m_model->setRetentionDays(m_retentionDays());
    m_model->setEntries(entries);
    m_runPromptOptions = options;
    m_model->setRunPromptOptions(options);
    // Comes last so that the selection is settled against the new entries, not the old ones.
    m_model->ensureSelection();
}

void ActivityLogWindowController::selectEntry(const std::optional<QUuid> &id)
{
    m_model->selectEntry(id);
    m_model->ensureSelection();
}

std::optional<QUuid> ActivityLogWindowController::selectedEntryID() const
{
    return m_model->selectedID();
}

// The pointer is owned by this controller and is null when no window was made.
PresentableWindow *ActivityLogWindowController::window() const
{
    return m_presence.get();
}

void ActivityLogWindowController::showWindow()
{
    if (!m_window) {
        DebugLogger::log(QStringLiteral("activity log: the log has no window to show"));
        return;
    }
    // Day titles ("Today", "Yesterday") count from now, not from when the window last showed.
    if (!m_window->isVisible())
        m_model->refresh();
    // show() comes before connectContent() because showing may build the page anew, and only then
    // is there a root item to connect.
    m_window->show();
    connectContent();
    DebugLogger::log(QStringLiteral("activity log: shown entries=%1 leftPaneWidth=%2")
                         .arg(m_model->entries().size())
                         .arg(m_model->leftPaneWidth()));
    scheduleListingLog();
}

void ActivityLogWindowController::closeWindow()
{
    if (m_window && m_window->isVisible())
        m_window->close();
}

void ActivityLogWindowController::connectContent()
{
    // A window from another factory need not be a QuickAppWindow; the casts then give null and no
    // page is connected.
    auto *quick = dynamic_cast<QuickAppWindow *>(m_window.get());
    auto *view = quick ? qobject_cast<QQuickView *>(quick->quickWindow()) : nullptr;
    QObject *root = view ? view->rootObject() : nullptr;
    // Connecting the same root twice would run each callback twice per request, and showWindow()
    // may be called repeatedly for one page.
    if (!root || root == m_connectedRoot)
        return;
    m_connectedRoot = root;
    const QStringList missing = m_requests->connectPage(root);
    if (!missing.isEmpty())
        DebugLogger::log(
            QStringLiteral("activity log: the page does not ask for ") + missing.join(QStringLiteral(", ")));
}

void ActivityLogWindowController::scheduleListingLog()
{
    // One line per turn of the event loop, while the window shows: a keystroke changes the
    // search text, the rows and the selection at once.
    if (m_listingLogPending || !m_window || !m_window->isVisible())
        return;
    m_listingLogPending = true;
    // The zero timer fires once control is back in the event loop, so the line shows the settled
    // values. The flag is cleared before logging so that later changes can schedule a new line,
    // and the context object cancels the call if it is destroyed first.
    QTimer::singleShot(0, m_requests.get(), [this] {
        m_listingLogPending = false;
        logListing();
    });
}

void ActivityLogWindowController::logListing()
{
    // Tested again because the window may have closed between scheduling and this call.
    if (!m_window || !m_window->isVisible())
        return;
    QStringList firstIDs;
    const QList<ActivityLogRow> &rows = m_model->rows();
    for (qsizetype index = 0; index < std::min<qsizetype>(rows.size(), 5); ++index)
        firstIDs << rows[index].id.toString(QUuid::WithoutBraces).toUpper();
    // Names chosen by users go in with the last arg() call, whose several strings are substituted
    // in one pass, so a "%1" within a helper's name stays plain text. The search text is given
    // only by its length.
    DebugLogger::log(QStringLiteral("activity log: list matches=%1 rows=%2 groups=%3 first=%4 selected=%5 "
                                    "searchLength=%6 kind=%7 helper=%8 source=%9")
                         .arg(m_model->filteredEntryCount())
                         .arg(rows.size())
                         .arg(m_model->dayGroupTitles().join(QLatin1Char('|')), firstIDs.join(QLatin1Char(',')),
                             activityLogIDText(m_model->selectedID()))
                         .arg(m_model->searchText().size())
                         .arg(m_model->selectedEntryFilterTitle(), m_model->selectedHelperFilter(),
                             m_model->selectedSourceFilter()));
}

std::unique_ptr<AppWindow> ActivityLogWindowController::makeQuickWindow(
    ActivityLogModel &model, ActivityLogDetailModel &detail)
{
    // The QML types are registered before the window is constructed, so they are known by the time
    // the page is loaded.
    UiEngine::registerTypes(&qml_register_types_Quillmot_Windows);
    QuickAppWindow::Options options;
    options.source = UiEngine::fileUrl(QStringLiteral("Quillmot/Windows"), QStringLiteral("ActivityLogRootView.qml"));
    options.title = QStringLiteral("Quillmot Activity Log");
    // On a screen smaller than that the window base gives it the room there is.
    options.contentSize = QSize(contentWidth, contentHeight);
    options.minimizable = false;
    // No autosave name: every launch opens it centred at its size.
    options.releaseDelay = std::chrono::seconds(5);
    // The page receives the detail model as a raw pointer under this property name, and the list
    // model is passed by pointer too. Neither is owned by this function, so both must outlive the
    // window's use of them.
    options.properties.insert(QStringLiteral("detail"), QVariant::fromValue(&detail));
    return std::make_unique<QuickAppWindow>(std::move(options), &model);
}

} // namespace quillmot
