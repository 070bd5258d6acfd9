#pragma once

#include "core/CancellableTask.h"
#include "core/Clock.h"
#include "model/AppConfig.h"
#include "model/ShortcutRecordingIssue.h"
#include "model/WindowHotkey.h"
#include "model/WindowHotkeyTarget.h"
#include "openai/OpenAIAPIKeyCheck.h"
#include "windows/Settings/SettingsBanner.h"
#include "windows/Settings/SettingsSystemModel.h"
#include "windows/Settings/SettingsVoiceRules.h"
#include "windows/Settings/WindowHotkeyRecorderField.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QtQml/qqmllist.h>
#include <QtQml/qqmlregistration.h>

#include <array>
#include <functional>
#include <memory>
#include <optional>

namespace quillmot {

class AudioDevices;
class OpenAIAPIKeyStoring;

// The Settings window's state: a working copy of the settings document, written back 350 ms
// after the last edit (window shortcuts at once, after validation), the banner over the page,
// and the API key field. It outlives the window, so a draft survives closing and reopening.
// Main thread only.
class SettingsModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The Settings window's controller makes its model.")
    Q_PROPERTY(bool bannerVisible READ bannerVisible NOTIFY bannerChanged FINAL)
    Q_PROPERTY(QString bannerTitle READ bannerTitle NOTIFY bannerChanged FINAL)
    Q_PROPERTY(QString bannerDetail READ bannerDetail NOTIFY bannerChanged FINAL)
    Q_PROPERTY(bool bannerIsError READ bannerIsError NOTIFY bannerChanged FINAL)
    Q_PROPERTY(bool isEditingAPIKey READ isEditingAPIKey NOTIFY apiKeyChanged FINAL)
    Q_PROPERTY(bool hasStoredAPIKey READ hasStoredAPIKey NOTIFY apiKeyChanged FINAL)
    Q_PROPERTY(QString apiKeyDraft READ apiKeyDraft WRITE setAPIKeyDraft NOTIFY apiKeyChanged FINAL)
    // "idle", "checking", "verified" or "rejected"; the reason in apiKeyRejection.
    Q_PROPERTY(QString apiKeyValidation READ apiKeyValidationName NOTIFY apiKeyChanged FINAL)
    Q_PROPERTY(QString apiKeyRejection READ apiKeyRejection NOTIFY apiKeyChanged FINAL)
    Q_PROPERTY(bool isAccessibilityTrusted READ isAccessibilityTrusted NOTIFY accessibilityChanged FINAL)
    Q_PROPERTY(QString updateActionTitle READ updateActionTitle NOTIFY updateActionTitleChanged FINAL)
    // The model names the menus show: the stored one when it is on the menu, else the menu's first
    // (a name written by hand stays stored until the user picks another).
    Q_PROPERTY(QString textModel READ textModel NOTIFY configChanged FINAL)
    Q_PROPERTY(QString transcriptionModel READ transcriptionModel NOTIFY configChanged FINAL)
    Q_PROPERTY(int textModelIndex READ textModelIndex NOTIFY configChanged FINAL)
    Q_PROPERTY(int transcriptionModelIndex READ transcriptionModelIndex NOTIFY configChanged FINAL)
    Q_PROPERTY(QStringList textModelOptions READ textModelOptions CONSTANT FINAL)
    Q_PROPERTY(QStringList transcriptionModelOptions READ transcriptionModelOptions CONSTANT FINAL)
    // The running build, as the About section shows it.
    Q_PROPERTY(QString versionText READ versionText CONSTANT FINAL)
    Q_PROPERTY(QString buildText READ buildText CONSTANT FINAL)
    // The Voice section: the microphone menu (read from the sound server again after every change
    // of the document and every show), the hold delay and output ducking as their steppers show them.
    Q_PROPERTY(QString selectedMicrophoneTitle READ selectedMicrophoneTitle NOTIFY microphonesChanged FINAL)
    Q_PROPERTY(QStringList microphoneTitles READ microphoneTitles NOTIFY microphonesChanged FINAL)
    Q_PROPERTY(int microphoneIndex READ microphoneIndex NOTIFY microphonesChanged FINAL)
    Q_PROPERTY(double recordDelay READ recordDelay NOTIFY configChanged FINAL)
    Q_PROPERTY(QString recordDelayDisplay READ recordDelayDisplay NOTIFY configChanged FINAL)
    Q_PROPERTY(bool ducksOutputWhileRecording READ ducksOutputWhileRecording NOTIFY configChanged FINAL)
    Q_PROPERTY(double duckedOutputVolume READ duckedOutputVolume NOTIFY configChanged FINAL)
    Q_PROPERTY(int duckedOutputVolumePercent READ duckedOutputVolumePercent NOTIFY configChanged FINAL)
    // The Dictionary section: "<n> words · up to 30".
    Q_PROPERTY(QString dictionarySummary READ dictionarySummary NOTIFY configChanged FINAL)
    // The System section: sound, start on login, appearance, retention, status duration.
    Q_PROPERTY(quillmot::SettingsSystemModel *systemSection READ systemSection CONSTANT FINAL)
    // The Hotkeys section's recorders, one per row in `windowHotkeyRowTargets` order; none
    // without a key monitor.
    Q_PROPERTY(QQmlListProperty<quillmot::WindowHotkeyRecorderField> windowHotkeyFields READ windowHotkeyFieldList
            CONSTANT FINAL)

public:
    static constexpr std::chrono::milliseconds saveDebounce { 350 };
    static constexpr std::chrono::milliseconds bannerLifetime { 5000 };

