/*
 * Queues refused saves and makes them again, in order, once asked to. add() appends, saveAgain()
 * works through the queue, and giveUp() empties it with a failure for each save. A save leaves the
 * queue by succeeding, by failing for a reason other than the settings file not reading, or by
 * being given up.
 */
#include "model/SavesWaitingForRead.h"

#include "core/DebugLogger.h"
#include "model/ConfigChanges.h"
#include "model/SettingsFileChangedError.h"

#include <utility>

namespace quillmot {

void SavesWaitingForRead::add(Save save, const QString &why)
{
    DebugLogger::log(QStringLiteral("settings: save of %1 waits for the settings file to be read (%2 waiting)")
                         .arg(save.what)
                         .arg(m_saves.size() + 1));
    m_saves.append(std::move(save));
    m_why = why;
}

void SavesWaitingForRead::saveAgain(const std::function<AppConfig()> &current, const SaveFunction &save)
{
    // A save made again may lead to another look at the waiting ones (a window saving as it follows
    // the configuration): they are this loop's.
    if (m_saving || m_saves.isEmpty())
        return;
    m_saving = true;
    // Taking the list out first leaves m_saves free for add() while the loop runs; a save added
    // meanwhile waits for the next call.
    QList<Save> waiting = std::exchange(m_saves, {});
    for (qsizetype index = 0; index < waiting.size(); ++index) {
        Save &each = waiting[index];
        try {
            save(configchanges::applied(each.base, each.edited, current()), each.savingHelperID);
        } catch (const SettingsFileChangedError &refusal) {
            DebugLogger::log(QStringLiteral("settings: save of %1 refused again, waits for the next read: %2")
                                 .arg(each.what, QString::fromUtf8(refusal.what())));
            m_why = refusal.messageForAWaitingChange();
            // Still in the order they were made, ahead of any made meanwhile.
            m_saves = waiting.mid(index) + m_saves;
            // Reset by hand on this early return: left true, it would make later calls stop at the
            // first check.
            m_saving = false;
            return;
        } catch (const std::exception &error) {
            const QString failure = QString::fromUtf8(error.what());
            DebugLogger::log(QStringLiteral("settings: waiting save of %1 failed: %2").arg(each.what, failure));
            if (each.done)
                each.done(failure);
            // One failed save does not hold up the ones behind it.
            continue;
        }
        DebugLogger::log(
            QStringLiteral("settings: waiting save of %1 made onto the settings file as read").arg(each.what));
        if (each.done)
            each.done(std::nullopt);
    }
    m_saving = false;
}

void SavesWaitingForRead::giveUp(const QString &why)
{
    // The queue is emptied before the first callback runs, so a done that calls add() does not
    // alter the list being walked.
    for (const Save &each : std::exchange(m_saves, {})) {
        DebugLogger::log(QStringLiteral("settings: waiting save of %1 not made: %2").arg(each.what, why));
        if (each.done)
            each.done(why);
    }
}

} // namespace quillmot
