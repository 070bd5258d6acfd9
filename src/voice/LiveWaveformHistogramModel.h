#pragma once

#include "voice/LiveWaveformHistogram.h"

#include <QObject>
#include <QVariantList>

namespace quillmot {

// The state behind LiveWaveformHistogram.qml: the inputs the view is given, the sample history,
// and the bars to draw. The view calls advance() on every frame while a recording is active and
// the row is moving; while idle, or while every bar holds the level coming in, nothing runs.
class LiveWaveformHistogramModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(double level READ level WRITE setLevel NOTIFY inputsChanged FINAL)
    Q_PROPERTY(bool active READ isActive WRITE setActive NOTIFY activeChanged FINAL)
    Q_PROPERTY(int barCount READ barCount WRITE setBarCount NOTIFY inputsChanged FINAL)
    Q_PROPERTY(double spacing READ spacing WRITE setSpacing NOTIFY inputsChanged FINAL)
    Q_PROPERTY(double minHeightRatio READ minHeightRatio WRITE setMinHeightRatio NOTIFY inputsChanged FINAL)
    Q_PROPERTY(double maxHeightRatio READ maxHeightRatio WRITE setMaxHeightRatio NOTIFY inputsChanged FINAL)
    Q_PROPERTY(double idleLevel READ idleLevel WRITE setIdleLevel NOTIFY inputsChanged FINAL)
    Q_PROPERTY(double scrollSpeed READ scrollSpeed WRITE setScrollSpeed NOTIFY inputsChanged FINAL)
    Q_PROPERTY(double viewWidth READ viewWidth WRITE setViewWidth NOTIFY inputsChanged FINAL)
    Q_PROPERTY(double viewHeight READ viewHeight WRITE setViewHeight NOTIFY inputsChanged FINAL)
    // One map per bar: x and y of its centre, width, height, opacity.
    Q_PROPERTY(QVariantList bars READ bars NOTIFY barsChanged FINAL)
    Q_PROPERTY(int effectiveBarCount READ effectiveBarCount NOTIFY inputsChanged FINAL)
    // Whether a frame can show anything new: false once every bar holds the sample coming in
    // (a silent room, the idle row), when scrolling would only slide equal bars along.
    Q_PROPERTY(bool moving READ isMoving NOTIFY movingChanged FINAL)

public:
    explicit LiveWaveformHistogramModel(QObject *parent = nullptr);

    double level() const { return m_level; }
    void setLevel(double level);
    bool isActive() const { return m_active; }
    void setActive(bool active);
    int barCount() const { return m_parameters.barCount; }
    void setBarCount(int count);
    double spacing() const { return m_parameters.spacing; }
    void setSpacing(double spacing);
    double minHeightRatio() const { return m_parameters.minHeightRatio; }
    void setMinHeightRatio(double ratio);
    double maxHeightRatio() const { return m_parameters.maxHeightRatio; }
    void setMaxHeightRatio(double ratio);
    double idleLevel() const { return m_parameters.idleLevel; }
    void setIdleLevel(double level);
    double scrollSpeed() const { return m_parameters.scrollSpeed; }
    void setScrollSpeed(double speed);
    double viewWidth() const { return m_width; }
    void setViewWidth(double width);
    double viewHeight() const { return m_height; }
    void setViewHeight(double height);
    int effectiveBarCount() const { return LiveWaveformHistogram::effectiveBarCount(m_parameters.barCount); }

    bool isMoving() const { return m_moving; }

    QVariantList bars() const { return m_bars; }
    const QList<LiveWaveformHistogram::Bar> &barLayout() const { return m_layout; }
    const QList<double> &history() const { return m_history; }

    // Fills the history with the current sample: when the view is first shown.
    Q_INVOKABLE void restart();
    // One frame at this time: shifts the history when the tick moved, and lays the bars out.
    Q_INVOKABLE void advance(double secondsSinceEpoch);

signals:
    void inputsChanged();
    void activeChanged();
    void barsChanged();
    void movingChanged();

private:
    template <typename T> void change(T &field, T value);
    void relayout();
    void updateMoving();

    LiveWaveformHistogram::Parameters m_parameters;
    double m_level = 0;
    bool m_active = false;
    double m_width = 0;
    double m_height = 0;
    QList<double> m_history;
    qint64 m_tick = -1;
    double m_phase = 0;
    QList<LiveWaveformHistogram::Bar> m_layout;
    QVariantList m_bars;
    bool m_moving = false;
};

} // namespace quillmot
