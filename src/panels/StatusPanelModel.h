#pragma once

#include "panels/StatusPanelPresentation.h"
#include "panels/StatusPanelState.h"

#include <QColor>
#include <QObject>
#include <QPointF>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace quillmot {

// The status panel's observable model: the state on screen, and everything the view draws of it
// (texts, colours, glyph, buttons) worked out here so the QML stays layout. Every update replaces
// the whole state.
class StatusPanelModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The status panel's controller makes its model.")
    Q_PROPERTY(QString phase READ phase NOTIFY stateChanged FINAL)
    Q_PROPERTY(bool inProgress READ inProgress NOTIFY stateChanged FINAL)
    Q_PROPERTY(QString title READ title NOTIFY stateChanged FINAL)
    Q_PROPERTY(QString detail READ detail NOTIFY stateChanged FINAL)
    Q_PROPERTY(bool expanded READ expanded NOTIFY stateChanged FINAL)
    Q_PROPERTY(bool hintVisible READ hintVisible NOTIFY stateChanged FINAL)
    Q_PROPERTY(QString hintLeading READ hintLeading NOTIFY stateChanged FINAL)
    Q_PROPERTY(QString hintHotkey READ hintHotkey NOTIFY stateChanged FINAL)
    Q_PROPERTY(QString hintTrailing READ hintTrailing NOTIFY stateChanged FINAL)
    Q_PROPERTY(QColor glyphColumnFill READ glyphColumnFill NOTIFY stateChanged FINAL)
    Q_PROPERTY(QColor border READ border NOTIFY stateChanged FINAL)
    Q_PROPERTY(QColor titleColor READ titleColor NOTIFY stateChanged FINAL)
    Q_PROPERTY(QColor detailColor READ detailColor NOTIFY stateChanged FINAL)
    Q_PROPERTY(QColor glassOverlay READ glassOverlay NOTIFY stateChanged FINAL)
    Q_PROPERTY(QString glyphIdentity READ glyphIdentity NOTIFY stateChanged FINAL)
    Q_PROPERTY(QString glyphContent READ glyphContent NOTIFY stateChanged FINAL)
    Q_PROPERTY(QString glyphSymbol READ glyphSymbol NOTIFY stateChanged FINAL)
    Q_PROPERTY(double glyphSymbolPointSize READ glyphSymbolPointSize NOTIFY stateChanged FINAL)
    Q_PROPERTY(bool glyphSymbolBold READ glyphSymbolBold NOTIFY stateChanged FINAL)
    Q_PROPERTY(QColor glyphColor READ glyphColor NOTIFY stateChanged FINAL)
    Q_PROPERTY(double glyphScale READ glyphScale NOTIFY stateChanged FINAL)
    Q_PROPERTY(QColor glyphPlateFill READ glyphPlateFill NOTIFY stateChanged FINAL)
    Q_PROPERTY(double waveformTarget READ waveformTarget NOTIFY waveformTargetChanged FINAL)
    Q_PROPERTY(QVariantList buttons READ buttons NOTIFY stateChanged FINAL)
    Q_PROPERTY(QString buttonRowIdentity READ buttonRowIdentity NOTIFY stateChanged FINAL)
    Q_PROPERTY(bool openResultTapEnabled READ openResultTapEnabled NOTIFY stateChanged FINAL)
    Q_PROPERTY(bool animationsEnabled READ animationsEnabled NOTIFY animationsEnabledChanged FINAL)

public:
    explicit StatusPanelModel(QObject *parent = nullptr);

    const StatusPanelState &state() const { return m_state; }
    // Replaces the state. Without animation the view switches at once (a change between
    // in-progress and idle or final statuses); with it, changing values such as the countdown
    // fill glide.
    void setState(const StatusPanelState &state, bool animated);
    bool isDark() const { return m_dark; }
    void setDark(bool dark);
    // While on, a click anywhere on the panel opens the result instead of pressing a button.
    void setOpenResultTapEnabled(bool enabled);

    // What a button press and the open-result click run; set by the controller.
    std::function<void(const StatusPanelButton &button)> onButton;
    std::function<void()> onOpenResultTap;
    std::function<void(double height)> onContentHeight;
    std::function<void(bool inside, QPoint global)> onHoverTruncatedDetail;

    QString phase() const { return toString(m_state.phase); }
    bool inProgress() const { return isInProgress(m_state.phase); }
    QString title() const { return m_state.title; }
    QString detail() const { return m_state.detail; }
    bool expanded() const { return isExpandedTextState(m_state); }
    bool hintVisible() const { return showsRecordingHint(m_state); }
    QString hintLeading() const { return m_state.recordingHintLeading.value_or(QString()); }
    QString hintHotkey() const { return m_state.recordingHintHotkey.value_or(QString()); }
    QString hintTrailing() const { return m_state.recordingHintTrailing.value_or(QString()); }
    QColor glyphColumnFill() const { return m_palette.glyphColumnFill; }
    QColor border() const { return m_palette.border; }
    QColor titleColor() const { return m_palette.title; }
    QColor detailColor() const { return m_palette.detail; }
    QColor glassOverlay() const { return m_palette.glassOverlay; }
    QString glyphIdentity() const { return QStringLiteral("glyph-") + toString(m_state.phase); }
    QString glyphContent() const { return toString(m_glyph.content); }
    QString glyphSymbol() const { return m_glyph.symbolName; }
    double glyphSymbolPointSize() const { return m_glyph.symbolPointSize; }
    bool glyphSymbolBold() const { return m_glyph.symbolBold; }
    QColor glyphColor() const { return m_glyph.foreground; }
    double glyphScale() const { return m_glyph.scale; }
    QColor glyphPlateFill() const { return m_glyph.plateFill.isValid() ? m_glyph.plateFill : QColor(Qt::transparent); }
    double waveformTarget() const { return RecordingWaveform::targetLevel(m_state.recordingLevel); }
    QVariantList buttons() const;
    QString buttonRowIdentity() const { return quillmot::buttonRowIdentity(m_state); }
    bool openResultTapEnabled() const { return m_openResultTapEnabled; }
    bool animationsEnabled() const { return m_animationsEnabled; }

    Q_INVOKABLE void press(int index);
    Q_INVOKABLE void tapPanel();
    // The height the card's texts need, measured by the view; the taller layout grows to it.
    Q_INVOKABLE void reportContentHeight(double height);
    double contentHeight() const { return m_contentHeight; }
    // The pointer rests on a detail cut short (`global` in desktop coordinates), or left it.
    Q_INVOKABLE void hoverTruncatedDetail(bool inside, QPointF global);

    // The numbers behind the animated glyphs.
    Q_INVOKABLE double sparkleTime() const;
    Q_INVOKABLE QVariantMap sparkle(int index) const;
    Q_INVOKABLE QVariantMap sparkleFrame(int index, double time) const;
    Q_INVOKABLE QVariantList waveformBarHeights(double displayedLevel) const;

Q_SIGNALS:
    void stateChanged();
    void animationsEnabledChanged();
    // The level alone changed: the bars follow it, nothing else of the view is read again.
    void waveformTargetChanged();

private:
    void recompute();

    StatusPanelState m_state;
    bool m_dark = false;
    bool m_openResultTapEnabled = false;
    bool m_animationsEnabled = true;
    double m_contentHeight = 0;
    StatusPanelPalette m_palette;
    StatusGlyphStyle m_glyph;
    QList<StatusPanelButton> m_buttons;
};

} // namespace quillmot
