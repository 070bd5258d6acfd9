#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>

namespace quillmot {

// One run of any workflow as the Activity Log keeps it. A run that progresses is stored as
// successive values with the same id, each replacing the one before.
struct RunHistoryEntry {
    // Stored as the case name.
    enum class EntryKind { workflow, error, cancelled };

    // Stored as the case name; declaration order is the order `allPipelineStates()` lists.
    enum class PipelineState {
        interrupted,
        cancelled,
        recovery,
        audioRecorded,
        transcribing,
        transcribed,
        processing,
        completed,
        failed,
        unrecoverable,
    };

    QUuid id;
    QDateTime createdAt;
    EntryKind kind = EntryKind::workflow;
    std::optional<PipelineState> pipelineState;
    QString helperName;
    QString sourceLabel;
    QString inputText;
    std::optional<QString> userPromptText;
    QString prompt;
    QString outputText;
    std::optional<QString> outputFilePath;
    std::optional<QString> sourceImageFilePath;
    std::optional<QString> sourceImageDisplayDetail;
    std::optional<QString> transcript;
    std::optional<QString> audioFilePath;
    std::optional<double> audioDurationSeconds;
    std::optional<QUuid> recoveryEntryID;
    std::optional<QStringList> artifactFilePaths;

    // The one rule for a completed helper use in the usage figures: a workflow run that completed,
    // or an older record without pipeline information.
    bool countsAsCompletedHelperActivity() const;

    // What the Activity Log keeps of an answer: every save reads and writes the whole history, so
    // a huge answer is cut here (its output file keeps all of it), and the entry says so.
    static constexpr qsizetype keptOutputCharacters = 100'000;
    // The entry with its output cut to keptOutputCharacters and a note appended; unchanged when
    // the output is short enough. Idempotent: a cut entry is not cut again.
    RunHistoryEntry withOutputCapped() const;

    // Keys equal the field names; absent optionals write no key.
    QJsonObject toJson() const;
    // Throws JsonDecodingError; there is no lenient form.
    static RunHistoryEntry fromJson(const QJsonObject &object);

    friend bool operator==(const RunHistoryEntry &, const RunHistoryEntry &) = default;
};

QString toString(RunHistoryEntry::EntryKind kind);
QString toString(RunHistoryEntry::PipelineState state);
// Exact, case-sensitive: "Workflow" names no kind.
std::optional<RunHistoryEntry::EntryKind> entryKindFromString(QStringView text);
std::optional<RunHistoryEntry::PipelineState> pipelineStateFromString(QStringView text);

// The sentence the Activity Log shows with a state.
QString detailText(RunHistoryEntry::PipelineState state);
// Every state, in declaration order.
const QList<RunHistoryEntry::PipelineState> &allPipelineStates();

} // namespace quillmot
