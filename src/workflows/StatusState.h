#pragma once

// What the status presentation keeps between calls: the dismissal countdown, the sequence
// numbers that make late timers harmless, and the tray animation.

#include "core/CancellableTask.h"
#include "core/Clock.h"
#include "core/SetAsideFiles.h"
#include "storage/OutputSource.h"

#include <QList>

#include <optional>

namespace quillmot {

// The tray icon's animation: model at work, voice recording, hold countdown.
enum class StatusAnimationKind { aiProcessing, voiceRecording, holdDelayCountdown };

struct StatusState {
    TaskSlot autoDismissTask;
    bool activeRecordingWarningOverlay = false;
    quint64 dismissSequence = 0;
    quint64 presentationSequence = 0;
    quint64 interactionGeneration = 0;
    std::optional<OutputSource> pendingResultPanelSource;
    // The notice of data files set aside, by the presentation that showed it, and the files it
    // names: they stay recorded for the next launch until it counted down or was dismissed.
    quint64 setAsideNoticeSequence = 0;
    QList<SetAsideFile> setAsideNoticeFiles;
    std::optional<StatusAnimationKind> animationKind;
    int animationStep = 0;
    double animationStartTime = 0; // seconds on the clock's monotonic scale
    std::optional<double> holdDelayProgress;
    Clock::TimerId animationTimer = 0;
    // The 16 latest recording levels, oldest first; a quiet row until the first recording.
    QList<double> menuWaveformSamples = QList<double>(16, 0.18);
    // The static indicator last shown, drawn again when the panel's colours change.
    QString indicatorSymbolName;
    Clock::TimerId completionEffectCleanupTimer = 0;
};

} // namespace quillmot
