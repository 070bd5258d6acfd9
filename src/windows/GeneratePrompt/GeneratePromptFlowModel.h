#pragma once

#include "core/Clock.h"
#include "model/CreateHelperDraft.h"
#include "model/PromptLanguageMode.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <functional>

namespace quillmot {

// The Generate Prompt window's state: the description the user writes (or dictates), the
// language rule, and one request at a time. In the standalone mode a generated prompt replaces
// the description and the window offers to generate again or copy it; in the apply mode the
// opener takes the prompt and closes the window, so the model never shows a result.
class GeneratePromptFlowModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The Generate Prompt window makes its flow.")
    Q_PROPERTY(
        QString descriptionText READ descriptionText WRITE setDescriptionText NOTIFY descriptionTextChanged FINAL)
    Q_PROPERTY(bool isGenerating READ isGenerating NOTIFY stateChanged FINAL)
    Q_PROPERTY(bool hasStandaloneGeneratedResult READ hasStandaloneGeneratedResult NOTIFY stateChanged FINAL)
    Q_PROPERTY(bool canGenerate READ canGenerate NOTIFY stateChanged FINAL)
    Q_PROPERTY(bool outputApplyHighlight READ outputApplyHighlight NOTIFY outputApplyHighlightChanged FINAL)
    Q_PROPERTY(bool translateToEnglish READ translateToEnglish NOTIFY languageModeChanged FINAL)
    Q_PROPERTY(bool isStandalone READ isStandalone CONSTANT FINAL)

public:
    enum class Mode { generatePromptTargetApply, generatePromptStandalone };

    static constexpr std::chrono::milliseconds outputHighlightTime { 520 };

    struct Callbacks {
        // Sends the request and delivers its result (into this model in the standalone mode, to
        // the opener in the apply mode); throws after reporting a failure to the user.
        std::function<QCoro::Task<void>(QString description, PromptLanguageMode, CreateHelperDraft)> onGenerate;
        std::function<void(const QString &)> onCopy;
        std::function<void(PromptLanguageMode)> onLanguageModeChanged;
    };

    GeneratePromptFlowModel(
        Mode mode, PromptLanguageMode initialLanguageMode, Callbacks callbacks, Clock &clock = Clock::system());
    ~GeneratePromptFlowModel() override;

    Mode mode() const { return m_mode; }
    bool isStandalone() const { return m_mode == Mode::generatePromptStandalone; }
    const QString &descriptionText() const { return m_descriptionText; }
    void setDescriptionText(const QString &text);
    bool isGenerating() const { return m_isGenerating; }
    bool hasStandaloneGeneratedResult() const { return m_hasStandaloneGeneratedResult; }
    bool outputApplyHighlight() const { return m_outputApplyHighlight; }
    PromptLanguageMode languageMode() const { return m_languageMode; }
    bool translateToEnglish() const { return translatesToEnglish(m_languageMode); }
    bool canGenerate() const;
    // The helper identity every request carries; nothing in this window changes it.
    CreateHelperDraft createDraft() const;

    // Starts one request with the trimmed description; nothing while one runs or when the
    // description is blank.
    Q_INVOKABLE void generate();
    // A key press that reached the window: Ctrl+Return (with or without other modifiers) asks to
    // generate and is taken; every other key is left to the window.
    Q_INVOKABLE bool generateOnShortcut(int key, int modifiers);
    Q_INVOKABLE void setTranslateToEnglish(bool translate);
    // Copies the description (the generated prompt, in the result state).
    Q_INVOKABLE void copyDescription();
    // The view hands over its editor once it exists, so the window can give it the focus.
    Q_INVOKABLE void attachInputTextView(QQuickItem *editor);

    void setLanguageMode(PromptLanguageMode mode);
    void appendDictatedText(const QString &text);
    // A generated prompt, untrimmed, in place of the description; the editor flashes green.
    void replaceDescriptionText(const QString &text);
    // Gives the editor the keyboard focus; false when it does not exist or is in no window.
    Q_INVOKABLE bool focusInputTextView();

signals:
    void descriptionTextChanged();
    void stateChanged();
    void outputApplyHighlightChanged();
    void languageModeChanged();

private:
    void setGenerating(bool generating, bool standaloneResult);
    void setOutputApplyHighlight(bool highlight);

    Mode m_mode;
    Callbacks m_callbacks;
    Clock &m_clock;
    QString m_descriptionText;
    bool m_isGenerating = false;
    bool m_hasStandaloneGeneratedResult = false;
    bool m_outputApplyHighlight = false;
    PromptLanguageMode m_languageMode;
    Clock::TimerId m_highlightTimer = 0;
    QPointer<QQuickItem> m_inputTextView;
};

} // namespace quillmot
