#pragma once

#include "CreateHelperWizardTypes.h"

#include "core/CancellableTask.h"
#include "model/PromptCatalog.h"
#include "windows/HelperAuthoring/HelperHotkeyEditorModel.h"
#include "windows/HelperAuthoring/HelperPromptImportPickerModel.h"
#include "windows/HelperAuthoring/HelperStylePickerModel.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace quillmot {

// The create-helper wizard: kind, prompt, then name, style, output and shortcut. Leaving the
// prompt step asks the model to improve the prompt in the background, so that the better text is
// usually there when the user presses "Create Helper". The wizard does not save the helper: it
// hands the result to `onCreate` and closes only when that answers that the helper was saved.
class CreateHelperWizardModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The create-helper wizard's window makes its model.")
    // 0 type, 1 prompt, 2 setup.
    Q_PROPERTY(int step READ stepIndex NOTIFY changed FINAL)
    // Per step, in order: "completed", "current" or "upcoming"; per connector: "done", "idle" or
    // "active".
    Q_PROPERTY(QStringList stepStates READ stepStates NOTIFY changed FINAL)
    Q_PROPERTY(QStringList connectorTones READ connectorTones NOTIFY changed FINAL)
    Q_PROPERTY(bool canGoBack READ canGoBack NOTIFY changed FINAL)
    Q_PROPERTY(bool canGoNext READ canGoNext NOTIFY changed FINAL)
    Q_PROPERTY(bool isCreating READ isCreating NOTIFY changed FINAL)
    // The type step: the card shown as chosen (0 Transform, 1 Dictate, 2 Universal, 3 Assistant).
    Q_PROPERTY(int selectedCard READ selectedCard NOTIFY changed FINAL)
    // The prompt step.
    Q_PROPERTY(QString prompt READ prompt NOTIFY changed FINAL)
    Q_PROPERTY(QString promptPlaceholder READ promptPlaceholder NOTIFY changed FINAL)
    Q_PROPERTY(bool improveWithAI READ improveWithAI NOTIFY changed FINAL)
    Q_PROPERTY(bool canUseImproveWithAI READ canUseImproveWithAI NOTIFY changed FINAL)
    Q_PROPERTY(quillmot::HelperPromptImportPickerModel *importPicker READ importPicker CONSTANT FINAL)
    // The setup step.
    Q_PROPERTY(QString name READ name NOTIFY changed FINAL)
    Q_PROPERTY(quillmot::HelperStylePickerModel *style READ style CONSTANT FINAL)
    Q_PROPERTY(QString outputMode READ outputMode NOTIFY changed FINAL)
    // Null without a key monitor (a wizard without a window: the window always has one).
    Q_PROPERTY(quillmot::HelperHotkeyEditorModel *hotkeyEditor READ hotkeyEditor CONSTANT FINAL)
    // The last refused save, until the next attempt.
    Q_PROPERTY(bool hasCreateProblem READ hasCreateProblem NOTIFY changed FINAL)
    Q_PROPERTY(QString createProblemTitle READ createProblemTitle NOTIFY changed FINAL)
    Q_PROPERTY(QString createProblemDetail READ createProblemDetail NOTIFY changed FINAL)