    struct Callbacks {
        // Writes the document; throws what stopped it (validation or the file).
        std::function<void(const AppConfig &)> onSave;
        // A new key was stored: the owner reconfigures its client.
        std::function<void()> onAPIKeyChanged;
        std::function<void()> beep;
        // The About section's update button.
        std::function<void()> onCheckForUpdates;
        // Hands a link to the desktop (the browser, the mail application); false when none took it.
        std::function<bool(const QUrl &)> openURL;
        // The Dictionary section's button: the owner saves what waits, closes Settings and opens
        // the dictionary editor.
        std::function<void()> onEditDictionary;
        SettingsSystemModel::Callbacks system;
    };

    struct Environment {
        Clock *clock = nullptr; // defaults to Clock::system()
        std::shared_ptr<OpenAIAPIKeyStoring> apiKeyStore;
        std::shared_ptr<OpenAIAPIKeyTesting> apiKeyTester;
        // Whether keyboard access (XTest and XInput2) is available; false when absent.
        std::function<bool()> accessibilityTrusted;
        // The sound server's inputs, for the microphone menu; none offers only the default.
        std::shared_ptr<AudioDevices> audioDevices;
        // Watches the keyboard for the shortcut recorders; none leaves the Hotkeys section empty.
        KeyEventMonitor *keyEventMonitor = nullptr;
    };

    SettingsModel(AppConfig config, QString updateActionTitle, Callbacks callbacks, Environment environment,
        QObject *parent = nullptr);
    ~SettingsModel() override;

    // The clock its saves and banners wait on; the window's own timers use it too.
    Clock &clock() const { return m_clock; }

    // ---- The document ----
    const AppConfig &config() const { return m_config; }
    // An edit of the page: applied to the working copy, then saved after the debounce.
    void edit(const std::function<void(AppConfig &)> &change);
    // The document as it was saved or read last, which the working copy's edits are made on.
    const AppConfig &baseConfig() const { return m_base; }
    // The document changed elsewhere: the working copy becomes it with the edits not yet saved
    // kept on it; a waiting save is kept and will write them, and a save refused because the
    // settings file had changed on disk is made again onto the document read now.
    void replaceConfig(const AppConfig &config);
    Q_INVOKABLE void scheduleSave();
    // Saves now; a failure shows the "Settings save failed" banner, beeps and is logged. A save
    // refused because the settings file changed on disk says so and waits for the file to be read
    // again (replaceConfig): the change is not lost, and the person need not make it again.
    Q_INVOKABLE void saveImmediately();
    // A save waits: for the debounce, or for the settings file to be read again after a refusal.
    bool isSavePending() const { return m_pendingSave != 0 || m_saveWaitsForRead; }
    // The window is closing: a waiting save is written before it goes.
    void windowWillClose();
    // Helpers stably sorted by order and renumbered 0, 1, 2 …; each workflow follows its source.
    static AppConfig normalizedForSave(AppConfig config);

