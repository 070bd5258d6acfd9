#pragma once

#include <QtGlobal>

class QQuickItem;

namespace quillmot {

// Scrolls every view around `item` (a page, a list, a window's content on a small screen) by the
// least move that shows it whole, with `margin` around it for the focus ring; an item larger than
// a view shows its start, unless the view already shows only the item. An outer view is moved to
// what the inner one shows of the item. Nothing moves for an item no view scrolls.
void bringIntoView(QQuickItem *item, qreal margin);

} // namespace quillmot
