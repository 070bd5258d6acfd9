#pragma once

#include "model/AppAppearancePreference.h"

#include <QColor>
#include <QString>
#include <QStringList>

#include <optional>

namespace quillmot {

// An appearance a colour is drawn in: its own name and the names it can stand for, best first.
struct Appearance {
    QString name;
    QStringList matchingNames;

    // The first of `candidates` that this appearance can stand for.
    std::optional<QString> bestMatch(const QStringList &candidates) const;

    static Appearance light();
    static Appearance dark();
    // The appearance the windows use for a preference ("system" asks the desktop).
    static Appearance forPreference(AppAppearancePreference preference);
};

// A colour with a light and a dark variant, resolved each time it is drawn by the appearance.
// Every window palette is built from these.
class AdaptiveColor {
public:
    AdaptiveColor(QColor light, QColor dark);
    QColor resolve(const Appearance &appearance) const;
    QColor light() const { return m_light; }
    QColor dark() const { return m_dark; }

private:
    QColor m_light;
    QColor m_dark;
};

// The shared maker of every palette's colours.
inline AdaptiveColor quillmotAdaptive(QColor light, QColor dark)
{
    return AdaptiveColor(std::move(light), std::move(dark));
}

} // namespace quillmot
