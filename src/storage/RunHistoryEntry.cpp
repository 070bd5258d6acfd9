/*
 * Turns a run history entry and its two enums into text and JSON and back, and shortens an
 * overlong answer for storage. The enum names live in two tables that serve both directions:
 * converting to text indexes a table by the enum's number, converting from text searches it.
 * `toJson` writes the fields directly, while `fromJson` gathers one value for each known key and
 * hands them to `entryFromFields`, which applies the typing rules and throws on bad input.
 */
#include "storage/RunHistoryEntry.h"

#include "storage/RunHistoryJson.h"
#include "storage/StorageJson.h"

#include <QJsonArray>

#include <array>

namespace quillmot {
namespace {

using namespace Qt::StringLiterals;

struct KindName {
    RunHistoryEntry::EntryKind kind;
    QStringView name;
};

// Rows must stand in the declaration order of EntryKind, because `toString` uses the enum's number
// as the row index. The names are also the stored form, so changing one makes existing histories
// unreadable.
constexpr std::array<KindName, 3> kindNames { {
    { RunHistoryEntry::EntryKind::workflow, u"workflow" },
    { RunHistoryEntry::EntryKind::error, u"error" },
    { RunHistoryEntry::EntryKind::cancelled, u"cancelled" },
} };

struct StateInfo {
    RunHistoryEntry::PipelineState state;
    QStringView name;
    QStringView detail;
};

// Same rule as for kindNames: row n describes the state whose number is n. A state added in the
// middle of the enum needs its row at the same place, or every later state gets its neighbour's
// name and detail.
constexpr std::array<StateInfo, 10> stateInfos { {
    { RunHistoryEntry::PipelineState::interrupted, u"interrupted",
        u"Quillmot was restarted or stopped before the run finished." },
    { RunHistoryEntry::PipelineState::cancelled, u"cancelled",
        u"The run was cancelled before a final result was produced." },
    { RunHistoryEntry::PipelineState::recovery, u"recovery",
        u"Quillmot found recoverable run data that can be inspected or retried." },
    { RunHistoryEntry::PipelineState::audioRecorded, u"audioRecorded",
        u"Audio has been recorded and is waiting for transcription." },
    { RunHistoryEntry::PipelineState::transcribing, u"transcribing", u"Audio is being sent to speech-to-text." },
    { RunHistoryEntry::PipelineState::transcribed, u"transcribed",
        u"Transcription is ready and prompt processing has not completed yet." },
    { RunHistoryEntry::PipelineState::processing, u"processing", u"The prompt is being applied." },
    { RunHistoryEntry::PipelineState::completed, u"completed", u"The run completed successfully." },
    { RunHistoryEntry::PipelineState::failed, u"failed", u"The run failed before a final result was produced." },
    { RunHistoryEntry::PipelineState::unrecoverable, u"unrecoverable",
        u"This run cannot be retried because required recovery data is missing or unusable." },
} };

// No range check: the state has to be one of the declared cases.
const StateInfo &info(RunHistoryEntry::PipelineState state)
{
    return stateInfos[static_cast<size_t>(state)];
}

// A present but empty string is still written, so absent and empty stay distinct after a round
// trip.
void insertOptional(QJsonObject &object, QLatin1StringView key, const std::optional<QString> &value)
{
    if (value)
        object.insert(key, *value);
}

} // namespace

// A workflow entry whose state is `failed` or still `processing` does not count, and an entry of
// kind `error` or `cancelled` does not count whatever its state.
bool RunHistoryEntry::countsAsCompletedHelperActivity() const
{
    return kind == EntryKind::workflow && (!pipelineState || *pipelineState == PipelineState::completed);
}

QString toString(RunHistoryEntry::EntryKind kind)
{
    return kindNames[static_cast<size_t>(kind)].name.toString();
}

QString toString(RunHistoryEntry::PipelineState state)
{
    return info(state).name.toString();
}

// An unknown name gives nullopt rather than a default; `entryFromFields` turns that into an error
// that quotes the text.
std::optional<RunHistoryEntry::EntryKind> entryKindFromString(QStringView text)
{
    for (const KindName &entry : kindNames) {
        if (entry.name == text)
            return entry.kind;
    }
    return std::nullopt;
}

std::optional<RunHistoryEntry::PipelineState> pipelineStateFromString(QStringView text)
{
    for (const StateInfo &entry : stateInfos) {
        if (entry.name == text)
            return entry.state;
    }
    return std::nullopt;
}

QString detailText(RunHistoryEntry::PipelineState state)
{
    return info(state).detail.toString();
}

const QList<RunHistoryEntry::PipelineState> &allPipelineStates()
{
    // Built from the table on the first call and kept until the program ends, so the returned
    // reference stays valid for callers.
    static const QList<RunHistoryEntry::PipelineState> states = [] {
        QList<RunHistoryEntry::PipelineState> list;
        for (const StateInfo &entry : stateInfos)
            list.append(entry.state);
        return list;
    }();
    return states;
}

RunHistoryEntry RunHistoryEntry::withOutputCapped() const
{
    // Sizes are UTF-16 units. An output of exactly keptOutputCharacters comes back unchanged,
    // which is also what makes a second call on a cut entry harmless.
    if (outputText.size() <= keptOutputCharacters)
        return *this;
    // The length named is that of the uncut answer. For 250000 units and no output file the note
    // is 67 units long, so the cut falls at 99933 and text plus note make exactly 100000.
    const QString note = (outputFilePath
            ? QStringLiteral("\n\n[Cut for the Activity Log: the answer is %1 characters long; its output file has "
                             "all of it.]")
            : QStringLiteral("\n\n[Cut for the Activity Log: the answer is %1 characters long.]"))
                             .arg(outputText.size());
    // The note counts towards the limit, so a cut entry is never cut again; and never half a
    // character: a pair of UTF-16 units stays whole.
    qsizetype cut = keptOutputCharacters - note.size();
    // The unit at `cut` is the first one dropped. If it is the second half of a pair, the first
    // half would be left alone at the end, so that goes too and the result is one unit shorter
    // than the limit.
    if (outputText.at(cut).isLowSurrogate())
        --cut;
    RunHistoryEntry capped = *this;
    capped.outputText = outputText.left(cut) + note;
    return capped;
}

QJsonObject RunHistoryEntry::toJson() const
{
    QJsonObject object;
    object.insert("id"_L1, storagejson::uuidString(id));
    object.insert("createdAt"_L1, storagejson::isoDateString(createdAt));
    object.insert("kind"_L1, toString(kind));
    // Left out when unset, since a missing state has its own meaning in
    // `countsAsCompletedHelperActivity`.
    if (pipelineState)
        object.insert("pipelineState"_L1, toString(*pipelineState));
    object.insert("helperName"_L1, helperName);
    object.insert("sourceLabel"_L1, sourceLabel);
    object.insert("inputText"_L1, inputText);
    insertOptional(object, "userPromptText"_L1, userPromptText);
    object.insert("prompt"_L1, prompt);
    object.insert("outputText"_L1, outputText);
    insertOptional(object, "outputFilePath"_L1, outputFilePath);
    insertOptional(object, "sourceImageFilePath"_L1, sourceImageFilePath);
    insertOptional(object, "sourceImageDisplayDetail"_L1, sourceImageDisplayDetail);
    insertOptional(object, "transcript"_L1, transcript);
    insertOptional(object, "audioFilePath"_L1, audioFilePath);
    if (audioDurationSeconds)
        object.insert("audioDurationSeconds"_L1, *audioDurationSeconds);
    if (recoveryEntryID)
        object.insert("recoveryEntryID"_L1, storagejson::uuidString(*recoveryEntryID));
    if (artifactFilePaths)
        object.insert("artifactFilePaths"_L1, QJsonArray::fromStringList(*artifactFilePaths));
    return object;
}

RunHistoryEntry RunHistoryEntry::fromJson(const QJsonObject &object)
{
    runhistoryjson::FieldValues values;
    // Walks the numbers of Field from 0 and stores each value in the slot of that number, where
    // `entryFromFields` looks for it. A key the object lacks yields an undefined value, which
    // becomes the type `missing`. Other keys in the object are ignored.
    for (size_t i = 0; i < runhistoryjson::fieldCount; ++i) {
        const QLatin1StringView key = runhistoryjson::keyName(static_cast<runhistoryjson::Field>(i));
        values[i] = runhistoryjson::FieldValue::fromJson(object.value(key));
    }
    return runhistoryjson::entryFromFields(values);
}

} // namespace quillmot
