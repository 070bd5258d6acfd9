#include "ui/Theme.h"

#include "model/Helper.h"

#include <QQmlEngine>

namespace quillmot {

Theme *Theme::instance()
{
    // Lives as long as the process: views of every engine bind to it.
    static Theme *theme = new Theme;
    return theme;
}

Theme *Theme::create(QQmlEngine *, QJSEngine *)
{
    Theme *theme = instance();
    QJSEngine::setObjectOwnership(theme, QJSEngine::CppOwnership);
    return theme;
}

void Theme::setDark(bool dark)
{
    if (m_dark == dark)
        return;
    m_dark = dark;
    Q_EMIT appearanceChanged();
}

QColor Theme::alpha(const QColor &color, double opacity) const
{
    return withOpacity(color, opacity);
}

QColor Theme::accent(const QString &name) const
{
    return accentColor(fromString<Helper::Accent>(name).value_or(Helper::Accent::blue));
}

QColor Theme::accentTitle(const QString &name) const
{
    return accentTitleColor(fromString<Helper::Accent>(name).value_or(Helper::Accent::blue), m_dark);
}

} // namespace quillmot
