#pragma once

#include <QClipboard>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace quillmot {

// Keeps what is typed into a secure field out of the field. Qt Quick gives the accessibility bus a
// password field's text as typed (its text, and each change of it as the change is made), so a
// screen reader speaks a key aloud and any program on the bus reads it. Here the field only ever
// holds one bullet per character, and the characters themselves go to `secret`: what the keyboard
// types, an input method commits, and a paste brings (Ctrl+V, Shift+Insert, the middle button, the
// context menu through `paste`) is taken before the field sees it. Deleting and selecting stay the
// field's own, on bullets; undo is off, as it has nothing left to restore.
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
    // Puts `typed` in place of the field's selection, or at its caret.
    void insert(const QString &typed);
    void showBullets(int cursorPosition);
    bool editable() const;
    int fieldInt(const char *name) const;

    QPointer<QQuickItem> m_field;
    QMetaObject::Connection m_textWatch;
    QString m_secret;
    // Set while this keeper changes the field's text, whose changes are then its own.
    bool m_writing = false;
};

} // namespace quillmot
