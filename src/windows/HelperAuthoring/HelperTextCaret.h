#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace quillmot {

// The one stretch where two texts differ, found by comparing them from both ends: `prefix`
// characters lead both unchanged and `suffix` end both (never overlapping the prefix).
struct TextChange {
    qsizetype prefix = 0;
    qsizetype suffix = 0;
};
TextChange textChangeBetween(const QString &before, const QString &after);

// Where a caret goes when the text around it is replaced by a changed one (another program's edit
// taken into a field): it keeps its place in the text, not its number. The change is the one
// stretch where the two texts differ, found by comparing them from both ends; the caret before
// it stays, after it moves by what was inserted or removed, and inside it stays as far from the
// stretch's nearer end as it was (within what replaced it). A caret exactly where text was
// inserted stays before the insertion.
int caretAfterTextChange(const QString &before, const QString &after, int caret);

// The rule for the views.
class HelperTextCaret : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    Q_INVOKABLE static int afterChange(const QString &before, const QString &after, int caret)
    {
        return caretAfterTextChange(before, after, caret);
    }
};

} // namespace quillmot
