#include "ui/FocusInView.h"

#include <QQuickItem>
#include <QRectF>

#include <algorithm>

namespace quillmot {

namespace {

// Where a view of `visible` length, now at `at`, goes to show [start, start + length], within
// [lowest, highest].
qreal follow(qreal at, qreal start, qreal length, qreal visible, qreal lowest, qreal highest)
{
    if (length <= visible) {
        if (start < at)
            at = start;
        else if (start + length > at + visible)
            at = start + length - visible;
    } else if (at < start || at + visible > start + length) {
        at = start;
    }
    return std::clamp(at, lowest, std::max(lowest, highest));
}

qreal number(const QQuickItem *item, const char *name)
{
    return item->property(name).toReal();
}

void scroll(QQuickItem *view, const QRectF &wanted)
{
    const qreal x = follow(number(view, "contentX"), wanted.x(), wanted.width(), view->width(),
        number(view, "originX") - number(view, "leftMargin"),
        number(view, "originX") + number(view, "contentWidth") + number(view, "rightMargin") - view->width());
    const qreal y = follow(number(view, "contentY"), wanted.y(), wanted.height(), view->height(),
        number(view, "originY") - number(view, "topMargin"),
        number(view, "originY") + number(view, "contentHeight") + number(view, "bottomMargin") - view->height());
    // Written only when it moves: a view being flicked or laid out keeps its own position.
    if (!qFuzzyCompare(x, number(view, "contentX")))
        view->setProperty("contentX", x);
    if (!qFuzzyCompare(y, number(view, "contentY")))
        view->setProperty("contentY", y);
}

} // namespace

void bringIntoView(QQuickItem *item, qreal margin)
{
    if (!item || !item->window())
        return;
    const auto sceneRect = [&] {
        return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()))
            .adjusted(-margin, -margin, margin, margin);
    };
    QRectF wanted = sceneRect();
    for (QQuickItem *view = item->parentItem(); view; view = view->parentItem()) {
        if (!view->inherits("QQuickFlickable"))
            continue;
        // Only the scrolled content moves; a scroll bar or a header beside it stays.
        auto *content = view->property("contentItem").value<QQuickItem *>();
        if (!content || !content->isAncestorOf(item))
            continue;
        // In the content's coordinates, where the view's position reads (contentX is -content.x).
        scroll(view, content->mapRectFromScene(wanted));
        // What an outer view must show is the part of the item this one shows.
        wanted = sceneRect().intersected(view->mapRectToScene(QRectF(0, 0, view->width(), view->height())));
        if (wanted.isEmpty())
            return;
    }
}

} // namespace quillmot
