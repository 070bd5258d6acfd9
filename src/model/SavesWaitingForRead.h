#pragma once

#include "model/AppConfig.h"

#include <QList>
#include <QString>
#include <QUuid>

#include <functional>
#include <optional>

namespace quillmot {

// Saves refused because settings.json did not read as settings when they were made (another
// program half way through writing it), or had just moved the helpers elsewhere. Each waits here
// for the read already on its way and is then made onto the file as read, whether the window that
// made it is still open or not. A change is kept as the configuration the window showed (its own
// changes still waiting among them) and that configuration with the change, so only what it changed
// goes onto what the file holds by then (configchanges::applied): the other program's write stays
// beside it, and a window's later change goes on top of its earlier one. Main thread only.
class SavesWaitingForRead {
public:
    struct Save {
        AppConfig base;
        AppConfig edited;
        std::optional<QUuid> savingHelperID;
        // What it saves, for the log: "the dictionary", "helper “Fix”".
        QString what;
        // Told how it went once made again: saved (none), or why not. The window that made it may
        // be gone by then: whoever set this tells the person.
        std::function<void(const std::optional<QString> &failure)> done;
    };
    // Saves a configuration, or throws why not; SettingsFileChangedError when the settings file
    // still does not read.
    using SaveFunction = std::function<void(const AppConfig &, const std::optional<QUuid> &savingHelperID)>;

    bool isEmpty() const { return m_saves.isEmpty(); }
    // Waits behind the saves already waiting. `why` is the refusal as a waiting change is told it.
    void add(Save save, const QString &why);
    // Why the saves wait: the last refusal, as a waiting change is told it.
    const QString &why() const { return m_why; }
    // Makes every waiting save again, oldest first, each onto `current()` as the saves before it
    // left the configuration. One refused again because the file still does not read waits again,
    // with all after it; one that fails otherwise is told through its `done` and waits no more.
    void saveAgain(const std::function<AppConfig()> &current, const SaveFunction &save);
    // What still waits will not be saved (the app quits): each is told through its `done`.
    void giveUp(const QString &why);

private:
    QList<Save> m_saves;
    QString m_why;
    bool m_saving = false;
};

} // namespace quillmot
