#include "model/ConfigChanges.h"

#include "model/PromptLineMerge.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QUuid>

#include <tuple>

namespace quillmot::configchanges {
namespace {

// The window's value where it changed it, the current one otherwise.
template <typename T> void take(T &into, const T &base, const T &edited)
{
    if (!(edited == base))
        into = edited;
}

template <typename H> auto shortcutOf(H &helper)
{
    return std::tie(
        helper.key, helper.modifiers, helper.hotkeyMode, helper.pressKey, helper.pressModifiers, helper.holdKey);
}

template <typename H> auto typeOf(H &helper)
{
    return std::tie(helper.source, helper.workflow, helper.isUniversal);
}

} // namespace

Helper applied(const Helper &base, const Helper &edited, const Helper &current)
{
    bool promptLinesClashed = false;
    return applied(base, edited, current, promptLinesClashed);
}

Helper applied(const Helper &base, const Helper &edited, const Helper &current, bool &promptLinesClashed)
{
    Helper result = current;
    take(result.name, base.name, edited.name);
    promptLinesClashed = false;
    if (current.prompt == base.prompt) {
        result.prompt = edited.prompt;
    } else if (edited.prompt != base.prompt) {
        // Both changed it: line by line, so that neither side's lines are lost.
        const PromptLineMerge prompt = mergePromptLines(base.prompt, edited.prompt, current.prompt);
        result.prompt = prompt.text;
        promptLinesClashed = prompt.clashed;
    }
    take(result.kind, base.kind, edited.kind);
    if (shortcutOf(edited) != shortcutOf(base))
        shortcutOf(result) = shortcutOf(edited);
    if (typeOf(edited) != typeOf(base))
        typeOf(result) = typeOf(edited);
    take(result.showInPanel, base.showInPanel, edited.showInPanel);
    take(result.showInSystemMenu, base.showInSystemMenu, edited.showInSystemMenu);
    take(result.order, base.order, edited.order);
    take(result.symbolName, base.symbolName, edited.symbolName);
    take(result.accent, base.accent, edited.accent);
    take(result.outputMode, base.outputMode, edited.outputMode);
    take(result.askLastInputMode, base.askLastInputMode, edited.askLastInputMode);
    take(result.askLastCompactView, base.askLastCompactView, edited.askLastCompactView);
    return result;
}

AppConfig applied(const AppConfig &base, const AppConfig &edited, const AppConfig &current)
{
    if (edited == base)
        return current;
    AppConfig result = current;
    take(result.openAI, base.openAI, edited.openAI);
    take(result.completionSoundID, base.completionSoundID, edited.completionSoundID);
    take(result.statusAutoDismissSeconds, base.statusAutoDismissSeconds, edited.statusAutoDismissSeconds);
    take(result.appearancePreference, base.appearancePreference, edited.appearancePreference);
    take(result.voice.transcriptionModel, base.voice.transcriptionModel, edited.voice.transcriptionModel);
    take(result.voice.selectedMicrophoneID, base.voice.selectedMicrophoneID, edited.voice.selectedMicrophoneID);
    take(result.voice.holdActivationDelaySeconds, base.voice.holdActivationDelaySeconds,
        edited.voice.holdActivationDelaySeconds);
    take(result.voice.ducksOutputWhileRecording, base.voice.ducksOutputWhileRecording,
        edited.voice.ducksOutputWhileRecording);
    take(result.voice.duckedOutputVolume, base.voice.duckedOutputVolume, edited.voice.duckedOutputVolume);
    take(result.startOnLogin, base.startOnLogin, edited.startOnLogin);
    take(result.logHistory, base.logHistory, edited.logHistory);
    take(result.promptGenerationTranslateToEnglish, base.promptGenerationTranslateToEnglish,
        edited.promptGenerationTranslateToEnglish);
    take(result.windowActions.ask, base.windowActions.ask, edited.windowActions.ask);
    take(result.windowActions.capture, base.windowActions.capture, edited.windowActions.capture);
    take(result.askHelperMigrationCompleted, base.askHelperMigrationCompleted, edited.askHelperMigrationCompleted);
    take(result.helpersDirectoryPath, base.helpersDirectoryPath, edited.helpersDirectoryPath);
    take(
        result.windowHotkeys.helperSpotlight, base.windowHotkeys.helperSpotlight, edited.windowHotkeys.helperSpotlight);
    take(result.windowHotkeys.ask, base.windowHotkeys.ask, edited.windowHotkeys.ask);
    take(result.windowHotkeys.capture, base.windowHotkeys.capture, edited.windowHotkeys.capture);
    take(result.windowHotkeys.helpersPanel, base.windowHotkeys.helpersPanel, edited.windowHotkeys.helpersPanel);
    take(result.windowHotkeys.promptSandbox, base.windowHotkeys.promptSandbox, edited.windowHotkeys.promptSandbox);
    take(result.windowHotkeys.generatePrompt, base.windowHotkeys.generatePrompt, edited.windowHotkeys.generatePrompt);
    take(result.windowHotkeys.activityLog, base.windowHotkeys.activityLog, edited.windowHotkeys.activityLog);
    take(result.dictionary, base.dictionary, edited.dictionary);

    if (edited.helpers == base.helpers)
        return result;
    QHash<QUuid, const Helper *> before;
    for (const Helper &helper : base.helpers)
        before.insert(helper.id, &helper);
    QHash<QUuid, const Helper *> after;
    for (const Helper &helper : edited.helpers)
        after.insert(helper.id, &helper);
    QList<Helper> helpers;
    QSet<QUuid> present;
    for (const Helper &helper : std::as_const(current.helpers)) {
        present.insert(helper.id);
        const Helper *was = before.value(helper.id);
        const Helper *is = after.value(helper.id);
        if (was && !is)
            continue; // the window removed it
        helpers.append(was && is ? applied(*was, *is, helper) : helper);
    }
    for (const Helper &helper : edited.helpers) {
        if (!before.contains(helper.id) && !present.contains(helper.id))
            helpers.append(helper); // the window made it
    }
    result.helpers = std::move(helpers);
    return result;
}

} // namespace quillmot::configchanges
