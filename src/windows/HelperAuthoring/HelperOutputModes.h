#pragma once

#include "model/Helper.h"

#include <QObject>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <array>

namespace quillmot {

// One choice of the helper forms' "OUTPUT" section: its segment title, the mode and the caption
// shown under the picker while it is chosen.
struct HelperOutputModeOption {
    const char *title;
    Helper::OutputMode mode;
    const char *description;
};

// The section's segments, always in this order.
inline constexpr std::array<HelperOutputModeOption, 3> helperOutputModeOptions = { {
    { "Auto Paste", Helper::OutputMode::autoPaste, "Paste the result where you're already typing" },
    { "Popup", Helper::OutputMode::popupWindow, "Show the result in a popup" },
    { "Smart", Helper::OutputMode::automatic, "Paste when possible, otherwise show a popup" },
} };

// The output-mode choices for the views, by the modes' stored names ("autoPaste", "auto" …).
class HelperOutputModes : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

    Q_PROPERTY(QList<QString> titles READ titles CONSTANT FINAL)
    Q_PROPERTY(QList<QString> modeNames READ modeNames CONSTANT FINAL)

public:
    using QObject::QObject;

    static QStringList titles();
    static QStringList modeNames();
    // The segment of the mode named `modeName`; -1 for a name that is no mode.
    Q_INVOKABLE static int indexOf(const QString &modeName);
    // The caption under the picker; empty for a name that is no mode.
    Q_INVOKABLE static QString description(const QString &modeName);
};

} // namespace quillmot
