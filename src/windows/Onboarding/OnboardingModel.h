#pragma once

#include "openai/APIKeyValidationState.h"
#include "openai/OpenAIAPIKeyCheck.h"
#include "platform/KeyEventMonitor.h"
#include "windows/Onboarding/OnboardingPermissions.h"
#include "windows/Onboarding/OnboardingRules.h"
#include "windows/Onboarding/OnboardingStep.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>

namespace quillmot {

class OpenAIAPIKeyStoring;
class OpenAIAPIKeyTesting;

// The setup wizard's state: the step shown and the optional steps skipped, the key field and its
// check, the three permissions, and the test drive's text. It knows neither its window nor the
// application: every change of position goes out through `onProgressChanged`, everything else
// through the other callbacks. One per wizard window; main thread only.
class OnboardingModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The setup wizard's controller makes its model.")
    // The raw value of the step shown (0 API Key … 5 Finish).
    Q_PROPERTY(int currentStep READ currentStepValue NOTIFY currentStepChanged FINAL)
    Q_PROPERTY(QStringList stepTitles READ stepTitles CONSTANT FINAL)
    // Raw values of the skipped steps, ascending.
    Q_PROPERTY(QList<int> skippedSteps READ skippedStepValues NOTIFY skippedStepsChanged FINAL)
    // Per step in wizard order: its completion rule holds (a skipped step is not complete).
    Q_PROPERTY(QList<bool> completedSteps READ completedSteps NOTIFY stateChanged FINAL)
    Q_PROPERTY(bool canGoBack READ canGoBack NOTIFY currentStepChanged FINAL)
    Q_PROPERTY(QString primaryActionLabel READ primaryActionLabel NOTIFY stateChanged FINAL)
    Q_PROPERTY(bool isPrimaryDisabled READ isPrimaryDisabled NOTIFY stateChanged FINAL)
    // The key field, its text as typed; setting it runs the edit rule (`apiKeyDraftDidChange`).
    Q_PROPERTY(QString apiKeyDraft READ apiKeyDraft WRITE setAPIKeyDraft NOTIFY apiKeyChanged FINAL)
    // "idle", "checking", "verified" or "rejected"; the reason in apiKeyRejection.
    Q_PROPERTY(QString apiKeyState READ apiKeyStateName NOTIFY apiKeyChanged FINAL)
    Q_PROPERTY(QString apiKeyRejection READ apiKeyRejection NOTIFY apiKeyChanged FINAL)
    // Why a key the service accepted could not be stored; empty otherwise. The page shows it: the
    // user cannot go on and nothing else says why. A refused key's reason is not in it.
    Q_PROPERTY(QString apiKeySaveFailure READ apiKeySaveFailure NOTIFY apiKeyChanged FINAL)
    Q_PROPERTY(bool canTriggerVerification READ canTriggerVerification NOTIFY apiKeyChanged FINAL)
    Q_PROPERTY(bool accessibilityTrusted READ accessibilityTrusted NOTIFY permissionsChanged FINAL)
    Q_PROPERTY(bool microphoneAuthorized READ microphoneAuthorized NOTIFY permissionsChanged FINAL)
    Q_PROPERTY(bool startOnLoginEnabled READ startOnLoginEnabled NOTIFY permissionsChanged FINAL)
    Q_PROPERTY(QString testDriveInputText READ testDriveInputText NOTIFY testDriveChanged FINAL)
    Q_PROPERTY(bool testDriveCompleted READ testDriveCompleted NOTIFY testDriveChanged FINAL)
    Q_PROPERTY(QString selectedTestDriveHoldKey READ selectedTestDriveHoldKey NOTIFY testDriveChanged FINAL)
    Q_PROPERTY(bool isTestDriveRecording READ isTestDriveRecording NOTIFY testDriveChanged FINAL)
    // The transient message under the current step; empty when there is none.
    Q_PROPERTY(QString stepMessage READ stepMessageText NOTIFY stepMessageChanged FINAL)
    // The current step's status card: granted (or passed), and the text the permission pages show.
    Q_PROPERTY(bool stepStatusIsSuccess READ stepStatusIsSuccess NOTIFY stateChanged FINAL)
    Q_PROPERTY(QString stepStatusDetail READ stepStatusDetail NOTIFY stateChanged FINAL)
    // ---- Test drive: the hold key, and the recording and text it brings ----
    // The chosen hold key's title, as the page's instruction names it.
    Q_PROPERTY(QString testDriveInstructionKeyTitle READ testDriveInstructionKeyTitle NOTIFY testDriveChanged FINAL)
    // The hold keys other than the chosen one, in menu order; each a map with "id" and "title".
    Q_PROPERTY(QVariantList testDriveHoldKeyOptions READ testDriveHoldKeyOptionsForView NOTIFY testDriveChanged FINAL)
    // ---- The desktop's accessibility support ----
    // It is on; the Accessibility page keeps its button until it is, even where the session is
    // trusted.
    Q_PROPERTY(bool accessibilitySupportOn READ accessibilitySupportOn NOTIFY permissionsChanged FINAL)

public:
    using Step = OnboardingStep;

