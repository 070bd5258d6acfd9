#include "HelperEditSaveMachine.h"

#include "HelperEditFormRules.h"

#include "core/DebugLogger.h"
#include "model/ConfigChanges.h"
#include "model/HelperMarkdownParser.h"
#include "storage/StorageJson.h"
#include "windows/HelperAuthoring/HelperTextCaret.h"

#include <QTextBoundaryFinder>

#include <utility>

using namespace Qt::StringLiterals;

namespace quillmot {

namespace {

// Characters as a reader counts them: a letter with its accents, or an emoji, is one.
qsizetype saveLogPromptChars(const QString &text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    while (finder.toNextBoundary() != -1)
        ++count;
    return count;
}

QString saveLogHelperFields(const QString &reason, const Helper &helper)
{
    return u"reason=%1 helperID=%2 promptChars=%3"_s.arg(
        reason, storagejson::uuidString(helper.id), QString::number(saveLogPromptChars(helper.prompt)));
}

// Milliseconds with one decimal and a point whatever the user's language.
QString saveLogDuration(const Clock &clock, qint64 beganMs)
{
    return u"durationMs="_s + QString::number(double(clock.elapsedMs() - beganMs), 'f', 1);
}

const QString hotkeyReason = u"hotkey"_s;

// What the file gives back of a helper saved now: the form compares what is stored with this, so
// its own save read back (a name's last blank, a prompt's last line break gone) is no change.
Helper asStored(const Helper &helper)
{
    return HelperMarkdownParser::readBack(helper);
}

// `stored`, with the person's own text in each field that reads back as the stored one: the text
// under their hands (a blank typed last, a line begun) stays as they typed it.
Helper withTypedText(Helper stored, const Helper &typed)
{
    const Helper typedAsStored = asStored(typed);
    if (typedAsStored.name == stored.name)
        stored.name = typed.name;
    if (typedAsStored.prompt == stored.prompt)
        stored.prompt = typed.prompt;
    if (typedAsStored.symbolName == stored.symbolName)
        stored.symbolName = typed.symbolName;
    return stored;
}

// The person's prompt as typed (`typed`, whose stored form is `typedStored`) with the change that
// made `merged` of that stored form put onto it: the blanks and empty lines typed around the text
// stay, and lines added after its end go after them, not between the person's last line and the
// blank typed after it. The change is the one stretch where the two differ, found from both ends.
QString withChangeOnTyped(const QString &typed, const QString &typedStored, const QString &merged)
{
    qsizetype lead = 0;
    while (lead < typed.size() && typed.at(lead).isSpace())
        ++lead;
    if (QStringView(typed).mid(lead, typedStored.size()) != typedStored)
        return merged; // other line ends than the file's: the text as stored
    const auto [prefix, suffix] = textChangeBetween(typedStored, merged);
    const QString replacement = merged.mid(prefix, merged.size() - prefix - suffix);
    if (prefix == typedStored.size())
        return typed + replacement;
    return typed.left(lead + prefix) + replacement + typed.mid(lead + typedStored.size() - suffix);
}

bool hasNoShortcut(const Helper &helper)
{
    const auto blank = [](const std::optional<QString> &key) { return !key || key->isEmpty(); };
    return blank(helper.pressKey) && blank(helper.holdKey) && blank(helper.key) && helper.pressModifiers.isEmpty()
        && helper.modifiers.isEmpty();
}

} // namespace

HelperEditSaveMachine::HelperEditSaveMachine(
    const HelperEditTarget &target, bool usesDeferredPanelSave, Clock &clock, Callbacks callbacks)
    : m_kind(target.kind())
    , m_usesDeferredPanelSave(usesDeferredPanelSave)
    , m_clock(clock)
    , m_callbacks(std::move(callbacks))
    , m_helper(helperEditInitialHelper(target))
    , m_lastSavedHelper(asStored(m_helper))
{
    if (const auto *ask = std::get_if<HelperEditTarget::Ask>(&target.value))
        m_askSettings = ask->settings;
    if (const auto *capture = std::get_if<HelperEditTarget::Capture>(&target.value))
        m_captureSettings = capture->settings;
}

HelperEditSaveMachine::~HelperEditSaveMachine()
{
    cancelPendingSave();
}

void HelperEditSaveMachine::cancelPendingSave()
{
    if (m_pendingSave)
        m_clock.cancel(m_pendingSave);
    m_pendingSave = 0;
}

void HelperEditSaveMachine::helperChanged(const Helper &oldValue, const Helper &newValue)
{
    m_helper = newValue;
    if (m_restoringHelper || oldValue == newValue || m_kind != HelperEditTarget::Kind::custom
        || m_usesDeferredPanelSave)
        return;
    if (m_skipNextHelperChange == newValue) {
        m_skipNextHelperChange.reset();
        DebugLogger::log(u"helper edit save skipped reason=%1 helperID=%2"_s.arg(
            m_skipReason, storagejson::uuidString(newValue.id)));
        return;
    }
    m_skipNextHelperChange.reset();
    scheduleHelperSave(newValue, helperChangeReason(oldValue, newValue));
}

void HelperEditSaveMachine::askSettingsChanged(const AskWindowActionSettings &settings)
{
    m_askSettings = settings;
    if (m_kind != HelperEditTarget::Kind::ask)
        return;
    cancelPendingSave();
    const QString promptChars = QString::number(saveLogPromptChars(settings.baselinePrompt));
    DebugLogger::log(u"helper edit save scheduled target=ask promptChars=%1 delayMs=%2"_s.arg(
        promptChars, QString::number(saveDelay.count())));
    m_pendingSave = m_clock.schedule(saveDelay, [this, settings, promptChars] {
        m_pendingSave = 0;
        DebugLogger::log(u"helper edit debounced save begin target=ask promptChars="_s + promptChars);
        const qint64 began = m_clock.elapsedMs();
        if (m_callbacks.onSaveAsk)
            m_callbacks.onSaveAsk(settings);
        DebugLogger::log(u"helper edit debounced save end target=ask "_s + saveLogDuration(m_clock, began));
    });
}

void HelperEditSaveMachine::captureSettingsChanged(const CaptureWindowActionSettings &settings)
{
    m_captureSettings = settings;
    if (m_kind != HelperEditTarget::Kind::capture)
        return;
    cancelPendingSave();
    DebugLogger::log(u"helper edit save scheduled target=capture delayMs="_s + QString::number(saveDelay.count()));
    m_pendingSave = m_clock.schedule(saveDelay, [this, settings] {
        m_pendingSave = 0;
        DebugLogger::log(u"helper edit debounced save begin target=capture"_s);
        const qint64 began = m_clock.elapsedMs();
        if (m_callbacks.onSaveCapture)
            m_callbacks.onSaveCapture(settings);
        DebugLogger::log(u"helper edit debounced save end target=capture "_s + saveLogDuration(m_clock, began));
    });
}

void HelperEditSaveMachine::reverted(const Helper &draft)
{
    if (!m_usesDeferredPanelSave)
        return;
    m_helper = draft;
    m_lastSavedHelper = draft;
    changeHotkeyIssueText(std::nullopt);
}

void HelperEditSaveMachine::scheduleHelperSave(const Helper &helper, const QString &reason)
{
    cancelPendingSave();
    DebugLogger::log(u"helper edit save scheduled target=custom %1 delayMs=%2"_s.arg(
        saveLogHelperFields(reason, helper), QString::number(saveDelay.count())));
    // The save writes the form's helper as it is then: one that followed the stored helper
    // meanwhile carries what changed there.
    m_pendingSave = m_clock.schedule(saveDelay, [this, reason] {
        m_pendingSave = 0;
        const Helper helper = m_helper;
        const QString id = storagejson::uuidString(helper.id);
        DebugLogger::log(u"helper edit debounced save begin target=custom "_s + saveLogHelperFields(reason, helper));
        const qint64 began = m_clock.elapsedMs();
        const std::optional<HelperSaveProblem> problem = saveHelper(helper);
        if (!problem) {
            DebugLogger::log(u"helper edit debounced save end target=custom reason=%1 helperID=%2 %3"_s.arg(
                reason, id, saveLogDuration(m_clock, began)));
            m_lastSavedHelper = asStored(helper);
            if (reason == hotkeyReason)
                changeHotkeyIssueText(std::nullopt);
            return;
        }
        DebugLogger::log(u"helper edit debounced save issue target=custom reason=%1 helperID=%2 issue=%3 %4"_s.arg(
            reason, id, problem->title(), saveLogDuration(m_clock, began)));
        if (reason == hotkeyReason) {
            // The shortcut goes back to the stored one, so nothing of this edit waits.
            m_refusedSaveOutstanding = false;
            changeSaveProblem(std::nullopt);
            restoreLastSavedHelper();
            changeHotkeyIssueText(problem->title());
            return;
        }
        m_refusedSaveOutstanding = true;
        if (problem->isFileChangedOnDisk()) {
            // Nothing to tell yet: once the file is read again, the edit goes onto what it holds.
            m_refusedUntilFileRead = true;
            return;
        }
        // The form keeps the edit and says why it is not saved; the next change or the close
        // tries again.
        changeSaveProblem(problem);
    });
}

void HelperEditSaveMachine::flushPendingSaves(const QString &reason)
{
    if (!m_pendingSave && !m_refusedSaveOutstanding && !m_modeChangeWaits)
        return;
    cancelPendingSave();
    const qint64 began = m_clock.elapsedMs();
    switch (m_kind) {
    case HelperEditTarget::Kind::custom: {
        DebugLogger::log(
            u"helper edit pending save flush begin target=custom "_s + saveLogHelperFields(reason, m_helper));
        const std::optional<HelperSaveProblem> problem = saveHelper(m_helper);
        // Reported once: the host owns the refusal from here on.
        m_refusedSaveOutstanding = false;
        m_modeChangeWaits = false;
        if (problem) {
            DebugLogger::log(
                u"helper edit pending save flush issue target=custom reason=%1 helperID=%2 issue=%3 %4"_s.arg(
                    reason, storagejson::uuidString(m_helper.id), problem->title(), saveLogDuration(m_clock, began)));
            changeSaveProblem(problem);
            if (m_callbacks.onFlushRefused)
                m_callbacks.onFlushRefused(*problem);
            return;
        }
        m_lastSavedHelper = asStored(m_helper);
        DebugLogger::log(u"helper edit pending save flush end target=custom reason=%1 %2"_s.arg(
            reason, saveLogDuration(m_clock, began)));
        return;
    }
    case HelperEditTarget::Kind::ask:
        DebugLogger::log(u"helper edit pending save flush begin target=ask reason=%1 promptChars=%2"_s.arg(
            reason, QString::number(saveLogPromptChars(m_askSettings.baselinePrompt))));
        if (m_callbacks.onSaveAsk)
            m_callbacks.onSaveAsk(m_askSettings);
        DebugLogger::log(u"helper edit pending save flush end target=ask reason=%1 %2"_s.arg(
            reason, saveLogDuration(m_clock, began)));
        return;
    case HelperEditTarget::Kind::capture:
        DebugLogger::log(u"helper edit pending save flush begin target=capture reason="_s + reason);
        if (m_callbacks.onSaveCapture)
            m_callbacks.onSaveCapture(m_captureSettings);
        DebugLogger::log(u"helper edit pending save flush end target=capture reason=%1 %2"_s.arg(
            reason, saveLogDuration(m_clock, began)));
        return;
    }
}

std::optional<HelperSaveProblem> HelperEditSaveMachine::commitHelperHotkeyChange(const Helper &candidate)
{
    const QString id = storagejson::uuidString(candidate.id);
    if (m_callbacks.onValidateHelperShortcut) {
        if (const std::optional<ShortcutRecordingIssue> issue = m_callbacks.onValidateHelperShortcut(candidate)) {
            DebugLogger::log(u"helper edit hotkey validate issue helperID=%1 issue=%2"_s.arg(id, issue->title()));
            return HelperSaveProblem::shortcut(*issue);
        }
    }
    if (m_usesDeferredPanelSave)
        return std::nullopt;

    if (asStored(candidate) == m_lastSavedHelper) {
        // Back to what is stored (a mode chosen and then left again): the file already holds it.
        cancelPendingSave();
        m_modeChangeWaits = false;
        skipNextHelperChange(candidate, u"hotkeyAsSaved"_s);
        changeHotkeyIssueText(std::nullopt);
        return std::nullopt;
    }
    if (candidate.hotkeyMode != m_helper.hotkeyMode && hasNoShortcut(candidate)) {
        // The waiting edits wait with it: the close or the next save writes the helper whole.
        cancelPendingSave();
        m_modeChangeWaits = true;
        skipNextHelperChange(candidate, u"hotkeyModeChangeWaits"_s);
        changeHotkeyIssueText(std::nullopt);
        return std::nullopt;
    }

    const qint64 began = m_clock.elapsedMs();
    DebugLogger::log(u"helper edit immediate save begin reason=hotkey helperID=%1 mode=%2"_s.arg(
        id, toString(candidate.hotkeyMode)));
    const std::optional<HelperSaveProblem> problem = saveHelper(candidate);
    if (problem) {
        // The waiting save, if any, stays: the refused candidate saved none of the edits it carried.
        DebugLogger::log(u"helper edit immediate save issue reason=hotkey helperID=%1 issue=%2 %3"_s.arg(
            id, problem->title(), saveLogDuration(m_clock, began)));
        return problem;
    }
    // The candidate carried every waiting edit, so the waiting save has nothing left to do.
    cancelPendingSave();
    skipNextHelperChange(candidate, u"immediateHotkeyAlreadySaved"_s);
    m_lastSavedHelper = asStored(candidate);
    changeHotkeyIssueText(std::nullopt);
    DebugLogger::log(
        u"helper edit immediate save end reason=hotkey helperID=%1 %2"_s.arg(id, saveLogDuration(m_clock, began)));
    return std::nullopt;
}

std::optional<Helper> HelperEditSaveMachine::followStoredHelper(const Helper &stored)
{
    // The form's own save stores what it sent, which becomes the last saved helper once it returns.
    // Both sides are compared as the file gives them back: a copy that still holds the text as
    // sent, or the file read after the save, is the form's own save and nothing to follow.
    if (m_kind != HelperEditTarget::Kind::custom || m_usesDeferredPanelSave || m_savingHelper)
        return std::nullopt;
    // The file has been read since it refused the save: the edit now goes onto what it holds.
    const bool saveAgain = std::exchange(m_refusedUntilFileRead, false);
    const Helper current = asStored(stored);
    if (current == m_lastSavedHelper) {
        if (saveAgain)
            scheduleHelperSave(m_helper, u"fileReadAgain"_s);
        return std::nullopt;
    }
    // Only what really changed elsewhere reaches the form's fields; a field whose text reads back
    // as the stored one keeps the person's text, last blank or line break included.
    const Helper typed = m_helper;
    const Helper typedAsStored = asStored(typed);
    bool promptLinesClashed = false;
    const Helper merged = configchanges::applied(m_lastSavedHelper, typedAsStored, current, promptLinesClashed);
    m_helper = withTypedText(merged, typed);
    if (merged.prompt != typedAsStored.prompt)
        m_helper.prompt = withChangeOnTyped(typed.prompt, typedAsStored.prompt, merged.prompt);
    m_lastSavedHelper = current;
    DebugLogger::log(u"helper edit followed the stored helper helperID="_s + storagejson::uuidString(stored.id));
    if (promptLinesClashed)
        keepOtherPromptVersion(stored);
    if (saveAgain)
        scheduleHelperSave(m_helper, u"fileReadAgain"_s);
    return m_helper;
}

void HelperEditSaveMachine::keepOtherPromptVersion(const Helper &other)
{
    const KeptPromptVersion kept = m_callbacks.keepOtherPromptVersion
        ? m_callbacks.keepOtherPromptVersion(other)
        : KeptPromptVersion { std::nullopt, u"Nothing is set up to keep it."_s };
    const QString id = storagejson::uuidString(other.id);
    if (kept.path)
        DebugLogger::log(u"helper edit prompt lines clashed helperID=%1 otherVersion=%2"_s.arg(id, *kept.path));
    else
        DebugLogger::logError(
            kept.failure, u"helper edit prompt lines clashed, other version not kept helperID="_s + id);
    m_promptClashNotice = Notice { promptClashNoticeTitle(), promptClashNoticeDetail(kept) };
    if (m_callbacks.issuesChanged)
        m_callbacks.issuesChanged();
}

void HelperEditSaveMachine::setHotkeyIssueText(const std::optional<QString> &text)
{
    changeHotkeyIssueText(text);
}

bool HelperEditSaveMachine::hasUnsavedChanges() const
{
    return m_pendingSave != 0 || m_refusedSaveOutstanding || m_modeChangeWaits;
}

void HelperEditSaveMachine::skipNextHelperChange(const Helper &helper, const QString &reason)
{
    m_skipNextHelperChange = helper;
    m_skipReason = reason;
}

std::optional<HelperSaveProblem> HelperEditSaveMachine::saveHelper(const Helper &helper)
{
    if (!m_callbacks.onSaveHelper)
        return std::nullopt;
    m_savingHelper = true;
    std::optional<HelperSaveProblem> problem;
    try {
        problem = m_callbacks.onSaveHelper(m_lastSavedHelper, helper);
    } catch (...) {
        m_savingHelper = false;
        throw;
    }
    m_savingHelper = false;
    // A refused shortcut is named by the step's own line; a failed write needs its cause too.
    if (problem && !problem->isShortcutIssue())
        DebugLogger::logError(
            problem->detail(), u"helper edit save failed helperID="_s + storagejson::uuidString(helper.id));
    else if (!problem) {
        m_refusedSaveOutstanding = false;
        m_refusedUntilFileRead = false;
        m_modeChangeWaits = false;
        changeSaveProblem(std::nullopt);
    }
    return problem;
}

void HelperEditSaveMachine::restoreLastSavedHelper()
{
    m_helper = withTypedText(m_lastSavedHelper, m_helper);
    m_modeChangeWaits = false;
    if (!m_callbacks.restoreHelper)
        return;
    // The form reports the restored value as a change; it is the stored one, so nothing to save.
    m_restoringHelper = true;
    m_callbacks.restoreHelper(m_helper);
    m_restoringHelper = false;
}

void HelperEditSaveMachine::changeHotkeyIssueText(const std::optional<QString> &text)
{
    if (m_hotkeyIssueText == text)
        return;
    m_hotkeyIssueText = text;
    if (m_callbacks.issuesChanged)
        m_callbacks.issuesChanged();
}

void HelperEditSaveMachine::changeSaveProblem(const std::optional<HelperSaveProblem> &problem)
{
    if (m_saveProblem == problem)
        return;
    m_saveProblem = problem;
    if (m_callbacks.issuesChanged)
        m_callbacks.issuesChanged();
}

} // namespace quillmot
