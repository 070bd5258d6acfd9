#pragma once

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

namespace quillmot {

// Where the keyboard goes when a window cannot leave it where it was. Every window of the kit
// keeps it somewhere (WindowView): a control that hides while it has the keyboard hands it to its
// `replacement`, else to the next control Tab reaches; one that dims (its own press turned it off,
// or the work it started runs) hands it to its `replacement`, else keeps it: its keys then do
// nothing (a repeated Return presses no other control) but Tab, and it has the keyboard back when
// it works again. A control that names itself keeps it that way while it is hidden too. A window
// that opens, or comes back, with no control holding the keyboard gives it to the `first` its
// content names, else to the first control Tab reaches.
//   IconButton { KeyboardFocus.replacement: recorder }   // a clear button hands on to its field
//   Button { id: run; KeyboardFocus.replacement: run }   // waits with the keyboard while it runs
//   Item { KeyboardFocus.first: sendButton }             // on a window's root item
class KeyboardFocus : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("KeyboardFocus is only attached to an item")
    // Named whole: the tools that read the types look the attached type up by its full name.
    QML_ATTACHED(quillmot::KeyboardFocus)
    Q_PROPERTY(QQuickItem *replacement READ replacement WRITE setReplacement NOTIFY replacementChanged FINAL)
    Q_PROPERTY(QQuickItem *first READ first WRITE setFirst NOTIFY firstChanged FINAL)

public:
    explicit KeyboardFocus(QObject *parent = nullptr);

    static KeyboardFocus *qmlAttachedProperties(QObject *object);
    // The attached object of `item` when its QML sets one, else null.
    static const KeyboardFocus *of(const QQuickItem *item);

    QQuickItem *replacement() const { return m_replacement; }
    void setReplacement(QQuickItem *item);
    QQuickItem *first() const { return m_first; }
    void setFirst(QQuickItem *item);

Q_SIGNALS:
    void replacementChanged();
    void firstChanged();

private:
    QPointer<QQuickItem> m_replacement;
    QPointer<QQuickItem> m_first;
};

} // namespace quillmot
