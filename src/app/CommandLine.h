#pragma once

#include <QString>
#include <QStringList>

namespace quillmot {

// What the command line asks for. Read before anything else starts: asking for help or the
// version, or mistyping an option, never takes the single-instance lock nor shows a tray icon.
struct CommandLineRequest {
    enum class Action { run, help, version, refuse };
    Action action = Action::run;
    // The refusal's message for standard error (empty otherwise).
    QString message;
};

// `arguments` without the program's name. Qt's own options (-platform, -session …, which a
// session manager passes when it restarts the application) are left for Qt.
CommandLineRequest readCommandLine(const QStringList &arguments);

// What `--help` prints: what the application is, how it is used, every folder and file it keeps,
// and where to read more.
QString commandLineHelp();
// What `--version` prints: the version, build number, build mode and commit.
QString commandLineVersion();

} // namespace quillmot
