/*
 * Decides whether an application is a terminal by looking its names up in a fixed set. The
 * overload for an application tries its identifier first and then its name, handing each to the
 * string overload.
 */
#include "system/TerminalApplications.h"

#include <QSet>

namespace quillmot {

bool isTerminalApplication(const QString &windowClass)
{
    // Built once, on the first call. Entries must be lower case, because the lookup lowers its
    // argument and a capital here would never match.
    static const QSet<QString> terminals = {
        QStringLiteral("xterm"),
        QStringLiteral("uxterm"),
        QStringLiteral("urxvt"),
        QStringLiteral("rxvt"),
        QStringLiteral("konsole"),
        QStringLiteral("gnome-terminal"),
        QStringLiteral("gnome-terminal-server"),
        QStringLiteral("org.gnome.console"),
        QStringLiteral("kgx"),
        QStringLiteral("xfce4-terminal"),
        QStringLiteral("mate-terminal"),
        QStringLiteral("lxterminal"),
        QStringLiteral("qterminal"),
        QStringLiteral("terminator"),
        QStringLiteral("tilix"),
        QStringLiteral("alacritty"),
        QStringLiteral("kitty"),
        QStringLiteral("st"),
        QStringLiteral("st-256color"),
        QStringLiteral("terminology"),
        QStringLiteral("sakura"),
        QStringLiteral("guake"),
        QStringLiteral("tilda"),
        QStringLiteral("yakuake"),
        QStringLiteral("org.wezfurlong.wezterm"),
        QStringLiteral("wezterm"),
        QStringLiteral("foot"),
        QStringLiteral("cool-retro-term"),
        QStringLiteral("deepin-terminal"),
        QStringLiteral("ghostty"),
        QStringLiteral("com.mitchellh.ghostty"),
        QStringLiteral("eterm"),
        QStringLiteral("x-terminal-emulator"),
    };
    // The whole name must match: " XTerm " is found as "xterm", while "steam" is not taken for
    // "st".
    return terminals.contains(windowClass.trimmed().toLower());
}

} // namespace quillmot

namespace quillmot {

bool isTerminalApplication(const FrontmostApplication &application)
{
    // A missing part is skipped, so an application with neither is not a terminal.
    return (application.bundleIdentifier && isTerminalApplication(*application.bundleIdentifier))
        || (application.localizedName && isTerminalApplication(*application.localizedName));
}

} // namespace quillmot
