/*
 * Drives the setup wizard: it holds the current step, the skipped steps and the state of the key,
 * the permissions and the test drive, and asks OnboardingRules what these allow. Setters emit
 * signals only on a real change, and a change of step or skipped steps is also reported to the
 * owner. Each move through goNext() or goBack() starts or stops the test drive's key monitors and
 * reads the permissions again. Key checks, microphone requests and recordings finish later, so
 * their results are matched against the present state before they are used.
 */
#include "windows/Onboarding/OnboardingModel.h"

#include "core/CancellableTask.h"
#include "core/DebugLogger.h"
#include "core/Error.h"
#include "model/Helper.h"
#include "openai/OpenAIAPIKeyStore.h"

#include <QPointer>

#include <algorithm>

namespace quillmot {
namespace {

using namespace Qt::StringLiterals;

void onboardingLog(const QString &message)
{
    DebugLogger::log(QStringLiteral("onboarding: ") + message);
}

QString onboardingErrorText(const std::exception &error)
{
    return QString::fromUtf8(error.what());
}

const QString microphoneMissingMessage
    = QStringLiteral("No microphone was found. You can skip this step and connect one later.");
const QString startOnLoginFailedMessage
    = QStringLiteral("Could not enable Start on Login right now. You can skip and enable it later in Settings.");

} // namespace

// The key check is built from the member because the environment parameter has already been moved
// from. The fields are set directly here, without the setters and their signals.
OnboardingModel::OnboardingModel(Callbacks callbacks, Environment environment, QObject *parent)
    : QObject(parent)
    , m_callbacks(std::move(callbacks))
    , m_environment(std::move(environment))
    , m_keyCheck(m_environment.apiKeyTester)
{
    // An unset callback gives an empty id. That, or an id not on offer, matches no option below
    // and leaves the default key selected.
    const QString wanted
        = m_callbacks.initialTestDriveHoldKey ? m_callbacks.initialTestDriveHoldKey().trimmed().toLower() : QString();
    m_selectedTestDriveHoldKey = defaultTestDriveHoldKey();
    for (const HoldKeyOption &option : holdKeyOptions()) {
        if (option.id == wanted)
            m_selectedTestDriveHoldKey = option.id;
    }

    if (m_environment.apiKeyStore) {
        try {
            // A stored key counts as verified without asking the tester, so the key step is
            // complete at once and the same key cannot be sent for checking again.
            if (const auto key = m_environment.apiKeyStore->loadAPIKey()) {
                m_apiKeyDraft = *key;
                m_apiKeyState = APIKeyValidationState::verified();
                m_lastVerifiedKey = *key;
            }
        } catch (const std::exception &error) {
            // The key step then starts empty: a key typed there replaces what cannot be read.
            DebugLogger::log(error, QStringLiteral("onboarding: stored key not readable"));
        }
    }

    refreshPermissions();
}

OnboardingModel::~OnboardingModel()
{
    // The monitors go first, so no key event can start or end a recording while the model is being
    // taken down.
    removeTestDriveMonitors();
    // A wizard dropped without its window's close must not leave the microphone open either.
    if (m_isTestDriveRecording && m_callbacks.onTestDriveAbandoned)
        m_callbacks.onTestDriveAbandoned();
}

// The list is built once, on first use, and its order is the order shown. A key for which Helper
// has no title shows its id.
QList<OnboardingModel::HoldKeyOption> OnboardingModel::holdKeyOptions()
{
    // Right Alt is AltGr on many layouts and types while held, so Right Ctrl leads. No X11 key
    // sends "fn", so it is not offered.
    static const QList<HoldKeyOption> options = [] {
        QList<HoldKeyOption> list;
        for (const char *id : { "right_control", "right_option", "right_command", "right_shift" }) {
            const QString name = QString::fromLatin1(id);
            list.append({ name, Helper::holdKeyTitle(name).value_or(name) });
        }
        return list;
    }();
    return options;
}

QString OnboardingModel::defaultTestDriveHoldKey()
{
    return QStringLiteral("right_control");
}

// ---- Steps and navigation ----

QStringList OnboardingModel::stepTitles()
{
    QStringList titles;
    for (const Step step : allOnboardingSteps)
        titles.append(onboardingStepTitle(step));
    return titles;
}

// One entry per step in the order of allOnboardingSteps, the same order as stepTitles(), so an
// index means the same step in both lists.
QList<bool> OnboardingModel::completedSteps() const
{
    QList<bool> completed;
    for (const Step step : allOnboardingSteps)
        completed.append(isStepComplete(step));
    return completed;
}

OnboardingFlags OnboardingModel::flags() const
{
    // The values are matched to the fields of OnboardingFlags by position. They are all yes-or-no
    // values, so two in the wrong order would still compile. A key that is still being checked or
    // was rejected counts as not verified.
    return { m_apiKeyState.kind == APIKeyValidationState::Kind::verified, m_accessibilityTrusted,
        m_microphoneAuthorized, m_startOnLoginEnabled, m_testDriveCompleted, m_accessibilitySupportOn };
}

void OnboardingModel::reportProgress()
{
    if (m_callbacks.onProgressChanged)
        m_callbacks.onProgressChanged(m_currentStep, m_skippedSteps);
}

// The new step is stored before the signals and the report, so whoever reads the model from them
// sees the new step. Moving to the same step reports nothing.
void OnboardingModel::setCurrentStep(Step step)
{
    if (step == m_currentStep)
        return;
    m_currentStep = step;
    emit currentStepChanged();
    emit stateChanged();
    reportProgress();
}

// refreshPermissions() passes a set here on each call, so the comparison keeps an unchanged set
// from being reported to the owner again and again.
void OnboardingModel::setSkippedSteps(OnboardingStepSet steps)
{
    if (steps == m_skippedSteps)
        return;
    m_skippedSteps = steps;
    emit skippedStepsChanged();
    emit stateChanged();
    reportProgress();
}

void OnboardingModel::setStepMessage(const std::optional<QString> &message)
{
    if (message == m_stepMessage)
        return;
    m_stepMessage = message;
    emit stepMessageChanged();
    emit stateChanged();
}

// Leaving the test drive forwards counts as completing it, even when nothing was recorded. The
// step message is not cleared here; performPrimaryAction() and skipOptionalStep() clear it before
// they call this.
void OnboardingModel::goNext()
{
    if (m_currentStep == Step::testDrive && !m_testDriveCompleted) {
        m_testDriveCompleted = true;
        emit testDriveChanged();
        emit stateChanged();
    }
    setCurrentStep(OnboardingRules::nextStep(m_currentStep));
    // Works from m_currentStep, so it must come after setCurrentStep(): the monitors then match
    // the page being entered and not the one being left.
    syncResourcesForCurrentStep(m_previousStep);
    m_previousStep = m_currentStep;
    refreshPermissions();
}

// Unlike goNext(), this does not mark the test drive completed, and it clears the message, which
// belongs to the page being left.
void OnboardingModel::goBack()
{
    setCurrentStep(OnboardingRules::previousStep(m_currentStep));
    syncResourcesForCurrentStep(m_previousStep);
    m_previousStep = m_currentStep;
    setStepMessage(std::nullopt);
    refreshPermissions();
}

void OnboardingModel::skipOptionalStep()
{
    if (!isSkippable(m_currentStep))
        return;
    OnboardingStepSet skipped = m_skippedSteps;
    skipped.insert(m_currentStep);
    // Reported before the move, so the owner hears twice: first the old step with the larger
    // skipped set, then the new step with the same set.
    setSkippedSteps(skipped);
    setStepMessage(std::nullopt);
    goNext();
}

// The rules decide from the step and the flags whether the main button finishes the wizard, skips
// the step or just moves on. Finishing returns at once, so the step stays where it is and the
// owner ends the wizard.
void OnboardingModel::performPrimaryAction()
{
    setStepMessage(std::nullopt);
    const OnboardingPrimaryAction action = OnboardingRules::primaryAction(m_currentStep, flags());
    if (action.finishes) {
        if (m_callbacks.onFinish)
            m_callbacks.onFinish();
        return;
    }
    // The step to skip comes from the rules. It is marked before goNext(), whose permission
    // refresh takes the mark off again if the microphone or login item turns out to be on.
    if (action.skips) {
        OnboardingStepSet skipped = m_skippedSteps;
        skipped.insert(*action.skips);
        setSkippedSteps(skipped);
    }
    goNext();
}

// Brings the monitors in line with the current step and can be called repeatedly. Off the test
// drive page the key also counts as released, so coming back begins with a fresh press, and a
// recording still running is given up without asking for its text.
void OnboardingModel::syncResourcesForCurrentStep(std::optional<Step>)
{
    if (m_currentStep == Step::testDrive) {
        installTestDriveMonitors();
        return;
    }
    removeTestDriveMonitors();
    m_holdKeyIsPressed = false;
    abandonTestDriveRecording();
}

bool OnboardingModel::isStepComplete(Step step) const
{
    return OnboardingRules::isStepComplete(step, m_currentStep, flags());
}

bool OnboardingModel::isPrimaryDisabled() const
{
    return OnboardingRules::isPrimaryDisabled(m_currentStep, flags());
}

QString OnboardingModel::primaryActionLabel() const
{
    return OnboardingRules::primaryActionLabel(m_currentStep);
}

OnboardingStepStatus OnboardingModel::stepStatus() const
{
    return OnboardingRules::stepStatus(m_currentStep, flags());
}

// ---- API key ----

void OnboardingModel::setAPIKeyDraft(const QString &draft)
{
    if (draft == m_apiKeyDraft)
        return;
    m_apiKeyDraft = draft;
    emit apiKeyChanged();
    apiKeyDraftDidChange();
}

// A real change of state also clears the save failure, so a caller that wants to report one must
// set it after this call.
void OnboardingModel::setAPIKeyState(const APIKeyValidationState &state)
{
    if (state == m_apiKeyState)
        return;
    m_apiKeyState = state;
    m_apiKeySaveFailure.clear();
    emit apiKeyChanged();
    emit stateChanged();
}

// Allows a check when the trimmed draft has text, no check is running and the key is not the one
// last verified. With "abc" verified, "abc " cannot be checked but "abcd" can; a rejected key may
// be tried again unchanged.
bool OnboardingModel::canTriggerVerification() const
{
    const QString key = m_apiKeyDraft.trimmed();
    if (key.isEmpty() || m_apiKeyState.kind == APIKeyValidationState::Kind::checking)
        return false;
    return !(m_apiKeyState.kind == APIKeyValidationState::Kind::verified && m_lastVerifiedKey == key);
}

void OnboardingModel::verifyAPIKey()
{
    if (!canTriggerVerification())
        return;
    const QString key = m_apiKeyDraft.trimmed();
    setStepMessage(std::nullopt);
    // Without a tester the step ends in a rejection with a message and never enters the checking
    // state, which nothing would then end.
    if (!m_keyCheck.hasTester()) {
        onboardingLog(QStringLiteral("api key check failed reason=no tester"));
        setAPIKeyState(APIKeyValidationState::rejected(QStringLiteral("No key check is available in this build.")));
        return;
    }
    setAPIKeyState(APIKeyValidationState::checking());
    onboardingLog(QStringLiteral("api key check begin"));
    // The key is captured by value, so the key stored on success is the one that was tested, even
    // if the draft was edited meanwhile. A check overtaken by a newer one only writes a log line.
    m_keyCheck.start(
        key, this, [this, key](const OpenAIAPIKeyTestResult &result) { finishAPIKeyCheck(key, result); },
        [] { onboardingLog(QStringLiteral("api key check outcome ignored reason=superseded")); });
}

// A key becomes verified only when the test passed and the store took it. A failure of either
// leaves the draft in the field and the state rejected, so the user can try again.
void OnboardingModel::finishAPIKeyCheck(const QString &key, const OpenAIAPIKeyTestResult &result)
{
    if (!result.isSuccess()) {
        onboardingLog(QStringLiteral("api key check rejected: ") + result.failureMessage());
        setAPIKeyState(APIKeyValidationState::rejected(result.failureMessage()));
        return;
    }
    try {
        // Thrown so that a missing store takes the same path as a failed save: logged, rejected
        // and shown.
        if (!m_environment.apiKeyStore)
            throw Error(QStringLiteral("No key store is available in this build."));
        m_environment.apiKeyStore->saveAPIKey(key);
    } catch (const std::exception &error) {
        DebugLogger::log(error, QStringLiteral("onboarding: api key save failed"));
        setAPIKeyState(APIKeyValidationState::rejected(onboardingErrorText(error)));
        // Set after the state, since setAPIKeyState() clears this text, and followed by its own
        // signal, because the one sent by the state change went out while the text was still
        // empty.
        m_apiKeySaveFailure = onboardingErrorText(error);
        emit apiKeyChanged();
        return;
    }
    onboardingLog(QStringLiteral("api key verified and stored"));
    setAPIKeyState(APIKeyValidationState::verified());
    // canTriggerVerification() compares the draft with this key, so the signal is sent again once
    // it is stored.
    m_lastVerifiedKey = key;
    emit apiKeyChanged();
    if (m_callbacks.onAPIKeyChanged)
        m_callbacks.onAPIKeyChanged();
    // An edit made while the check ran was left alone; now that the checked key is stored, the
    // field must not show text it never checked as verified.
    apiKeyDraftDidChange();
}

// Brings the state in line with the draft. With "abc" verified, typing "abcd" goes back to idle.
// Text edited while a check runs changes no state; finishAPIKeyCheck() calls this again after a
// success and settles it then.
void OnboardingModel::apiKeyDraftDidChange()
{
    const QString key = m_apiKeyDraft.trimmed();
    if (m_apiKeyState.kind == APIKeyValidationState::Kind::verified && m_lastVerifiedKey != key)
        setAPIKeyState(APIKeyValidationState::idle());
    // An emptied field also drops an old rejection. A running check is left alone, because its
    // result will set the state.
    if (key.isEmpty() && m_apiKeyState.kind != APIKeyValidationState::Kind::checking)
        setAPIKeyState(APIKeyValidationState::idle());
    // canTriggerVerification follows the text even when the state stays.
    emit apiKeyChanged();
}

// ---- Permissions ----

void OnboardingModel::refreshPermissions()
{
    // The old values are kept because the fields are overwritten below, and the callbacks at the
    // end must run only on a change from not granted to granted.
    const bool wasTrusted = m_accessibilityTrusted;
    const bool wasAuthorized = m_microphoneAuthorized;
    const bool trusted = m_environment.accessibility && m_environment.accessibility->isTrusted();
    const bool authorized = m_environment.microphone && m_environment.microphone->isAuthorized();
    const bool loginItem = m_environment.loginItem && m_environment.loginItem->isEnabled();
    refreshAccessibilitySupport();
    // The three values are stored together before the signals, so a listener never sees one of
    // them new and another old.
    if (trusted != m_accessibilityTrusted || authorized != m_microphoneAuthorized
        || loginItem != m_startOnLoginEnabled) {
        m_accessibilityTrusted = trusted;
        m_microphoneAuthorized = authorized;
        m_startOnLoginEnabled = loginItem;
        emit permissionsChanged();
        emit stateChanged();
    }

    // A permission that is now granted takes its step off the skipped set, wherever it was
    // granted. Steps other than these two keep their mark.
    OnboardingStepSet skipped = m_skippedSteps;
    if (authorized)
        skipped.remove(Step::microphone);
    if (loginItem)
        skipped.remove(Step::startOnLogin);
    setSkippedSteps(skipped);

    // Accessibility comes first and returns, so when both permissions arrive in one refresh the
    // owner is asked only once to bring the wizard back.
    if (!wasTrusted && trusted) {
        if (m_callbacks.onAccessibilityGranted)
            m_callbacks.onAccessibilityGranted();
        setStepMessage(std::nullopt);
        if (m_callbacks.onPermissionGrantedReturnToWizard)
            m_callbacks.onPermissionGrantedReturnToWizard();
        return;
    }
    if (!wasAuthorized && authorized && m_callbacks.onPermissionGrantedReturnToWizard)
        m_callbacks.onPermissionGrantedReturnToWizard();
}

void OnboardingModel::turnOnAccessibilitySupport()
{
    setStepMessage(std::nullopt);
    const bool turnedOn = m_environment.accessibility && m_environment.accessibility->turnOnSupport();
    onboardingLog(QStringLiteral("accessibility support switch on=") + (turnedOn ? u"true"_s : u"false"_s));
    // The refresh comes before the messages below, because it clears the step message when
    // accessibility has just been granted.
    refreshPermissions();
    if (!m_accessibilityTrusted) {
        // Hold shortcuts and paste need X11 whatever the accessibility support says.
        setStepMessage(QStringLiteral("Quillmot needs an X11 session (XTest and XInput2) for hold shortcuts and "
                                      "paste. Log in to an X11 session to continue."));
    } else if (!turnedOn) {
        setStepMessage(QStringLiteral("Turn on accessibility in your desktop settings, then return to continue."));
    } else {
        setStepMessage(QStringLiteral(
            "Accessibility support is on. Applications opened before it was turned on may need a restart."));
    }
}

void OnboardingModel::requestMicrophoneAccess()
{
    setStepMessage(std::nullopt);
    QPointer<OnboardingModel> model(this);
    // The shared pointer is copied into the task, so the permission object outlives the wait even
    // if the model is deleted. The model itself is held weakly and checked after the wait.
    std::shared_ptr<MicrophonePermission> microphone = m_environment.microphone;
    CancellableTask::start([model, microphone](CancellationToken) -> QCoro::Task<void> {
        const bool granted = microphone ? co_await microphone->requestIfNeeded() : false;
        if (!model)
            co_return;
        // The state is read again whatever the answer. The message is set after it, since the
        // refresh can clear the step message.
        model->refreshPermissions();
        if (!granted) {
            onboardingLog(QStringLiteral("microphone not available"));
            model->setStepMessage(microphoneMissingMessage);
        }
    });
}

// Two separate steps that can fail: turning on the login item, then letting the owner save the
// setting. If only the second fails, the login item stays on and the message says so.
void OnboardingModel::enableStartOnLogin()
{
    setStepMessage(std::nullopt);
    try {
        if (!m_environment.loginItem)
            throw Error(QStringLiteral("No login item service in this build."));
        m_environment.loginItem->enable();
    } catch (const std::exception &error) {
        DebugLogger::log(error, QStringLiteral("onboarding: start on login not enabled"));
        setStepMessage(startOnLoginFailedMessage);
        return;
    }
    refreshPermissions();
    // The refresh has asked the service again, so the owner is told only when the login item
    // really reports itself as enabled, not merely because enable() did not throw.
    if (!m_startOnLoginEnabled || !m_callbacks.onStartOnLoginEnabled)
        return;
    try {
        m_callbacks.onStartOnLoginEnabled();
    } catch (const std::exception &error) {
        DebugLogger::log(error, QStringLiteral("onboarding: start on login not saved in the settings"));
        setStepMessage(QStringLiteral("Start on Login is enabled, but the setting could not be saved: ")
            + onboardingErrorText(error));
    }
}

// ---- The desktop's accessibility support ----

void OnboardingModel::refreshAccessibilitySupport()
{
    // Kept apart from accessibility trust, which is a separate question to the same object. This
    // sends its own signals, so a refresh that changes both sends them twice.
    const bool on = m_environment.accessibility && m_environment.accessibility->isSupportOn();
    if (on == m_accessibilitySupportOn)
        return;
    m_accessibilitySupportOn = on;
    emit permissionsChanged();
    emit stateChanged();
}

} // namespace quillmot

