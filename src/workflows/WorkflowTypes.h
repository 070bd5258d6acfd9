#pragma once

// Small values the workflows share with the controller: where dictated text goes, how a
// recording stops, the Ask panel's action, an Ask run's inputs.

#include "model/Helper.h"

#include <QString>
#include <QUuid>

#include <optional>

namespace quillmot {

// The inputs of an Ask run in flight, so that shutdown can record it even when the run never
// created its history entry.
struct InterruptedWorkflowSnapshot {
    QString helperName;
    QString sourceLabel;
    QString inputText;
    std::optional<QString> userPromptText;
    QString prompt;
    friend bool operator==(const InterruptedWorkflowSnapshot &, const InterruptedWorkflowSnapshot &) = default;
};

// Where dictated text goes, fixed when a recording starts.
enum class VoiceInsertionRoute { externalTarget, generatePromptPopup, quillmotTextField };
// The title of every failed voice run's status.
inline QString voiceWorkflowFailedTitle()
{
    return QStringLiteral("Voice workflow failed");
}
// A voice run with no client: the setup has no API key yet. Said the way the user sees it.
inline QString noAPIKeyTitle()
{
    return QStringLiteral("No API key yet");
}
inline QString noAPIKeyDetail()
{
    return QStringLiteral("Add your OpenAI API key to transcribe. Your recording is kept.");
}

// Whether a recording stops on release of the hold key or on a second press.
enum class VoiceRecordingStopMode { release, toggle };

// How a run was started: a press of its shortcut (or the panel, or a double press), or a held key.
enum class VoiceTrigger { press, hold };

inline QString toString(VoiceTrigger trigger)
{
    return trigger == VoiceTrigger::hold ? QStringLiteral("hold") : QStringLiteral("press");
}

// The action behind the open Ask panel.
struct AskPanelContext {
    std::optional<QUuid> helperID;
    QString name;
    QString symbolName;
    QString baselinePrompt;
    Helper::OutputMode outputMode = Helper::OutputMode::automatic;
    QString submitShortcutText;
};

} // namespace quillmot