    // ---- Window shortcuts ----
    // Sets, validates and saves one window shortcut at once (with any edit still waiting). A
    // refusal or a failed save puts back the shortcuts in force, shows why and returns it.
    std::optional<ShortcutRecordingIssue> saveWindowHotkeyChange(WindowHotkeyTarget target, const WindowHotkey &hotkey);
    std::optional<ShortcutRecordingIssue> shortcutConflictIssueIfAny() const;
    // A registered shortcut was pressed while a recorder recorded.
    void showDuplicateShortcutBlockedBanner(const std::optional<QString> &conflictingOwner);
    // The windows the Hotkeys section has a row for, in row order.
    static constexpr std::array windowHotkeyRowTargets = { WindowHotkeyTarget::helpersPanel,
        WindowHotkeyTarget::promptSandbox, WindowHotkeyTarget::generatePrompt, WindowHotkeyTarget::activityLog };
    QList<WindowHotkeyRecorderField *> windowHotkeyFields() const { return m_windowHotkeyFields; }
    QQmlListProperty<WindowHotkeyRecorderField> windowHotkeyFieldList()
    {
        return QQmlListProperty<WindowHotkeyRecorderField>(this, &m_windowHotkeyFields);
    }
    // Ends any recording (the window closed, the application went to the background).
    void stopShortcutRecording();

    // ---- Banner ----
    void presentBanner(const QString &title, const QString &detail, SettingsBannerSeverity severity, bool autoDismiss);
    Q_INVOKABLE void dismissBanner();
    const std::optional<SettingsBannerMessage> &bannerMessage() const { return m_banner; }
    bool bannerVisible() const { return m_banner.has_value(); }
    QString bannerTitle() const { return m_banner ? m_banner->title : QString(); }
    QString bannerDetail() const { return m_banner ? m_banner->detail : QString(); }
    bool bannerIsError() const { return m_banner && m_banner->severity == SettingsBannerSeverity::error; }

    // ---- API key ----
    bool isEditingAPIKey() const { return m_isEditingAPIKey; }
    bool hasStoredAPIKey() const { return m_hasStoredAPIKey; }
    const QString &apiKeyDraft() const { return m_apiKeyDraft; }
    void setAPIKeyDraft(const QString &draft);
    const APIKeyValidationState &apiKeyValidationState() const { return m_apiKeyValidation; }
    QString apiKeyValidationName() const;
    QString apiKeyRejection() const { return m_apiKeyValidation.message; }
    // Asks the store again whether a key exists; none opens the field.
    void refreshAPIKeyPresence();
    Q_INVOKABLE void beginEditingAPIKey();
    Q_INVOKABLE void cancelEditingAPIKey();
    // Tests the typed key (trimmed) while editing, else the stored one; a typed key that passes
    // is stored. Returns once the test has started.
    Q_INVOKABLE void testAPIKey();

    // ---- Models ----
    static QStringList textModelOptions();
    static QStringList transcriptionModelOptions();
    QString textModel() const;
    QString transcriptionModel() const;
    int textModelIndex() const { return int(textModelOptions().indexOf(textModel())); }
    int transcriptionModelIndex() const { return int(transcriptionModelOptions().indexOf(transcriptionModel())); }
    Q_INVOKABLE void chooseTextModel(const QString &model);
    Q_INVOKABLE void chooseTranscriptionModel(const QString &model);