public:
    using Step = CreateHelperWizardStep;
    using DraftState = CreateHelperWizardDraftState;
    using Callbacks = CreateHelperWizardCallbacks;
    using Environment = CreateHelperWizardEnvironment;

    // `onClose` closes the wizard's window.
    CreateHelperWizardModel(QList<PromptTemplate> templates, Callbacks callbacks, std::function<void()> onClose,
        std::optional<DraftState> initialDraft, Environment environment, QObject *parent = nullptr);
    // Cancels a background improvement nobody waits for.
    ~CreateHelperWizardModel() override;

    Step step() const { return m_step; }
    int stepIndex() const { return static_cast<int>(m_step); }
    const Helper &draftHelper() const { return m_draft; }
    const std::optional<QString> &selectedTemplateID() const { return m_selectedTemplateID; }
    PromptLanguageMode languageMode() const { return m_languageMode; }
    const QList<PromptTemplate> &templates() const { return m_templates; }
    std::optional<PromptTemplate> selectedTemplate() const;
    DraftState draftState() const;
    // The shortcut check of the setup step's shortcut editor.
    std::optional<ShortcutRecordingIssue> validateShortcut(const Helper &helper) const;

    QStringList stepStates() const;
    QStringList connectorTones() const;
    bool canGoBack() const;
    bool canGoNext() const;
    bool isCreating() const { return m_isCreating; }
    int selectedCard() const;
    QString prompt() const { return m_prompt; }
    QString promptPlaceholder() const;
    bool improveWithAI() const { return m_improveWithAI; }
    bool canUseImproveWithAI() const;
    HelperPromptImportPickerModel *importPicker() const { return m_importPicker; }
    QString name() const { return m_draft.name; }
    HelperStylePickerModel *style() const { return m_style; }
    QString outputMode() const { return toString(m_draft.outputMode); }
    HelperHotkeyEditorModel *hotkeyEditor() const { return m_hotkeyEditor; }
    bool hasCreateProblem() const { return m_createProblem.has_value(); }
    QString createProblemTitle() const;
    QString createProblemDetail() const;

    // The draft as the setup form edits it; the editors follow.
    void setDraftHelper(const Helper &helper);
    void selectType(Helper::DisplayType type);
    void applyTemplate(const PromptTemplate &promptTemplate);
    // Hands the current state to `onDraftChanged`.
    void persistDraft();

    // A type card: 0 Transform, 1 Dictate, 2 Universal, 3 Assistant; others do nothing.
    Q_INVOKABLE void chooseType(int card);
    // Emptying the prompt also switches the improvement off; typing never switches it on.
    Q_INVOKABLE void editPrompt(const QString &prompt);
    Q_INVOKABLE void setImproveWithAI(bool on);
    Q_INVOKABLE void editName(const QString &name);
    Q_INVOKABLE void chooseOutputMode(const QString &modeName);
    Q_INVOKABLE void goBack();
    // "Next", and "Create Helper" on the last step.
    Q_INVOKABLE void goNext();

Q_SIGNALS:
    void changed();

private:
    // One improvement request: its task, and what it finished with. The creation that waits for
    // it holds it too, so a wizard closed meanwhile still creates the helper.
    struct ImproveRun {
        std::shared_ptr<CancellableTask> task;
        bool finished = false;
        std::optional<QString> text;
        std::exception_ptr error;
        std::function<void()> onFinished;
    };

    std::shared_ptr<ImproveRun> startImprove(const QString &prompt, PromptLanguageMode mode);
    void startBackgroundPromptImproveIfNeeded();
    void dropBackgroundImprove();
    // Calls `done` with the improved prompt, or none when the improvement failed.
    void improvedPromptIfReady(
        const QString &prompt, PromptLanguageMode mode, std::function<void(std::optional<QString>)> done);
    void create();
    void finishCreate(const QString &prompt, const CreateHelperDraft &draft);
    void setStep(Step step);
    void draftEdited();

    QList<PromptTemplate> m_templates;
    Callbacks m_callbacks;
    std::function<void()> m_onClose;
    Clock &m_clock;
    std::function<bool()> m_isAccessibilityTrusted;

    Step m_step = Step::type;
    QString m_prompt;
    Helper m_draft;
    std::optional<QString> m_selectedTemplateID;
    bool m_improveWithAI = true;
    PromptLanguageMode m_languageMode = PromptLanguageMode::keepInputLanguage;
    bool m_isCreating = false;
    std::optional<HelperSaveProblem> m_createProblem;

    std::shared_ptr<ImproveRun> m_backgroundRun;
    QString m_backgroundImprovePrompt;
    PromptLanguageMode m_backgroundImproveLanguageMode = PromptLanguageMode::keepInputLanguage;
    std::optional<QString> m_backgroundImprovedPrompt;

    HelperStylePickerModel *m_style = nullptr;
    HelperHotkeyEditorModel *m_hotkeyEditor = nullptr;
    HelperPromptImportPickerModel *m_importPicker = nullptr;
};

} // namespace quillmot
