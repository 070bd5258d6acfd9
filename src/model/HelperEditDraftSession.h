#pragma once

#include "model/Helper.h"
#include "model/HelperSaveProblem.h"

#include <QObject>
#include <QString>

#include <optional>

namespace quillmot {

// What an editor tells beside its form that is no failure: its save went onto another program's
// change of the same lines of the prompt, the person's lines won, and the other version was kept
// (or could not be).
struct HelperEditNotice {
    QString title;
    QString detail;
    friend bool operator==(const HelperEditNotice &, const HelperEditNotice &) = default;
};

// What became of saving a session's draft. Only what differs between the baseline and the draft
// goes onto the helper as it is stored at that moment, so another program's change of it since the
// session began stays.
struct HelperDraftSave {
    // Why nothing was saved; none when the draft was saved.
    std::optional<HelperSaveProblem> problem;
    // Saved: the helper as it is now stored, what changed elsewhere included.
    std::optional<Helper> stored;
    // Saved, and to be told.
    std::optional<HelperEditNotice> notice;
};

// The edit session of one helper: the helper as it was when editing began (`baseline`, never
// changed) and the helper as the form edits it (`draft`). An edit form writes into the draft and
// saves nothing itself; whoever ends the session decides whether the draft is saved. Revert puts
// the baseline back and bumps `revertGeneration`, on which a form reloads its fields.
class HelperEditDraftSession : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY draftChanged FINAL)
    Q_PROPERTY(QString prompt READ prompt WRITE setPrompt NOTIFY draftChanged FINAL)
    Q_PROPERTY(bool nameIsBlank READ nameIsBlank NOTIFY draftChanged FINAL)
    Q_PROPERTY(bool isDirty READ isDirty NOTIFY draftChanged FINAL)
    Q_PROPERTY(int revertGeneration READ revertGeneration NOTIFY revertGenerationChanged FINAL)

public:
    explicit HelperEditDraftSession(const Helper &baseline, QObject *parent = nullptr);

    const Helper &baseline() const { return m_baseline; }
    const Helper &draft() const { return m_draft; }
    void setDraft(const Helper &draft);
    int revertGeneration() const { return m_revertGeneration; }
    // The draft differs from the baseline in any field.
    bool isDirty() const { return m_draft != m_baseline; }

    QString name() const { return m_nameIsBlank ? QString() : m_draft.name; }
    // A blank name is not taken into the draft (a helper needs one); the field shows the blank
    // text and a hint until a name is typed.
    void setName(const QString &name);
    bool nameIsBlank() const { return m_nameIsBlank; }
    QString prompt() const { return m_draft.prompt; }
    void setPrompt(const QString &prompt);

    // The draft becomes the baseline again.
    Q_INVOKABLE void revert();

Q_SIGNALS:
    void draftChanged();
    void revertGenerationChanged();

private:
    const Helper m_baseline;
    Helper m_draft;
    int m_revertGeneration = 0;
    bool m_nameIsBlank = false;
};

} // namespace quillmot
