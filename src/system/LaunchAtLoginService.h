#pragma once

#include <QString>
#include <QStringList>

namespace quillmot {

// Starting with the desktop session: an XDG autostart entry,
// "<XDG config home>/autostart/<application id>.desktop", that runs this program (the installed
// one where there is one). TryExec names the same file, so an entry whose program went away is
// passed over at login instead of failing.
class LaunchAtLoginService {
public:
    LaunchAtLoginService() = delete;

    // Writes the entry (enabled) or removes it (disabled). Throws quillmot::Error naming the file
    // and the reason when it cannot be written or removed. Nothing is checked first: an existing
    // entry is rewritten, so it always points at the program that runs now.
    static void setEnabled(bool enabled);
    static bool isEnabled();

    static QString autostartFilePath();

    // What the entry starts, and the icon it shows.
    struct Program {
        QString executable;
        QString icon; // an icon theme's name, or a file
    };
    // The program for this process: the AppImage when running from one, else programFor() this
    // executable and the PATH.
    static Program program();
    // `runningExecutable` itself when it is installed (its prefix has our launcher entry); else
    // the first installed "quillmot" found in `searchFolders`, so that the entry survives a
    // build folder that moves or goes; else `runningExecutable` (a build folder, which each start
    // writes again), with the build's copy of the icon.
    static Program programFor(const QString &runningExecutable, const QStringList &searchFolders);
    // Whether `executable` was installed with its launcher entry and icon
    // (<prefix>/bin/quillmot beside <prefix>/share/applications/<release id>.desktop).
    static bool isInstalled(const QString &executable);

    // The entry's text for `program`.
    static QByteArray desktopEntry(const Program &program);
    // `path` as one argument of an Exec line (quoted, with the escapes the format asks for).
    static QString quotedExecArgument(const QString &path);
    // `value` as a desktop entry's string (TryExec, Icon): backslashes and control characters
    // escaped.
    static QString entryString(const QString &value);
};

} // namespace quillmot
