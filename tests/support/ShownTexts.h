#pragma once
// The texts a view shows a person now, for view tests that check what a window says.
#include <QQuickItem>
#include <QStringList>
#include <QVariant>

namespace quillmot::test {

// Every non-empty text item under `item`, in tree order, skipping what is hidden or fully
// transparent (a faded-out banner, a page that is not the current one).
inline QStringList shownTexts(const QQuickItem *item)
{
    QStringList texts;
    if (!item || !item->isVisible() || item->opacity() == 0)
        return texts;
    const QString text = item->property("text").toString();
    if (item->inherits("QQuickText") && !text.isEmpty())
        texts << text;
    for (const QQuickItem *child : item->childItems())
        texts << shownTexts(child);
    return texts;
}

} // namespace quillmot::test
