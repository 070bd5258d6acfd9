#pragma once

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

namespace quillmot {

// The row of a list that the arrows highlight while the keyboard stays elsewhere (in the search
// field above it). Qt Quick keeps a change of `Accessible.selected` to itself, so a screen reader
// would read the row as selected only if it asked, and never hear the highlight move. Put in a
// row, this tells the accessibility bus each time the row becomes or stops being the selected
// one, as a list's current item does. The row still says `Accessible.selected` itself.
class AccessibleSelection : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickItem *target READ target WRITE setTarget NOTIFY targetChanged FINAL)
    Q_PROPERTY(bool selected READ selected WRITE setSelected NOTIFY selectedChanged FINAL)

public:
    explicit AccessibleSelection(QObject *parent = nullptr);

    QQuickItem *target() const { return m_target; }
    void setTarget(QQuickItem *target);
    bool selected() const { return m_selected; }
    void setSelected(bool selected);

Q_SIGNALS:
    void targetChanged();
    void selectedChanged();

private:
    void announce();

    QPointer<QQuickItem> m_target;
    bool m_selected = false;
    bool m_announcePending = false;
};

} // namespace quillmot
