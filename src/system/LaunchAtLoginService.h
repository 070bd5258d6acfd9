#pragma once

#include <QString>

namespace quillmot {

// Starting with the desktop session: an XDG autostart entry,
// "<XDG config home>/autostart/<application id>.desktop", that runs this executable.
class LaunchAtLoginService {
public:
    LaunchAtLoginService() = delete;

    // Writes the entry (enabled) or removes it (disabled). Throws quillmot::Error naming the file
    // and the reason when it cannot be written or removed. Nothing is checked first: an existing
    // entry is rewritten, so it always points at the executable that runs now.
    static void setEnabled(bool enabled);
    static bool isEnabled();

    static QString autostartFilePath();
    // The entry's text for `executablePath`.
    static QByteArray desktopEntry(const QString &executablePath);
    // The program to start: the AppImage when running from one, else this executable.
    static QString executablePath();
    // `path` as one argument of an Exec line (quoted, with the escapes the format asks for).
    static QString quotedExecArgument(const QString &path);
};

} // namespace quillmot
