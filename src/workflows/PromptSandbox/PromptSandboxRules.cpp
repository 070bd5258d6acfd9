/*
 * Supplies the fixed texts of a sandbox run and turns its data, or an Activity Log entry, into new
 * entries and decisions. Everything works on the arguments alone: ids and times are passed in, so
 * equal input gives equal results. The entry builders leave fields they do not name at their
 * defaults.
 */
#include "workflows/PromptSandbox/PromptSandboxRules.h"

namespace quillmot::PromptSandboxRules {

QString helperName()
{
    return QStringLiteral("Prompt Sandbox");
}

QString sourceLabel()
{
    return QStringLiteral("Prompt Library");
}

QString runningDetail(const QString &trimmedSource)
{
    return QStringLiteral("Transforming %1 characters").arg(trimmedSource.size());
}

RunHistoryEntry completedEntry(const QString &trimmedSource, const QString &trimmedPrompt, const QString &output,
    const QUuid &id, const QDateTime &now)
{
    RunHistoryEntry entry;
    entry.id = id;
    entry.createdAt = now;
    entry.kind = RunHistoryEntry::EntryKind::workflow;
    entry.helperName = helperName();
    entry.sourceLabel = sourceLabel();
    entry.inputText = trimmedSource;
    entry.prompt = trimmedPrompt;
    entry.outputText = output;
    return entry;
}

QString emptySourceDetail()
{
    return QStringLiteral("Source text is empty for the selected Activity Log entry.");
}

RunHistoryEntry emptySourceEntry(
    const QString &optionTitle, const QString &optionPrompt, const QUuid &id, const QDateTime &now)
{
    const QString title = optionTitle.trimmed();
    RunHistoryEntry entry;
    entry.id = id;
    entry.createdAt = now;
    entry.kind = RunHistoryEntry::EntryKind::error;
    entry.helperName = title.isEmpty() ? QStringLiteral("Run Prompt") : title;
    entry.sourceLabel = QStringLiteral("Activity Log");
    // Stored as given, unlike the title; inputText stays unset because there was no source.
    entry.prompt = optionPrompt;
    entry.outputText = emptySourceDetail();
    return entry;
}

QString frozenAskSelection(const RunHistoryEntry &entry)
{
    // The label must match exactly, letter case included, unlike the looser matching in
    // outputSource.
    return entry.sourceLabel == QStringLiteral("Selected Text") ? entry.inputText.trimmed() : QString();
}

OutputSource outputSource(const RunHistoryEntry &entry)
{
    // The substring tests run in order and the first hit wins: an entry labelled "Voice" whose
    // helper name contains "ask" is saved as ask.
    const QString label = entry.sourceLabel.trimmed().toLower();
    const QString name = entry.helperName.trimmed().toLower();
    const auto labelHas = [&label](const char *word) { return label.contains(QLatin1String(word)); };
    if (labelHas("ask") || name.contains(QLatin1String("ask")))
        return OutputSource::ask;
    if (labelHas("image") || labelHas("screenshot") || labelHas("capture"))
        return OutputSource::capture;
    if (labelHas("voice"))
        return OutputSource::voicePromptProcessing;
    return OutputSource::selectionTransform;
}

} // namespace quillmot::PromptSandboxRules
