#pragma once

#include <QClipboard>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

class QInputMethodEvent;

namespace quillmot {

// The characters a secure field keeps, with its caret and selection: one bullet in the field
// stands for each, so a position in the field is a position here.
struct KeptText {
    QString text;
    int cursor = 0;
    int selectionStart = 0;
    int selectionEnd = 0;

    bool operator==(const KeptText &) const = default;
};

// `typed` (a key's text, a paste) in place of the selection, or at the caret, as the field would
// put it in itself; none when the result would not fit in `maximumLength`: a key cut short is a
// wrong key, so what does not fit whole goes in not at all.
std::optional<KeptText> withTyped(const KeptText &kept, const QString &typed, int maximumLength);

// An input method's edit as the field would make it: any input (a commit, a replacement, a
// composing that changed from `composing`) first takes the selection away, then the replacement
// range around the caret gives way to the commit. Its composing never reaches the text. None when
// the result would not fit in `maximumLength`.
std::optional<KeptText> withInputMethodEdit(
    const KeptText &kept, const QInputMethodEvent &event, const QString &composing, int maximumLength);

// Keeps what is typed into a secure field out of the field. Qt Quick gives the accessibility bus a
// password field's text as typed (its text, and each change of it as the change is made), so a
// screen reader speaks a key aloud and any program on the bus reads it. Here the field only ever
// holds one bullet per character, and the characters themselves go to `secret`: what the keyboard
// types, an input method commits (with the text around the caret it replaces), and a paste brings
// (Ctrl+V, Shift+Insert, the middle button, the context menu through `paste`) is taken before the
// field sees it, and edits the secret as the field would have edited its text, so each bullet
// stands for the character at its place. What would not fit in the field's maximumLength goes in
// not at all. Deleting and selecting stay the field's own, on bullets; undo is off, as it has
// nothing left to restore.
class SecureTextKeeper : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // The text field (a TextInput or a control built on one) whose text it keeps.
    Q_PROPERTY(QQuickItem *field READ field WRITE setField NOTIFY fieldChanged FINAL)
    Q_PROPERTY(QString secret READ secret WRITE setSecret NOTIFY secretChanged FINAL)

public:
    // What the field shows for each character of the secret.
    static constexpr QChar bullet { 0x2022 };

    explicit SecureTextKeeper(QObject *parent = nullptr);

    QQuickItem *field() const { return m_field; }
    void setField(QQuickItem *field);
    const QString &secret() const { return m_secret; }
    // Replaces the secret (a binding, or the window's model clearing a draft); not an edit.
    void setSecret(const QString &secret);

    // Pastes the clipboard's text at the caret, over the selection, as the field's own paste would.
    Q_INVOKABLE void paste() { pasteFrom(QClipboard::Clipboard); }

Q_SIGNALS:
    void fieldChanged();
    void secretChanged();
    // The person changed the secret in the field: typed, pasted or deleted.
    void secretEdited();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private Q_SLOTS:
    // After a change the field made itself (a deletion); keeps the secret in step.
    void fieldTextChanged();

private:
    void pasteFrom(QClipboard::Mode mode);
    // The secret with the field's caret and selection now.
    KeptText kept() const;
    int maximumLength() const;
    // Takes `after` as the secret and shows it; an edit when its text differs.
    void keep(const KeptText &after);
    void showBullets(int cursorPosition);
    bool editable() const;
    int fieldInt(const char *name) const;

    QPointer<QQuickItem> m_field;
    QMetaObject::Connection m_textWatch;
    QString m_secret;
    // What the input method is composing, never shown: a change of it is input, as in any field.
    QString m_composing;
    // Set while this keeper changes the field's text, whose changes are then its own.
    bool m_writing = false;
};

} // namespace quillmot
