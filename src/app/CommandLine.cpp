/*
 * Reads the program's arguments into one request and builds the texts for help, version and
 * refusal. readCommandLine walks the list once from left to right: help or a refusal ends the walk
 * at once, version is only remembered, and Qt's own options are skipped together with their
 * values. commandLineHelp and commandLineVersion gather paths and build details from
 * AppRuntimeMetadata when called. The functions only return values; printing and exiting are left
 * to the caller.
 */
#include "app/CommandLine.h"

#include "core/AppRuntimeMetadata.h"
#include "system/LaunchAtLoginService.h"

#include <QDir>

namespace quillmot {
namespace {

// Qt's own options, which QGuiApplication and QApplication take out of the arguments (one dash
// or two). The session manager restarts a program with "-session <id>".
const QStringList qtOptionsWithValue { QStringLiteral("platform"), QStringLiteral("platformpluginpath"),
    QStringLiteral("platformtheme"), QStringLiteral("plugin"), QStringLiteral("qwindowgeometry"),
    QStringLiteral("qwindowicon"), QStringLiteral("qwindowtitle"), QStringLiteral("session"), QStringLiteral("display"),
    QStringLiteral("name"), QStringLiteral("title"), QStringLiteral("icon"), QStringLiteral("geometry"),
    QStringLiteral("style"), QStringLiteral("stylesheet") };
// These take no value and are compared with the whole text after the dashes, so "-reverse" passes
// while "-reverse=1" is refused as unknown.
const QStringList qtFlags { QStringLiteral("reverse"), QStringLiteral("nograb"), QStringLiteral("dograb"),
    QStringLiteral("sync"), QStringLiteral("widgetcount"), QStringLiteral("testability") };

QString programName()
{
    return QStringLiteral("quillmot");
}

CommandLineRequest commandLineRefusal(const QString &message)
{
    // The message ends in a newline, so it can be written out as it is.
    return { CommandLineRequest::Action::refuse,
        programName() + QStringLiteral(": ") + message + QStringLiteral("\nTry '") + programName()
            + QStringLiteral(" --help' for the options.\n") };
}

} // namespace

// The first help or refusal met decides: "--version --help" asks for help, while "--version
// --bogus" and "--bogus --help" are both refused. An empty list keeps the default action, run.
CommandLineRequest readCommandLine(const QStringList &arguments)
{
    CommandLineRequest request;
    for (qsizetype index = 0; index < arguments.size(); ++index) {
        const QString &argument = arguments.at(index);
        if (argument == QLatin1String("--help") || argument == QLatin1String("-h")) {
            // Help wins over anything else on the line, as it does for most programs.
            return { CommandLineRequest::Action::help, {} };
        }
        if (argument == QLatin1String("--version") || argument == QLatin1String("-v")) {
            request.action = CommandLineRequest::Action::version;
            continue;
        }
        // An empty argument has no dash and is refused here as well. A lone "-" or "--" is caught
        // before the dashes are stripped, which would leave an empty option name.
        if (!argument.startsWith(u'-') || argument == QLatin1String("-") || argument == QLatin1String("--")) {
            return commandLineRefusal(
                QStringLiteral("unexpected argument '%1': Quillmot takes no files or text on its command "
                               "line (select text, then press a helper's shortcut)")
                    .arg(argument));
        }
        // Strips one or two dashes, then cuts at the first "=": "--platform=xcb" gives the bare
        // text "platform=xcb" and the name "platform".
        const QString bare = argument.mid(argument.startsWith(QLatin1String("--")) ? 2 : 1);
        const QString name = bare.section(u'=', 0, 0);
        if (qtFlags.contains(bare))
            continue;
        if (qtOptionsWithValue.contains(name)) {
            // Without "=" the value is the next argument and must be stepped over, or the "xcb" of
            // "-platform xcb" would be refused as unexpected text. The skipped value is not
            // examined, so "-title --help" starts the application instead of showing help.
            if (!bare.contains(u'=')) {
                if (index + 1 >= arguments.size())
                    return commandLineRefusal(QStringLiteral("the option '%1' needs a value").arg(argument));
                ++index;
            }
            continue;
        }
        // Accepted by name, with or without "=", and nothing after it is consumed.
        if (name == QLatin1String("qmljsdebugger"))
            continue;
        return commandLineRefusal(QStringLiteral("unknown option '%1'").arg(argument));
    }
    return request;
}

QString commandLineHelp()
{
    const QString name = AppRuntimeMetadata::appName();
    const QString configFolder = AppRuntimeMetadata::configurationDirectory();
    const QString readme
        = AppRuntimeMetadata::provider().infoValue(QStringLiteral("QuillmotSourceDirectory")).toString();
    QString text;
    text += name + QStringLiteral(" ") + AppRuntimeMetadata::shortVersion()
        + QStringLiteral(": a tray assistant for text and voice on an X11 desktop.\n\n");
    text += QStringLiteral("Usage: quillmot [--help | --version]\n\n");
    text += QStringLiteral(
        "Started without options, it shows its icon in the system tray and stays there until you choose\n"
        "\"Quit Quillmot\" in the icon's menu; starting it again while it runs does nothing. Its shortcuts\n"
        "run your helpers (prompts kept as Markdown files) on the text selected in the application in\n"
        "front, or on what you dictate, through the OpenAI API with your own API key; the answer is\n"
        "pasted back, copied, or shown in a window. The first start opens the setup wizard.\n\n");
    text += QStringLiteral("Options:\n"
                           "  -h, --help     Show this help and exit.\n"
                           "  -v, --version  Show the version, build number and commit, and exit.\n\n");
    text += QStringLiteral("Your data (remove these to remove everything %1 keeps):\n").arg(name);
    text += QStringLiteral("  %1\n      settings, helpers, history, answers, recordings kept for recovery, the sealed\n"
                           "      API key and the log (logs/quillmot.log)\n")
                .arg(configFolder);
    text += QStringLiteral("  %1\n      the key that seals your API key\n")
                .arg(QDir::cleanPath(AppRuntimeMetadata::applicationSupportDirectory()));
    // UserDefaults::standard() would create the file: its path is spelled out here.
    text += QStringLiteral("  %1\n      window positions and other remembered choices\n")
                .arg(AppRuntimeMetadata::preferencesDirectory() + QStringLiteral("/defaults.conf"));
    text += QStringLiteral("  %1\n      there while \"Start on login\" is on\n")
                .arg(QDir::cleanPath(LaunchAtLoginService::autostartFilePath()));
    // With no source folder recorded there is no README path to give, so the line is left out.
    if (!readme.isEmpty())
        text += QStringLiteral("\nRead more: %1/README.md\n").arg(readme);
    return text;
}

QString commandLineVersion()
{
    // The parenthesis opened here is closed by whichever return is taken below; a new branch has
    // to close it and end the line too.
    const QString build = AppRuntimeMetadata::appName() + u' ' + AppRuntimeMetadata::shortVersion()
        + QStringLiteral(" (build %1, %2 build, ")
              .arg(AppRuntimeMetadata::buildNumber(), AppRuntimeMetadata::buildMode());
    // A copy of the sources without git was configured with "local" for both: no commit to name.
    const QString commit = AppRuntimeMetadata::commitHash();
    if (commit == QLatin1String("local"))
        return build + QStringLiteral("built from a source copy without version control)\n");
    // Both values go in with one arg call, so a "%2" inside the first could not be taken for the
    // second marker.
    return build + QStringLiteral("commit %1 on %2)\n").arg(commit, AppRuntimeMetadata::gitBranch());
}

} // namespace quillmot
