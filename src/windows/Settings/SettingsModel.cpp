/*
 * Holds the working copy of the settings behind the settings page and carries its changes to the
 * owner through callbacks. m_config is what the user sees and edits, while m_base is the version
 * last handed in from outside. Ordinary edits signal configChanged and start a debounced save; a
 * window shortcut is checked and saved at once, and put back when refused. replaceConfig brings in
 * outside versions and restarts a save that was refused because the file had changed. API key
 * tests run beside this, with a generation count that makes older outcomes stale, and failures of
 * all these paths meet in one banner.
 */
#include "windows/Settings/SettingsModel.h"

#include "core/AppRuntimeMetadata.h"
#include "core/DebugLogger.h"
#include "model/ConfigChanges.h"
#include "model/ConfigValidation.h"
#include "model/SettingsFileChangedError.h"
#include "openai/OpenAIAPIKeyStore.h"
#include "platform/AudioDevices.h"
#include "windows/Settings/SettingsLog.h"

#include <QGuiApplication>
#include <QLocale>
#include <QPointer>

#include <algorithm>

namespace quillmot {
namespace {

QString boolText(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

// The C locale keeps the decimal point the same in the log whatever the user's language: 12 ms
// reads "12.0".
QString millisecondsSince(qint64 startMs, qint64 nowMs)
{
    return QLocale::c().toString(static_cast<double>(nowMs - startMs), 'f', 1);
}

QString describe(const std::exception &error)
{
    return QString::fromUtf8(error.what());
}

} // namespace

// Initialisation follows the order in which the class declares its members, not this list.
// m_environment must come before m_clock and m_apiKeyCheck, which read it, and m_base before
// m_config, which moves the parameter away.
SettingsModel::SettingsModel(
    AppConfig config, QString updateActionTitle, Callbacks callbacks, Environment environment, QObject *parent)
    : QObject(parent)
    , m_callbacks(std::move(callbacks))
    , m_environment(std::move(environment))
    , m_clock(m_environment.clock ? *m_environment.clock : Clock::system())
    , m_base(config)
    , m_config(std::move(config))
    , m_updateActionTitle(std::move(updateActionTitle))
    , m_apiKeyCheck(m_environment.apiKeyTester)
{
    m_isAccessibilityTrusted = m_environment.accessibilityTrusted && m_environment.accessibilityTrusted();
    m_hasStoredAPIKey = storedAPIKeyPresent();
    // Without a stored key there is nothing to show, so the key field starts open for typing.
    m_isEditingAPIKey = !m_hasStoredAPIKey;

    // The microphone menu is read again after every change and every show, so a device plugged
    // in meanwhile appears; nothing is read while no one looks.
    const auto forgetMicrophones = [this] {
        m_microphoneChoices.reset();
        emit microphonesChanged();
    };
    connect(this, &SettingsModel::configChanged, this, forgetMicrophones);
    connect(this, &SettingsModel::navigationReset, this, forgetMicrophones);
    m_systemSection = new SettingsSystemModel(*this, m_callbacks.system, this);
    makeWindowHotkeyFields();
}

// Builds one recorder field for each target in windowHotkeyRowTargets. Without a key event monitor
// nothing can be recorded, so no fields are made and the list stays empty.
void SettingsModel::makeWindowHotkeyFields()
{
    if (!m_environment.keyEventMonitor)
        return;
    // Another application in front ends a recording, as a click elsewhere does.
    if (auto *application = qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        connect(application, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
            if (state != Qt::ApplicationActive)
                stopShortcutRecording();
        });
    }
    for (const WindowHotkeyTarget target : windowHotkeyRowTargets) {
        WindowHotkeyRecorderField::Callbacks callbacks;
        // Reads m_config at each call instead of keeping a copy, so the field shows the old
        // shortcut again after a refused save has put it back. A target without a binding gives a
        // default WindowHotkey.
        callbacks.hotkey = [this, target] { return m_config.windowHotkeys.binding(target).value_or(WindowHotkey()); };
        // The field's own write is not kept: the shortcut enters the document only through the
        // immediate save, which puts back the one in force when it refuses.
        callbacks.onChange
            = [this, target](const WindowHotkey &hotkey) { return saveWindowHotkeyChange(target, hotkey); };
        callbacks.onIssue = [this](const ShortcutRecordingIssue &issue) {
            presentBanner(issue.title(), issue.detail(), SettingsBannerSeverity::error, true);
            if (m_callbacks.beep)
                m_callbacks.beep();
        };
        callbacks.onRecorderExit = [this] { dismissBanner(); };
        callbacks.beep = [this] {
            if (m_callbacks.beep)
                m_callbacks.beep();
        };
        auto *field = new WindowHotkeyRecorderField(*m_environment.keyEventMonitor, std::move(callbacks), this);
        field->setTitle(displayName(target));
        // Changes to the document reach the field through this signal, including the rollback in
        // saveWindowHotkeyChange.
        connect(this, &SettingsModel::configChanged, field, &WindowHotkeyRecorderField::changed);
        m_windowHotkeyFields << field;
    }
}

void SettingsModel::stopShortcutRecording()
{
    for (WindowHotkeyRecorderField *field : std::as_const(m_windowHotkeyFields))
        field->stopRecording();
}

SettingsModel::~SettingsModel()
{
    // The fields tell the model when their recording ends, so they go while it is whole.
    stopShortcutRecording();
    // Deleted by hand because, as children, they would otherwise go in the QObject destructor,
    // when the members their callbacks use are already destroyed.
    qDeleteAll(m_windowHotkeyFields);
    m_windowHotkeyFields.clear();
    // A waiting save is dropped here, not written: windowWillClose is the place that flushes it,
    // so it has to run before the model goes.
    cancelPendingSave();
    if (m_bannerDismissal)
        m_clock.cancel(m_bannerDismissal);
}

// ---- The document ----

void SettingsModel::edit(const std::function<void(AppConfig &)> &change)
{
    // The change is made on the working copy at once and listeners hear of it before anything is
    // written. Several edits in quick succession therefore show immediately but end in a single
    // save.
    change(m_config);
    emit configChanged();
    scheduleSave();
}

// Takes in settings that were read or saved elsewhere while keeping what the user has changed
// here. The call to configchanges::applied needs the old m_base, so m_base may be replaced only
// after it.
void SettingsModel::replaceConfig(const AppConfig &config)
{
    settingsLog(QStringLiteral("external config update helpers=") + QString::number(config.helpers.size()));
    AppConfig updated = configchanges::applied(m_base, m_config, config);
    m_base = config;
    // An incoming version that leaves the working copy as it was sends no configChanged, so
    // listeners have nothing to redo.
    if (updated != m_config) {
        m_config = std::move(updated);
        emit configChanged();
    }
    refreshAPIKeyPresence();
    // The flag is cleared before the new save is scheduled, so one refusal leads to one retry. If
    // the working copy now equals the version read, nothing is left to write and the retry is
    // skipped.
    if (m_saveWaitsForRead) {
        m_saveWaitsForRead = false;
        // This runs inside a reload or another window's save: the save comes after it.
        if (m_config != m_base) {
            settingsLog(QStringLiteral("refused save made again onto the settings as read now"));
            scheduleSave();
        }
    }
}

void SettingsModel::cancelPendingSave()
{
    if (m_pendingSave)
        m_clock.cancel(m_pendingSave);
    // Zero means that no save is scheduled.
    m_pendingSave = 0;
}

// Every call restarts the wait, so the save comes saveDebounce after the last edit, not after the
// first.
void SettingsModel::scheduleSave()
{
    cancelPendingSave();
    settingsLog(QStringLiteral("schedule debounced save helpers=") + helperCount());
    // The clock may still hold the callback when the model is gone; the guarded pointer then turns
    // it into a no-op.
    QPointer<SettingsModel> model(this);
    m_pendingSave = m_clock.schedule(saveDebounce, [model] {
        if (model) {
            // The timer has fired, so its handle is forgotten first; otherwise cancelPendingSave
            // inside saveImmediately would cancel a spent handle.
            model->m_pendingSave = 0;
            model->saveImmediately();
        }
    });
}

// Writes the working copy now and reports a failure in the banner instead of throwing. The refusal
// for a changed file has its own handler ahead of the general one, because it is a wait and not an
// error: it gives a warning, makes no sound and sets m_saveWaitsForRead.
void SettingsModel::saveImmediately()
{
    // Takes the place of any scheduled save, which would only write the same document a second
    // time.
    cancelPendingSave();
    m_saveWaitsForRead = false;
    const qint64 startedAt = m_clock.elapsedMs();
    settingsLog(QStringLiteral("save begin helpers=") + helperCount());
    try {
        performSave();
    } catch (const SettingsFileChangedError &refusal) {
        // Another program's version stays; the owner reads it, and the change then goes onto it.
        m_saveWaitsForRead = true;
        settingsLog(
            QStringLiteral("save refused, waiting for the settings file to be read error=") + describe(refusal));
        presentBanner(QStringLiteral("Settings not saved yet"), refusal.messageForAWaitingChange(),
            SettingsBannerSeverity::warning, true);
        return;
    } catch (const std::exception &error) {
        // The edits stay in m_config after a failure. No retry is scheduled, but the next save
        // writes the whole document and so carries them along.
        settingsLog(QStringLiteral("save failed error=") + describe(error));
        presentBanner(QStringLiteral("Settings save failed"), describe(error), SettingsBannerSeverity::error, true);
        if (m_callbacks.beep)
            m_callbacks.beep();
        return;
    }
    settingsLog(QStringLiteral("save end durationMs=") + millisecondsSince(startedAt, m_clock.elapsedMs())
        + QStringLiteral(" helpers=") + helperCount());
}

// The step shared by both ways of saving. It throws when the document cannot be written, and each
// caller decides what to put back and what to tell the user.
void SettingsModel::performSave()
{
    // The normalised document becomes the working copy, so the window shows the same order that is
    // written. This holds even when the save below throws.
    m_config = normalizedForSave(std::move(m_config));
    emit configChanged();
    // A missing callback counts as a failed save, so the user sees a banner instead of losing
    // edits silently.
    if (!m_callbacks.onSave)
        throw Error(QStringLiteral("Settings cannot be saved: no settings file is known."));
    m_callbacks.onSave(m_config);
}

void SettingsModel::windowWillClose()
{
    stopShortcutRecording();
    // Asked before the flush, since saveImmediately clears the scheduled save. Closing the window
    // right after an edit thus writes it without waiting for the debounce.
    const bool pending = isSavePending();
    settingsLog(QStringLiteral("windowWillClose pendingSave=") + boolText(pending));
    if (pending) {
        settingsLog(QStringLiteral("flush pending save"));
        saveImmediately();
    }
}

// Makes the order numbers gapless and derives each workflow from its source. Helpers A, B and C
// with orders 5, 2 and 2 become B 0, C 1 and A 2: the stable sort keeps B before C on a tie. Any
// workflow set before is overwritten, so source alone decides it.
AppConfig SettingsModel::normalizedForSave(AppConfig config)
{
    std::stable_sort(config.helpers.begin(), config.helpers.end(),
        [](const Helper &a, const Helper &b) { return a.order < b.order; });
    for (qsizetype index = 0; index < config.helpers.size(); ++index) {
        Helper &helper = config.helpers[index];
        helper.order = index;
        helper.workflow
            = helper.source == Helper::Source::voice ? Helper::Workflow::dictate : Helper::Workflow::transform;
    }
    return config;
}

// ---- Window shortcuts ----

std::optional<ShortcutRecordingIssue> SettingsModel::saveWindowHotkeyChange(
    WindowHotkeyTarget target, const WindowHotkey &hotkey)
{
    // All window shortcuts are copied, not just this target's, and both refusals below restore
    // from this copy.
    const WindowHotkeys restorePoint = m_config.windowHotkeys;
    // The new shortcut goes into the document before the check, because the check validates the
    // document as a whole. The result is empty when the shortcut was accepted and saved, and
    // otherwise holds the issue.
    m_config.windowHotkeys.set(target, hotkey);
    emit configChanged();

    if (const auto issue = shortcutConflictIssueIfAny()) {
        // Putting the old shortcuts back leaves other edits alone. Their debounced save has not
        // been cancelled yet at this point, so it still runs, with the old shortcuts.
        m_config.windowHotkeys = restorePoint;
        emit configChanged();
        presentBanner(issue->title(), issue->detail(), SettingsBannerSeverity::error, true);
        if (m_callbacks.beep)
            m_callbacks.beep();
        return issue;
    }

    // The whole document is written, so edits still waiting for the debounce go with it.
    cancelPendingSave();
    const qint64 startedAt = m_clock.elapsedMs();
    settingsLog(QStringLiteral("window hotkey save begin target=") + toString(target) + QStringLiteral(" enabled=")
        + boolText(hotkey.enabled));
    try {
        performSave();
    } catch (const std::exception &error) {
        // Only the shortcuts are rolled back; other edits and the normalised helper order remain
        // in the working copy.
        m_config.windowHotkeys = restorePoint;
        emit configChanged();
        // The shortcut is put back and said to be refused; other edits that went with it wait for
        // the settings file to be read again, as a refused debounced save does.
        if (dynamic_cast<const SettingsFileChangedError *>(&error))
            m_saveWaitsForRead = m_config != m_base;
        // An error that does not translate into a shortcut issue is shown as macOSRejected, so the
        // field gets an issue for every failed save.
        const ShortcutRecordingIssue issue
            = ShortcutRecordingIssue::fromError(error, std::nullopt)
                  .value_or(ShortcutRecordingIssue::of(ShortcutRecordingIssue::Kind::macOSRejected));
        const QString description = describe(error);
        settingsLog(QStringLiteral("window hotkey save failed target=") + toString(target) + QStringLiteral(" issue=")
            + issue.title() + QStringLiteral(" error=") + description);
        // When the error text merely repeats the title, the issue's own detail takes its place, so
        // the banner does not say the same thing twice.
        presentBanner(issue.title(), description == issue.title() ? issue.detail() : description,
            SettingsBannerSeverity::error, true);
        if (m_callbacks.beep)
            m_callbacks.beep();
        return issue;
    }
    // A banner left by an earlier refused attempt no longer applies once a shortcut has been
    // saved.
    dismissBanner();
    settingsLog(
        QStringLiteral("window hotkey save end durationMs=") + millisecondsSince(startedAt, m_clock.elapsedMs()));
    return std::nullopt;
}

// Turns the exception from validate() into a value. Any validation error counts, even one that
// fromError does not recognise, so a document that fails the check does not go on to the shortcut
// save.
std::optional<ShortcutRecordingIssue> SettingsModel::shortcutConflictIssueIfAny() const
{
    try {
        m_config.validate();
    } catch (const std::exception &error) {
        return ShortcutRecordingIssue::fromError(error, std::nullopt)
            .value_or(ShortcutRecordingIssue::of(ShortcutRecordingIssue::Kind::macOSRejected));
    }
    return std::nullopt;
}

// Only tells the user; the document and its shortcuts are not touched. The owner is optional, and
// the log shows "nil" without one.
void SettingsModel::showDuplicateShortcutBlockedBanner(const std::optional<QString> &conflictingOwner)
{
    const auto issue = ShortcutRecordingIssue::duplicateShortcut(QStringLiteral("This shortcut"), conflictingOwner);
    presentBanner(issue.title(), issue.detail(), SettingsBannerSeverity::error, true);
    if (m_callbacks.beep)
        m_callbacks.beep();
    settingsLog(
        QStringLiteral("hotkey recorder blocked by existing registration; shown duplicate shortcut banner owner=")
        + conflictingOwner.value_or(QStringLiteral("nil")));
}

// ---- Banner ----

void SettingsModel::presentBanner(
    const QString &title, const QString &detail, SettingsBannerSeverity severity, bool autoDismiss)
{
    settingsLog(QStringLiteral("banner show severity=")
        + (severity == SettingsBannerSeverity::error ? QStringLiteral("error") : QStringLiteral("warning"))
        + QStringLiteral(" title=") + title + QStringLiteral(" detail=") + detail);
    // The timer of the previous banner must go first. Left running, it would remove a banner shown
    // halfway through its lifetime after only the remaining half.
    if (m_bannerDismissal)
        m_clock.cancel(m_bannerDismissal);
    m_bannerDismissal = 0;
    m_banner = SettingsBannerMessage { title, detail, severity, QUuid::createUuid() };
    emit bannerChanged();
    // Without autoDismiss the banner stays until dismissBanner is called or another banner
    // replaces it.
    if (autoDismiss) {
        QPointer<SettingsModel> model(this);
        m_bannerDismissal = m_clock.schedule(bannerLifetime, [model] {
            if (!model)
                return;
            // The handle is spent once the timer has fired; clearing it keeps later calls from
            // cancelling it.
            model->m_bannerDismissal = 0;
            model->m_banner.reset();
            emit model->bannerChanged();
        });
    }
}

void SettingsModel::dismissBanner()
{
    if (m_bannerDismissal)
        m_clock.cancel(m_bannerDismissal);
    m_bannerDismissal = 0;
    // The signal is sent only if a banner was showing, so calling this without one is harmless to
    // listeners.
    if (m_banner) {
        m_banner.reset();
        emit bannerChanged();
    }
}

// ---- API key ----

void SettingsModel::setAPIKeyDraft(const QString &draft)
{
    // Setting the same text again sends no signal, so a field that writes its own text back does
    // not set off another round.
    if (draft == m_apiKeyDraft)
        return;
    m_apiKeyDraft = draft;
    emit apiKeyChanged();
}

QString SettingsModel::apiKeyValidationName() const
{
    return m_apiKeyValidation.name();
}

// A store that cannot be read counts as no key: the field opens for a new one.
bool SettingsModel::storedAPIKeyPresent() const
{
    if (!m_environment.apiKeyStore)
        return false;
    try {
        return m_environment.apiKeyStore->loadAPIKey().has_value();
    } catch (const std::exception &error) {
        settingsLog(QStringLiteral("api key store unreadable error=") + QString::fromUtf8(error.what()));
        return false;
    }
}

// A key that has disappeared opens the field, but a key that is found does not close it: the user
// may be typing a replacement at that moment.
void SettingsModel::refreshAPIKeyPresence()
{
    m_hasStoredAPIKey = storedAPIKeyPresent();
    if (!m_hasStoredAPIKey)
        m_isEditingAPIKey = true;
    emit apiKeyChanged();
}

// ---- About, Security & Privacy ----

QString SettingsModel::versionText()
{
    return AppRuntimeMetadata::shortVersion();
}

QString SettingsModel::buildText()
{
    return AppRuntimeMetadata::buildNumber() + QStringLiteral(" (") + AppRuntimeMetadata::commitHash()
        + QStringLiteral(") ") + AppRuntimeMetadata::buildMode();
}

QUrl SettingsModel::dataControlsDocumentationURL()
{
    return QUrl(QStringLiteral("https://platform.openai.com/docs/guides/your-data"));
}

void SettingsModel::checkForUpdates()
{
    if (m_callbacks.onCheckForUpdates)
        m_callbacks.onCheckForUpdates();
}

void SettingsModel::openDataControlsDocumentation()
{
    // An unset callback and one that returns false end alike, in a log line without a banner.
    if (!m_callbacks.openURL || !m_callbacks.openURL(dataControlsDocumentationURL()))
        settingsLog(QStringLiteral("no application could open the data controls documentation"));
}

void SettingsModel::emailFeedback()
{
    const QUrl url = AppRuntimeMetadata::feedbackMailtoURL(
        QStringLiteral("Quillmot Feedback"), QStringLiteral("I'd like to share feedback."));
    if (!m_callbacks.openURL || !m_callbacks.openURL(url))
        settingsLog(QStringLiteral("no mail application could open the feedback link"));
}

// ---- Models ----

QStringList SettingsModel::textModelOptions()
{
    // The order matters: the first entry is what textModel() falls back to.
    return { QStringLiteral("gpt-5.4"), QStringLiteral("gpt-5.4-mini"), QStringLiteral("gpt-5.3-codex"),
        QStringLiteral("gpt-4.1"), QStringLiteral("gpt-4.1-mini"), QStringLiteral("o4-mini") };
}

QStringList SettingsModel::transcriptionModelOptions()
{
    // As with the text models, the first entry is the fallback.
    return { QStringLiteral("gpt-4o-transcribe"), QStringLiteral("gpt-4o-mini-transcribe"),
        QStringLiteral("whisper-1") };
}

// A model in the settings that the menu does not offer is shown as the first option. This changes
// only what is shown; the stored name stays until the user chooses another.
QString SettingsModel::textModel() const
{
    const QStringList options = textModelOptions();
    return options.contains(m_config.openAI.model) ? m_config.openAI.model : options.first();
}

QString SettingsModel::transcriptionModel() const
{
    const QStringList options = transcriptionModelOptions();
    return options.contains(m_config.voice.transcriptionModel) ? m_config.voice.transcriptionModel : options.first();
}

// Names outside the menu are ignored. Choosing the model already stored still goes through edit
// and schedules a save.
void SettingsModel::chooseTextModel(const QString &model)
{
    if (!textModelOptions().contains(model))
        return;
    edit([&model](AppConfig &config) { config.openAI.model = model; });
}

void SettingsModel::chooseTranscriptionModel(const QString &model)
{
    if (!transcriptionModelOptions().contains(model))
        return;
    edit([&model](AppConfig &config) { config.voice.transcriptionModel = model; });
}

// Makes a running test stale before clearing the field, so its late outcome can neither store the
// old key nor mark the new draft.
void SettingsModel::beginEditingAPIKey()
{
    bumpAPIKeyGeneration();
    m_apiKeyDraft.clear();
    m_apiKeyValidation = APIKeyValidationState::idle();
    m_isEditingAPIKey = true;
    emit apiKeyChanged();
}

void SettingsModel::cancelEditingAPIKey()
{
    bumpAPIKeyGeneration();
    m_apiKeyDraft.clear();
    m_apiKeyValidation = APIKeyValidationState::idle();
    // Cancelling closes the field only if there is a stored key to go back to.
    m_isEditingAPIKey = !m_hasStoredAPIKey;
    emit apiKeyChanged();
}

// The common end of a failed test, load or save of a key. The draft and the editing state are left
// as they are, so the user can correct the text and try again.
void SettingsModel::failAPIKeyTest(const QString &message, const QString &bannerTitle, const QString &logLine)
{
    m_apiKeyValidation = APIKeyValidationState::rejected(message);
    emit apiKeyChanged();
    if (!logLine.isEmpty())
        settingsLog(logLine);
    presentBanner(bannerTitle, message, SettingsBannerSeverity::error, true);
    if (m_callbacks.beep)
        m_callbacks.beep();
}

// Tests the trimmed draft while the field is open, and the stored key otherwise. The generation is
// raised before any early return, so an older test cannot overwrite the message of a newer attempt
// that failed at once.
void SettingsModel::testAPIKey()
{
    bumpAPIKeyGeneration();
    QString candidate;
    if (m_isEditingAPIKey) {
        candidate = m_apiKeyDraft.trimmed();
    } else {
        try {
            // A missing store and a store without a key both give an empty candidate, which is
            // reported below as a missing key.
            candidate
                = m_environment.apiKeyStore ? m_environment.apiKeyStore->loadAPIKey().value_or(QString()) : QString();
        } catch (const std::exception &error) {
            failAPIKeyTest(describe(error), QStringLiteral("API key check failed"),
                QStringLiteral("api key test failed loadError=") + describe(error));
            return;
        }
    }
    if (candidate.isEmpty()) {
        m_apiKeyValidation = APIKeyValidationState::rejected(QStringLiteral("Enter an API key first"));
        emit apiKeyChanged();
        presentBanner(QStringLiteral("API key is missing"),
            QStringLiteral("Enter an API key before running validation."), SettingsBannerSeverity::warning, true);
        if (m_callbacks.beep)
            m_callbacks.beep();
        return;
    }
    if (!m_environment.apiKeyTester) {
        failAPIKeyTest(QStringLiteral("No key check is available in this build."),
            QStringLiteral("API key check failed"), QStringLiteral("api key test failed loadError=no tester"));
        return;
    }

    // Set before the check starts, so that an outcome arriving straight away would not be
    // overwritten by the checking state.
    m_apiKeyValidation = APIKeyValidationState::checking();
    emit apiKeyChanged();
    settingsLog(QStringLiteral("api key test begin editing=") + boolText(m_isEditingAPIKey));
    // The candidate is captured by value because the draft can change while the check runs: the
    // key that gets stored is the one that was tested.
    m_apiKeyCheck.start(
        candidate, this,
        [this, candidate](const OpenAIAPIKeyTestResult &result) { finishAPIKeyTest(candidate, result); },
        // A test started before a newer begin, cancel or test answers for a key the user has left:
        // it must neither store that key nor touch the field the user now works in.
        [] { settingsLog(QStringLiteral("api key test outcome ignored reason=stale")); });
}

// Handles an outcome that is still current. A new key is stored only after it passed the test;
// testing the key already stored changes nothing but the validation state.
void SettingsModel::finishAPIKeyTest(const QString &candidate, const OpenAIAPIKeyTestResult &result)
{
    if (!result.isSuccess()) {
        failAPIKeyTest(
            result.failureMessage(), QStringLiteral("API key rejected"), QStringLiteral("api key test rejected"));
        return;
    }
    if (m_isEditingAPIKey) {
        try {
            // Thrown into the handler below, so a missing store is reported in the same way as a
            // failed write.
            if (!m_environment.apiKeyStore)
                throw Error(QStringLiteral("No key store is available in this build."));
            m_environment.apiKeyStore->saveAPIKey(candidate);
        } catch (const std::exception &error) {
            failAPIKeyTest(describe(error), QStringLiteral("API key save failed"),
                QStringLiteral("api key save failed error=") + describe(error));
            return;
        }
        // Reached only after the store has accepted the key; a failed write leaves the field open
        // with its draft.
        m_hasStoredAPIKey = true;
        m_isEditingAPIKey = false;
        m_apiKeyDraft.clear();
        if (m_callbacks.onAPIKeyChanged)
            m_callbacks.onAPIKeyChanged();
    }
    m_apiKeyValidation = APIKeyValidationState::verified();
    emit apiKeyChanged();
    settingsLog(QStringLiteral("api key test verified"));
}

// ---- Voice ----

const SettingsVoiceRules::MicrophoneChoices &SettingsModel::microphoneChoices() const
{
    // The list is kept until forgetMicrophones drops it, so title and index are worked out from
    // the same devices. The returned reference is valid only until then.
    if (m_microphoneChoices)
        return *m_microphoneChoices;
    SettingsVoiceRules::MicrophoneChoices choices;
    if (AudioDevices *devices = m_environment.audioDevices.get()) {
        choices.devices = VoiceInputDeviceService::availableInputDevices(*devices);
        // A default that is not an input (the monitor of an output) has no name to show.
        if (const auto defaultID = devices->defaultInputID()) {
            for (const VoiceInputDevice &device : std::as_const(choices.devices)) {
                if (device.id == *defaultID) {
                    choices.defaultName = device.name;
                    break;
                }
            }
        }
    }
    // An empty list is kept too, so without audio devices the lookup is not repeated on every
    // call.
    m_microphoneChoices = std::move(choices);
    return *m_microphoneChoices;
}

QString SettingsModel::selectedMicrophoneTitle() const
{
    return SettingsVoiceRules::microphoneTitle(m_config.voice.selectedMicrophoneID, microphoneChoices());
}

int SettingsModel::microphoneIndex() const
{
    return SettingsVoiceRules::microphoneMenuIndex(m_config.voice.selectedMicrophoneID, microphoneChoices());
}

void SettingsModel::chooseMicrophone(int index)
{
    const QList<VoiceInputDevice> &devices = microphoneChoices().devices;
    // Row 0 is the default and the devices follow from row 1, so an index equal to the size is
    // valid. With two devices, rows 0 to 2 are accepted and row 2 means devices[1].
    if (index < 0 || index > devices.size())
        return;
    // The identifier is copied before the edit, because configChanged empties the cache that the
    // devices reference points into.
    const std::optional<QString> id = index == 0 ? std::nullopt : std::optional(devices[index - 1].id);
    edit([&id](AppConfig &config) { config.voice.selectedMicrophoneID = id; });
}

double SettingsModel::recordDelay() const
{
    return SettingsVoiceRules::shownHoldDelay(m_config.voice.holdActivationDelaySeconds);
}

QString SettingsModel::recordDelayDisplay() const
{
    return SettingsVoiceRules::holdDelayText(m_config.voice.holdActivationDelaySeconds);
}

void SettingsModel::setRecordDelay(double seconds)
{
    // What enters the document is the converted value, not the seconds as passed in.
    const double stored = SettingsVoiceRules::holdDelayToStore(seconds);
    edit([stored](AppConfig &config) { config.voice.holdActivationDelaySeconds = stored; });
}

void SettingsModel::setDucksOutputWhileRecording(bool ducks)
{
    edit([ducks](AppConfig &config) { config.voice.ducksOutputWhileRecording = ducks; });
}

double SettingsModel::duckedOutputVolume() const
{
    // Normalised on reading as well as on writing, because a value that came with the settings has
    // not passed through setDuckedOutputVolume.
    return SettingsVoiceRules::normalizedDuckedVolume(m_config.voice.duckedOutputVolume);
}

int SettingsModel::duckedOutputVolumePercent() const
{
    return SettingsVoiceRules::duckedVolumePercent(m_config.voice.duckedOutputVolume);
}

void SettingsModel::setDuckedOutputVolume(double volume)
{
    const double stored = SettingsVoiceRules::normalizedDuckedVolume(volume);
    edit([stored](AppConfig &config) { config.voice.duckedOutputVolume = stored; });
}

// ---- Dictionary ----

QString SettingsModel::dictionarySummaryFor(qsizetype entryCount)
{
    // Only exactly one entry takes the singular: 0 gives "0 words", 1 gives "1 word" and 12 gives
    // "12 words", each followed by the limit.
    return QString::number(entryCount) + (entryCount == 1 ? QStringLiteral(" word") : QStringLiteral(" words"))
        + QStringLiteral(" \u00B7 up to ") + QString::number(TranscriptionDictionarySettings::maximumEntryCount);
}

void SettingsModel::editDictionary()
{
    if (m_callbacks.onEditDictionary)
        m_callbacks.onEditDictionary();
    else
        settingsLog(QStringLiteral("no dictionary editor to open"));
}

// ---- Other state ----

void SettingsModel::refreshPermissionWarnings()
{
    // Without a way to ask, the application counts as not trusted, as in the constructor.
    const bool trusted = m_environment.accessibilityTrusted && m_environment.accessibilityTrusted();
    if (trusted != m_isAccessibilityTrusted)
        settingsLog(QStringLiteral("accessibility trust changed trusted=") + boolText(trusted));
    m_isAccessibilityTrusted = trusted;
    // Sent on every refresh, even when nothing changed; only the log line depends on a change.
    emit accessibilityChanged();
}

void SettingsModel::setUpdateActionTitle(const QString &title)
{
    if (title == m_updateActionTitle)
        return;
    m_updateActionTitle = title;
    emit updateActionTitleChanged();
}

} // namespace quillmot