// ---- Test drive: the hold key, and the recording and text it brings ----

namespace quillmot {

// The other keys the user could switch to. The selected one is left out, so with four keys on
// offer three remain.
QList<OnboardingModel::HoldKeyOption> OnboardingModel::testDriveHoldKeyOptions() const
{
    QList<HoldKeyOption> options;
    for (const HoldKeyOption &option : holdKeyOptions()) {
        if (option.id != m_selectedTestDriveHoldKey)
            options.append(option);
    }
    return options;
}

// The same list as maps with "id" and "title", a form that QML can read directly.
QVariantList OnboardingModel::testDriveHoldKeyOptionsForView() const
{
    QVariantList options;
    for (const HoldKeyOption &option : testDriveHoldKeyOptions())
        options.append(QVariantMap { { QStringLiteral("id"), option.id }, { QStringLiteral("title"), option.title } });
    return options;
}

QString OnboardingModel::testDriveInstructionKeyTitle() const
{
    for (const HoldKeyOption &option : holdKeyOptions()) {
        if (option.id == m_selectedTestDriveHoldKey)
            return option.title;
    }
    return holdKeyOptions().constFirst().title;
}

void OnboardingModel::selectTestDriveHoldKey(const QString &id)
{
    // The id is compared without regard to case or outer spaces, so " Right_Shift " selects
    // right_shift. An id not on offer changes nothing and does not reach the owner.
    const QString wanted = id.trimmed().toLower();
    const QList<HoldKeyOption> options = holdKeyOptions();
    if (std::none_of(
            options.cbegin(), options.cend(), [&](const HoldKeyOption &option) { return option.id == wanted; }))
        return;
    if (wanted != m_selectedTestDriveHoldKey) {
        m_selectedTestDriveHoldKey = wanted;
        // A key held under the old choice must not end a recording under the new one.
        m_holdKeyIsPressed = false;
        emit testDriveChanged();
        emit stateChanged();
    }
    // Also for the same key: the owner saves it on the helper each time.
    if (m_callbacks.onTestDriveHoldKeyChanged)
        m_callbacks.onTestDriveHoldKeyChanged(wanted);
}

// Translates the id into the modifier flag to look for. "fn" is understood here although
// holdKeyOptions() does not offer it, and an unknown id counts as not pressed.
bool OnboardingModel::isHoldKeyPressed(ModifierFlags flags, const QString &holdKeyID)
{
    if (holdKeyID == u"right_control"_s)
        return flags.testFlag(ModifierFlag::control);
    if (holdKeyID == u"right_option"_s)
        return flags.testFlag(ModifierFlag::option);
    if (holdKeyID == u"right_command"_s)
        return flags.testFlag(ModifierFlag::command);
    if (holdKeyID == u"right_shift"_s)
        return flags.testFlag(ModifierFlag::shift);
    if (holdKeyID == u"fn"_s)
        return flags.testFlag(ModifierFlag::function);
    return false;
}

void OnboardingModel::installTestDriveMonitors()
{
    // Entering the page again while the monitors are in place adds no second pair, which would be
    // left behind when the ids are overwritten.
    if (hasTestDriveMonitors() || !m_environment.keyEventMonitor)
        return;
    QPointer<OnboardingModel> model(this);
    // Two monitors are needed to follow the key both in the wizard's windows and in other
    // applications. They pass on only changes of modifiers and hold the model weakly, so an event
    // after its deletion does nothing.
    m_localMonitor = m_environment.keyEventMonitor->addLocalMonitor([model](const KeyEvent &event) {
        if (model && event.type == KeyEvent::Type::flagsChanged)
            model->handleTestDriveFlagsChanged(event.modifiers);
        return false; // the wizard's own fields still get the key
    });
    m_globalMonitor = m_environment.keyEventMonitor->addGlobalMonitor([model](const KeyEvent &event) {
        if (model && event.type == KeyEvent::Type::flagsChanged)
            model->handleTestDriveFlagsChanged(event.modifiers);
    });
    onboardingLog(QStringLiteral("test drive key monitors installed key=") + m_selectedTestDriveHoldKey);
}

void OnboardingModel::removeTestDriveMonitors()
{
    if (!hasTestDriveMonitors())
        return;
    if (m_environment.keyEventMonitor) {
        m_environment.keyEventMonitor->removeMonitor(m_localMonitor);
        m_environment.keyEventMonitor->removeMonitor(m_globalMonitor);
    }
    // The ids are cleared even without a monitor service, so a later visit to the page can install
    // a new pair.
    m_localMonitor = 0;
    m_globalMonitor = 0;
}

// Turns reports of modifier state into one press and one release. With right_control selected,
// Ctrl down starts recording; Shift pressed as well still shows Ctrl held and changes nothing;
// Ctrl up ends the recording.
void OnboardingModel::handleTestDriveFlagsChanged(ModifierFlags flags)
{
    if (m_currentStep != Step::testDrive)
        return;
    const bool pressed = isHoldKeyPressed(flags, m_selectedTestDriveHoldKey);
    if (pressed == m_holdKeyIsPressed)
        return;
    m_holdKeyIsPressed = pressed;
    if (pressed)
        beginTestDriveRecording();
    else
        endTestDriveRecording();
}

void OnboardingModel::setTestDriveRecording(bool recording)
{
    if (recording == m_isTestDriveRecording)
        return;
    m_isTestDriveRecording = recording;
    emit testDriveChanged();
    emit stateChanged();
}

void OnboardingModel::beginTestDriveRecording()
{
    if (m_isTestDriveRecording)
        return;
    setTestDriveRecording(true);
    setStepMessage(std::nullopt);
    // Each press gets a number, and giving up a recording moves the number on too. An answer that
    // comes back with an older number belongs to a press that no longer counts.
    const quint64 press = ++m_testDrivePressGeneration;
    if (!m_callbacks.onTestDriveStart) {
        setTestDriveRecording(false);
        setStepMessage(QStringLiteral("The test drive cannot record in this build."));
        return;
    }
    QPointer<OnboardingModel> model(this);
    // Copied so that the task has its own callable and does not reach into a model that may be
    // gone.
    const std::function<QCoro::Task<void>()> start = m_callbacks.onTestDriveStart;
    CancellableTask::start([model, start, press](CancellationToken) -> QCoro::Task<void> {
        std::optional<QString> failure;
        try {
            co_await start();
        } catch (const std::exception &error) {
            failure = onboardingErrorText(error);
        }
        if (!model || !failure)
            co_return;
        onboardingLog(QStringLiteral("test drive start failed: ") + *failure);
        // If press 1 fails to start only after press 2 has begun, its number no longer matches, so
        // the failure is logged but does not stop the recording of press 2.
        if (model->m_testDrivePressGeneration != press)
            co_return;
        model->setTestDriveRecording(false);
        model->setStepMessage(*failure);
    });
}

void OnboardingModel::endTestDriveRecording()
{
    if (!m_isTestDriveRecording)
        return;
    setTestDriveRecording(false);
    // Holding and releasing the key completes the step at once, without waiting for the text, so a
    // failed or empty result does not undo it.
    if (!m_testDriveCompleted) {
        m_testDriveCompleted = true;
        emit testDriveChanged();
        emit stateChanged();
    }
    // Reads the number without raising it, so the answer still counts until the next press. Text
    // of press 3 that arrives after press 4 has begun is dropped with a log line.
    const quint64 press = m_testDrivePressGeneration;
    if (!m_callbacks.onTestDriveStop)
        return;
    QPointer<OnboardingModel> model(this);
    const std::function<QCoro::Task<QString>()> stop = m_callbacks.onTestDriveStop;
    CancellableTask::start([model, stop, press](CancellationToken) -> QCoro::Task<void> {
        QString text;
        std::optional<QString> failure;
        try {
            text = co_await stop();
        } catch (const std::exception &error) {
            failure = onboardingErrorText(error);
        }
        if (!model)
            co_return;
        if (model->m_testDrivePressGeneration != press) {
            onboardingLog(QStringLiteral("test drive outcome ignored reason=superseded"));
            co_return;
        }
        if (failure) {
            onboardingLog(QStringLiteral("test drive failed: ") + *failure);
            model->setStepMessage(*failure);
            co_return;
        }
        model->appendTestDriveText(text);
    });
}

void OnboardingModel::abandonTestDriveRecording()
{
    if (!m_isTestDriveRecording)
        return;
    // Whatever the abandoned press still answers belongs to no page any more.
    ++m_testDrivePressGeneration;
    // The state is changed before the owner is told, so a callback that asks the model finds no
    // recording running.
    setTestDriveRecording(false);
    onboardingLog(QStringLiteral("test drive recording abandoned"));
    if (m_callbacks.onTestDriveAbandoned)
        m_callbacks.onTestDriveAbandoned();
}

// Each result goes on its own line: "hello" followed by " world " gives "hello", a line break,
// then "world". Text that is empty after trimming adds no line and sends no signal.
void OnboardingModel::appendTestDriveText(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return;
    m_testDriveCompleted = true;
    m_testDriveInputText = m_testDriveInputText.isEmpty() ? trimmed : m_testDriveInputText + u'\n' + trimmed;
    emit testDriveChanged();
    emit stateChanged();
}

// Does the same clean-up as leaving the test drive page, but keeps the current step. The monitors
// go first, so no key event can start a new recording while the old one is being given up.
void OnboardingModel::windowDidClose()
{
    removeTestDriveMonitors();
    m_holdKeyIsPressed = false;
    abandonTestDriveRecording();
}

} // namespace quillmot