    // ---- About, Security & Privacy ----
    static QString versionText();
    static QString buildText();
    static QUrl dataControlsDocumentationURL();
    Q_INVOKABLE void checkForUpdates();
    Q_INVOKABLE void openDataControlsDocumentation();
    Q_INVOKABLE void emailFeedback();

    // ---- Voice ----
    const SettingsVoiceRules::MicrophoneChoices &microphoneChoices() const;
    QString selectedMicrophoneTitle() const;
    QStringList microphoneTitles() const { return SettingsVoiceRules::microphoneMenuTitles(microphoneChoices()); }
    int microphoneIndex() const;
    // Row 0 is the system default (no microphone stored), row n the n-th device of the menu.
    Q_INVOKABLE void chooseMicrophone(int index);
    double recordDelay() const;
    QString recordDelayDisplay() const;
    Q_INVOKABLE void setRecordDelay(double seconds);
    bool ducksOutputWhileRecording() const { return m_config.voice.ducksOutputWhileRecording; }
    Q_INVOKABLE void setDucksOutputWhileRecording(bool ducks);
    double duckedOutputVolume() const;
    int duckedOutputVolumePercent() const;
    Q_INVOKABLE void setDuckedOutputVolume(double volume);

    // ---- Dictionary ----
    static QString dictionarySummaryFor(qsizetype entryCount);
    QString dictionarySummary() const { return dictionarySummaryFor(m_config.dictionary.entries.size()); }
    Q_INVOKABLE void editDictionary();

    // ---- Other state ----
    bool isAccessibilityTrusted() const { return m_isAccessibilityTrusted; }
    Q_INVOKABLE void refreshPermissionWarnings();
    const QString &updateActionTitle() const { return m_updateActionTitle; }
    void setUpdateActionTitle(const QString &title);
    SettingsSystemModel *systemSection() const { return m_systemSection; }

    // The window was shown or closed: the page goes back to its top.
    void resetNavigation() { emit navigationReset(); }
    // Opening Settings for a place: the page scrolls to that section ("openAI", "hotkeys" …).
    void requestScroll(const QString &sectionKey) { emit scrollRequested(sectionKey); }

signals:
    void configChanged();
    void bannerChanged();
    void apiKeyChanged();
    void accessibilityChanged();
    void updateActionTitleChanged();
    void navigationReset();
    void microphonesChanged();
    void scrollRequested(const QString &sectionKey);

private:
    bool storedAPIKeyPresent() const;
    void performSave();
    void makeWindowHotkeyFields();
    void cancelPendingSave();
    void failAPIKeyTest(const QString &message, const QString &bannerTitle, const QString &logLine);
    void finishAPIKeyTest(const QString &candidate, const OpenAIAPIKeyTestResult &result);
    // Every begin, cancel and test makes older tests' outcomes stale.
    void bumpAPIKeyGeneration() { m_apiKeyCheck.invalidate(); }
    QString helperCount() const { return QString::number(m_config.helpers.size()); }

    Callbacks m_callbacks;
    Environment m_environment;
    Clock &m_clock;
    AppConfig m_base;
    AppConfig m_config;
    QString m_updateActionTitle;
    bool m_isAccessibilityTrusted = false;
    Clock::TimerId m_pendingSave = 0;
    // A save was refused because the settings file changed on disk; replaceConfig makes it again.
    bool m_saveWaitsForRead = false;
    Clock::TimerId m_bannerDismissal = 0;
    std::optional<SettingsBannerMessage> m_banner;
    bool m_isEditingAPIKey = false;
    bool m_hasStoredAPIKey = false;
    QString m_apiKeyDraft;
    APIKeyValidationState m_apiKeyValidation;
    OpenAIAPIKeyCheck m_apiKeyCheck;
    // Read from the sound server on first use after each change of the document or show.
    mutable std::optional<SettingsVoiceRules::MicrophoneChoices> m_microphoneChoices;
    SettingsSystemModel *m_systemSection = nullptr; // a child
    QList<WindowHotkeyRecorderField *> m_windowHotkeyFields;
};

} // namespace quillmot
