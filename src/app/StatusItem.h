#pragma once

#include "app/CompletionBurst.h"
#include "app/StatusItemIcon.h"
#include "app/StatusItemImages.h"
#include "app/StatusMenuModel.h"

#include <QImage>
#include <QObject>
#include <QRect>
#include <QString>

#include <chrono>
#include <optional>

namespace quillmot {

// The tray presence: one icon, its tooltip and its menu. The menu is handed over as a model
// and rendered anew each time; choosing a row comes back as its action and tag.
class StatusItem : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~StatusItem() override = default;

    // False where the desktop has no tray to show the icon in.
    virtual bool hasButton() const = 0;
    // Images come drawn in `indicatorInk()`; `isTemplate` tells a plain monochrome figure from one
    // with colours of its own (a badge).
    virtual void setImage(const QImage &image, bool isTemplate) = 0;
    // The image as a drawing, for a tray that draws it at the size it shows it; one that takes a
    // finished image gets it drawn at twice the density.
    virtual void setDrawing(const StatusItemDrawing &draw, bool isTemplate) { setImage(draw(2.0), isTemplate); }
    // How often an animation gives the icon a new frame: a 22-pixel figure moves smoothly enough
    // at 12 frames a second.
    virtual std::chrono::milliseconds animationFrameInterval() const { return std::chrono::milliseconds(1000 / 12); }
    // Shown in place of an image when no image can be drawn.
    virtual void setTitle(const QString &title) = 0;
    virtual QString toolTip() const = 0;
    virtual void setToolTip(const QString &toolTip) = 0;
    virtual void setMenu(const StatusMenuModel &menu) = 0;
    // Changes the title of the current menu's row with `tag`, if it has one.
    virtual void setMenuItemTitle(qint64 tag, const QString &title) = 0;

    // Where the icon is on the screen; none where the tray does not say.
    virtual std::optional<QRect> iconGeometry() const { return std::nullopt; }
    // The colours that set the icon's figures off against the panel it sits on.
    virtual IndicatorInk indicatorInk() const { return {}; }
    // The success burst: the particles start flying now, over the icon, and stay (invisible once
    // their animation is over) until removed.
    virtual void addCompletionParticles(const QList<CompletionParticle> &particles) = 0;
    virtual void removeCompletionParticles() = 0;

Q_SIGNALS:
    // The panel's colours changed: the icon is to be drawn again in the new ink.
    void indicatorInkChanged();
    // The icon took its place on the screen, or moved.
    void iconGeometryChanged();
    // The menu is about to open (rebuild it now).
    void menuAboutToShow();
    void actionTriggered(quillmot::StatusMenuAction action, qint64 tag);
};

} // namespace quillmot