    // One hold key the test drive may listen to.
    struct HoldKeyOption {
        QString id; // the name settings and helper files store ("right_control")
        QString title; // as the menu shows it ("Right Ctrl")
        friend bool operator==(const HoldKeyOption &, const HoldKeyOption &) = default;
    };

    struct Callbacks {
        // A key passed its check and is stored.
        std::function<void()> onAPIKeyChanged;
        // The session became trusted for hold shortcuts and paste.
        std::function<void()> onAccessibilityGranted;
        // A permission was newly granted: the wizard should come back to the front.
        std::function<void()> onPermissionGrantedReturnToWizard;
        // Called once while the model is built: the hold key the test drive starts with.
        std::function<QString()> initialTestDriveHoldKey;
        std::function<void(const QString &)> onTestDriveHoldKeyChanged;
        // The position changed (a step or the skipped set); the owner saves it.
        std::function<void(Step, OnboardingStepSet)> onProgressChanged;
        // The wizard registered the login item: the owner makes the settings agree at once, so
        // that closing the wizard early or the next reload does not take it away again. Throws
        // what kept the settings from being saved.
        std::function<void()> onStartOnLoginEnabled;
        // Start a test-drive recording; throws what kept it from starting.
        std::function<QCoro::Task<void>()> onTestDriveStart;
        // Stop it, transcribe, and return the text; throws what failed.
        std::function<QCoro::Task<QString>()> onTestDriveStop;
        // The step was left or the window closed while a press recorded (or was still starting):
        // the owner drops that recording and releases the microphone. No stop follows.
        std::function<void()> onTestDriveAbandoned;
        // "Finish setup".
        std::function<void()> onFinish;
    };

    struct Environment {
        std::shared_ptr<OpenAIAPIKeyStoring> apiKeyStore;
        std::shared_ptr<OpenAIAPIKeyTesting> apiKeyTester;
        std::shared_ptr<AccessibilityPermission> accessibility;
        std::shared_ptr<MicrophonePermission> microphone;
        std::shared_ptr<LoginItemPermission> loginItem;
        // Watches the hold key while the Test Drive step shows (the application's, outliving the
        // model); none: only `handleTestDriveFlagsChanged` feeds it.
        KeyEventMonitor *keyEventMonitor = nullptr;
    };

    // Reads the stored key (taken as verified) and the permissions; permissions already granted
    // count as newly granted, so their callbacks run before this returns.
    OnboardingModel(Callbacks callbacks, Environment environment, QObject *parent = nullptr);
    ~OnboardingModel() override;

    // The hold keys the test drive offers, in menu order.
    static QList<HoldKeyOption> holdKeyOptions();
    // The hold key used when the one asked for is not on the list.
    static QString defaultTestDriveHoldKey();

    // ---- Steps and navigation ----
    Step currentStep() const { return m_currentStep; }
    int currentStepValue() const { return rawValue(m_currentStep); }
    // Moves to `step`, reporting the change; the window applies the opening step with it.
    void setCurrentStep(Step step);
    OnboardingStepSet skippedSteps() const { return m_skippedSteps; }
    QList<int> skippedStepValues() const { return m_skippedSteps.rawValues(); }
    static QStringList stepTitles();
    QList<bool> completedSteps() const;
    bool canGoBack() const { return m_currentStep != Step::apiKey; }
    // The step reached by the last navigation; none before the first.
    std::optional<Step> previousStep() const { return m_previousStep; }

    Q_INVOKABLE void goBack();
    // The pages' "Skip": only on an optional step.
    Q_INVOKABLE void skipOptionalStep();
    // The footer's primary button ("Next", "Finish setup").
    Q_INVOKABLE void performPrimaryAction();
    void goNext();
    // Leaving the test drive ends what it listened to; `previousStep` does not change the outcome.
    void syncResourcesForCurrentStep(std::optional<Step> previousStep);

    bool isStepComplete(Step step) const;
    bool isPrimaryDisabled() const;
    QString primaryActionLabel() const;
    OnboardingStepStatus stepStatus() const;
    bool stepStatusIsSuccess() const { return stepStatus().isSuccess; }
    QString stepStatusDetail() const { return stepStatus().detail; }

    const std::optional<QString> &stepMessage() const { return m_stepMessage; }
    QString stepMessageText() const { return m_stepMessage.value_or(QString()); }
    void setStepMessage(const std::optional<QString> &message);

