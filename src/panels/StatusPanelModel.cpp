/*
 * Holds the state a QML status view shows and turns it into ready values. Setters change the state
 * or the appearance, recompute() refreshes the palette, glyph and buttons derived from them, and a
 * signal then makes the view read its properties again. The recording level has a signal of its
 * own, so a fast stream of levels does not rebuild the rest. Presses, clicks, hovers and measured
 * heights go out through function hooks, which may be empty.
 */
#include "panels/StatusPanelModel.h"

#include "ui/Theme.h"

#include <QDateTime>
#include <QVariantMap>

#include <algorithm>

namespace quillmot {

StatusPanelModel::StatusPanelModel(QObject *parent)
    : QObject(parent)
{
    // Fills the derived values for the default state, so the getters agree with it before the
    // first setState().
    recompute();
    // A panel on screen follows an appearance changed while it shows.
    connect(Theme::instance(), &Theme::appearanceChanged, this, [this] { setDark(Theme::instance()->isDark()); });
}

void StatusPanelModel::setState(const StatusPanelState &state, bool animated)
{
    // The animation switch goes first, so the view's animations already know when the new
    // values arrive.
    if (m_animationsEnabled != animated) {
        m_animationsEnabled = animated;
        Q_EMIT animationsEnabledChanged();
    }
    // While recording the level changes many times a second, and only the bars draw it.
    StatusPanelState levelOnly = m_state;
    // This is the old state with the new level: if it equals the new state, nothing else differs.
    // A state identical to the old one passes too, and then neither signal below goes out.
    levelOnly.recordingLevel = state.recordingLevel;
    const bool onlyTheLevel = levelOnly == state;
    // Compared before m_state is replaced, because waveformTarget() reads the old level from it.
    // Two levels with the same target count as no change.
    const bool levelChanged = waveformTarget() != RecordingWaveform::targetLevel(state.recordingLevel);
    m_state = state;
    if (!onlyTheLevel) {
        recompute();
        Q_EMIT stateChanged();
    }
    if (levelChanged)
        Q_EMIT waveformTargetChanged();
}

void StatusPanelModel::setDark(bool dark)
{
    // The kit's controls in the panel draw from the theme; both follow the one appearance setting.
    Theme::instance()->setDark(dark);
    // If the theme signals its change during the call above, the connected lambda may already have
    // stored this value, and the return avoids a second stateChanged.
    if (m_dark == dark)
        return;
    m_dark = dark;
    recompute();
    Q_EMIT stateChanged();
}

void StatusPanelModel::setOpenResultTapEnabled(bool enabled)
{
    if (m_openResultTapEnabled == enabled)
        return;
    m_openResultTapEnabled = enabled;
    Q_EMIT stateChanged();
}

void StatusPanelModel::reportContentHeight(double height)
{
    if (height <= 0 || height == m_contentHeight)
        return;
    // Stored before the hook runs, since the controller's hook reads contentHeight() and not the
    // argument.
    m_contentHeight = height;
    if (onContentHeight)
        onContentHeight(height);
}

void StatusPanelModel::hoverTruncatedDetail(bool inside, QPointF global)
{
    if (onHoverTruncatedDetail)
        onHoverTruncatedDetail(inside, global.toPoint());
}

// Has to run after m_state or m_dark changes and before stateChanged, or the view would read the
// previous colours and buttons.
void StatusPanelModel::recompute()
{
    m_palette = statusPanelPalette(m_state.phase, m_dark);
    m_glyph = statusGlyphStyle(m_state.phase, m_state.successGlyph, m_dark);
    m_buttons = statusPanelButtons(m_state, m_dark);
}

QVariantList StatusPanelModel::buttons() const
{
    QVariantList list;
    // The order of this list gives the index that press() looks up in m_buttons.
    for (const StatusPanelButton &button : m_buttons) {
        QVariantMap item;
        item.insert(QStringLiteral("title"), button.title);
        item.insert(QStringLiteral("kind"), toString(button.style.kind));
        item.insert(QStringLiteral("fill"), button.style.fillProgress);
        item.insert(QStringLiteral("escapeKeyCap"), button.showsEscapeKeyCap);
        item.insert(QStringLiteral("foreground"), button.style.foreground);
        item.insert(QStringLiteral("baseFill"), button.style.fill);
        item.insert(QStringLiteral("pressedFill"), button.style.pressedFill);
        item.insert(QStringLiteral("stroke"), button.style.stroke);
        item.insert(QStringLiteral("progressFill"), button.style.progressFill);
        list << item;
    }
    return list;
}

void StatusPanelModel::press(int index)
{
    // With two buttons only 0 and 1 pass; an index left over from a longer row does nothing.
    if (index < 0 || index >= m_buttons.size() || !onButton)
        return;
    // A copy: the callback may replace the state, and with it the row.
    const StatusPanelButton button = m_buttons.at(index);
    onButton(button);
}

void StatusPanelModel::tapPanel()
{
    if (m_openResultTapEnabled && onOpenResultTap)
        onOpenResultTap();
}

double StatusPanelModel::sparkleTime() const
{
    return ApplyingSparkles::referenceSeconds(QDateTime::currentMSecsSinceEpoch());
}

QVariantMap StatusPanelModel::sparkle(int index) const
{
    // The clamp turns -1 into 0 and 5 into 2, so an index outside the range still gives a shape.
    const auto &shape = ApplyingSparkles::sparkles().at(size_t(std::clamp(index, 0, 2)));
    return { { QStringLiteral("pointSize"), shape.pointSize }, { QStringLiteral("offsetX"), shape.offsetX },
        { QStringLiteral("offsetY"), shape.offsetY } };
}

QVariantMap StatusPanelModel::sparkleFrame(int index, double time) const
{
    const auto frame = ApplyingSparkles::frame(index, time);
    return { { QStringLiteral("opacity"), frame.opacity }, { QStringLiteral("scale"), frame.scale } };
}

QVariantList StatusPanelModel::waveformBarHeights(double displayedLevel) const
{
    QVariantList heights;
    for (double height : RecordingWaveform::barHeights(displayedLevel))
        heights << height;
    return heights;
}

} // namespace quillmot