    // ---- API key ----
    const QString &apiKeyDraft() const { return m_apiKeyDraft; }
    void setAPIKeyDraft(const QString &draft);
    const APIKeyValidationState &apiKeyState() const { return m_apiKeyState; }
    QString apiKeyStateName() const { return m_apiKeyState.name(); }
    QString apiKeyRejection() const { return m_apiKeyState.message; }
    const QString &apiKeySaveFailure() const { return m_apiKeySaveFailure; }
    const std::optional<QString> &lastVerifiedKey() const { return m_lastVerifiedKey; }
    // The number of the newest key check.
    quint64 verificationRequestID() const { return m_keyCheck.latest(); }
    bool canTriggerVerification() const;
    // Checks the trimmed key and, when the service accepts it, stores it.
    Q_INVOKABLE void verifyAPIKey();
    // The edit rule; `setAPIKeyDraft` runs it.
    Q_INVOKABLE void apiKeyDraftDidChange();

    // ---- Permissions ----
    bool accessibilityTrusted() const { return m_accessibilityTrusted; }
    bool microphoneAuthorized() const { return m_microphoneAuthorized; }
    bool startOnLoginEnabled() const { return m_startOnLoginEnabled; }
    Q_INVOKABLE void refreshPermissions();
    // The Accessibility page's button: turns the desktop's accessibility support on.
    Q_INVOKABLE void turnOnAccessibilitySupport();
    Q_INVOKABLE void requestMicrophoneAccess();
    Q_INVOKABLE void enableStartOnLogin();

    // ---- Test drive ----
    const QString &testDriveInputText() const { return m_testDriveInputText; }
    bool testDriveCompleted() const { return m_testDriveCompleted; }
    const QString &selectedTestDriveHoldKey() const { return m_selectedTestDriveHoldKey; }
    bool isTestDriveRecording() const { return m_isTestDriveRecording; }

    // ---- Test drive: the hold key, and the recording and text it brings ----
    QList<HoldKeyOption> testDriveHoldKeyOptions() const;
    QVariantList testDriveHoldKeyOptionsForView() const;
    QString testDriveInstructionKeyTitle() const;
    // Takes an option id in any case and with blanks around it; an unknown id changes nothing.
    Q_INVOKABLE void selectTestDriveHoldKey(const QString &id);
    // The modifier keys down after a key event. Only the Test Drive step listens; a change of the
    // chosen key starts (down) or ends (up) a recording. The key monitor calls it, and so may the
    // application's own hold-key path while the step shows: a repeated state changes nothing.
    void handleTestDriveFlagsChanged(ModifierFlags flags);
    // Either key of the kind counts ("right_control" is held with the left Ctrl too).
    static bool isHoldKeyPressed(ModifierFlags flags, const QString &holdKeyID);
    // A line of transcribed text for the text area; blanks add nothing.
    void appendTestDriveText(const QString &text);
    // The window closed: the key is no longer watched and a recording running is given up.
    void windowDidClose();
    bool hasTestDriveMonitors() const { return m_localMonitor != 0 || m_globalMonitor != 0; }
    // The number of the latest press; outcomes of older presses are dropped.
    quint64 testDrivePressGeneration() const { return m_testDrivePressGeneration; }

    // ---- The desktop's accessibility support ----
    bool accessibilitySupportOn() const { return m_accessibilitySupportOn; }

signals:
    void currentStepChanged();
    void skippedStepsChanged();
    void apiKeyChanged();
    void permissionsChanged();
    void testDriveChanged();
    void stepMessageChanged();
    // After any of the above: the footer, the status card and the step circles follow.
    void stateChanged();

private:
    void setSkippedSteps(OnboardingStepSet steps);
    void setAPIKeyState(const APIKeyValidationState &state);
    void finishAPIKeyCheck(const QString &key, const OpenAIAPIKeyTestResult &result);
    void reportProgress();
    OnboardingFlags flags() const;
    void installTestDriveMonitors();
    void removeTestDriveMonitors();
    void beginTestDriveRecording();
    void endTestDriveRecording();
    void abandonTestDriveRecording();
    void setTestDriveRecording(bool recording);

    Callbacks m_callbacks;
    Environment m_environment;
    OpenAIAPIKeyCheck m_keyCheck;

    Step m_currentStep = Step::apiKey;
    QString m_apiKeyDraft;
    APIKeyValidationState m_apiKeyState;
    // Set with the rejected state a failed save leaves; every other state clears it.
    QString m_apiKeySaveFailure;
    bool m_accessibilityTrusted = false;
    bool m_microphoneAuthorized = false;
    bool m_startOnLoginEnabled = false;
    QString m_testDriveInputText;
    bool m_testDriveCompleted = false;
    QString m_selectedTestDriveHoldKey;
    bool m_isTestDriveRecording = false;
    std::optional<QString> m_stepMessage;
    OnboardingStepSet m_skippedSteps;
    std::optional<QString> m_lastVerifiedKey;
    bool m_holdKeyIsPressed = false;
    std::optional<Step> m_previousStep;
    // ---- Test drive ----
    KeyEventMonitor::MonitorId m_localMonitor = 0;
    KeyEventMonitor::MonitorId m_globalMonitor = 0;
    quint64 m_testDrivePressGeneration = 0;

    // ---- The desktop's accessibility support ----
    void refreshAccessibilitySupport();
    bool m_accessibilitySupportOn = false;
};

} // namespace quillmot
