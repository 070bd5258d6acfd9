// What the command line asks for, read before the application starts.
#include "app/CommandLine.h"

#include "core/AppRuntimeMetadata.h"
#include "support/FixedBuildMode.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

using namespace quillmot;
using namespace quillmot::test;

namespace {

struct CommandLineCase {
    const char *name;
    QStringList arguments;
    CommandLineRequest::Action action;
    const char *message; // the start of the refusal's message
};

} // namespace

// Help and the version are ours; Qt's own options (the session manager restarts a program with
// "-session <id>") are left for Qt; anything else is refused with a message that names it.
TEST(CommandLineTest, HelpVersionAndQtsOptionsAreTakenAndAnythingElseIsRefused)
{
    using Action = CommandLineRequest::Action;
    const CommandLineCase cases[] = {
        { "nothing", {}, Action::run, "" },
        { "help", { "--help" }, Action::help, "" },
        { "short help", { "-h" }, Action::help, "" },
        { "help after the version", { "--version", "--help" }, Action::help, "" },
        { "help after an unknown option", { "--help", "--frobnicate" }, Action::help, "" },
        { "version", { "--version" }, Action::version, "" },
        { "short version", { "-v" }, Action::version, "" },
        { "session restart", { "-session", "10d4f3a2b" }, Action::run, "" },
        { "Qt options, one or two dashes", { "--platform", "xcb", "-reverse", "-style=Fusion" }, Action::run, "" },
        { "QML debugger", { "-qmljsdebugger=port:3768" }, Action::run, "" },
        { "unknown option", { "--frobnicate" }, Action::refuse, "quillmot: unknown option '--frobnicate'\n" },
        { "unknown short option", { "-x" }, Action::refuse, "quillmot: unknown option '-x'\n" },
        { "unknown after the version", { "--version", "--verbose" }, Action::refuse,
            "quillmot: unknown option '--verbose'\n" },
        { "Qt option without its value", { "-session" }, Action::refuse,
            "quillmot: the option '-session' needs a value\n" },
        { "a file", { "notes.txt" }, Action::refuse, "quillmot: unexpected argument 'notes.txt': " },
        { "a lone dash", { "-" }, Action::refuse, "quillmot: unexpected argument '-': " },
    };
    for (const CommandLineCase &row : cases) {
        SCOPED_TRACE(row.name);
        const CommandLineRequest request = readCommandLine(row.arguments);
        EXPECT_EQ(request.action, row.action);
        if (row.action == Action::refuse) {
            EXPECT_TRUE(request.message.startsWith(QString::fromUtf8(row.message))) << request.message.toStdString();
            EXPECT_TRUE(request.message.endsWith(QStringLiteral("Try 'quillmot --help' for the options.\n")))
                << request.message.toStdString();
        } else {
            EXPECT_TRUE(request.message.isEmpty()) << request.message.toStdString();
        }
    }
}

// The help names every place the user's data lives, under this user's home.
TEST(CommandLineTest, HelpNamesTheDataFoldersAndTheManual)
{
    TempHome home;
    const QString help = commandLineHelp();
    const QString data = AppRuntimeMetadata::dataDirectoryName();
    for (const QString &place : { home.path() + QStringLiteral("/Documents/") + data + u'\n',
             home.path() + QStringLiteral("/.local/share/") + data + u'\n',
             home.path() + QStringLiteral("/.config/") + data + QStringLiteral("/defaults.conf\n"),
             home.path() + QStringLiteral("/.config/autostart/") + AppRuntimeMetadata::bundleIdentifier()
                 + QStringLiteral(".desktop\n"),
             QStringLiteral("/README.md\n"), QStringLiteral("Usage: quillmot [--help | --version]\n") })
        EXPECT_TRUE(help.contains(place)) << place.toStdString() << "\n" << help.toStdString();
    EXPECT_TRUE(commandLineVersion().startsWith(
        QStringLiteral("Quillmot ") + AppRuntimeMetadata::shortVersion() + QStringLiteral(" (build ")));
}

// The version names the commit a git checkout was built from; a copy of the sources without git
// (a release archive) says so instead of making one up. Both are set here, so the test holds in
// either kind of copy.
TEST(CommandLineTest, TheVersionNamesTheCommitOrSaysThereWasNone)
{
    const struct {
        const char *name;
        QVariantMap values;
        const char *ending;
    } cases[] = {
        { "git checkout",
            { { QStringLiteral("QuillmotCommitHash"), QStringLiteral("a4a5db7") },
                { QStringLiteral("QuillmotGitBranch"), QStringLiteral("main") } },
            ", release build, commit a4a5db7 on main)\n" },
        { "copy without git",
            { { QStringLiteral("QuillmotCommitHash"), QStringLiteral("local") },
                { QStringLiteral("QuillmotGitBranch"), QStringLiteral("local") } },
            ", release build, built from a source copy without version control)\n" },
        { "nothing recorded", {}, ", release build, built from a source copy without version control)\n" },
    };
    for (const auto &row : cases) {
        SCOPED_TRACE(row.name);
        AppRuntimeMetadata::setProvider(std::make_shared<FixedBuildMode>(QStringLiteral("release"), row.values));
        const QString version = commandLineVersion();
        AppRuntimeMetadata::setProvider(nullptr);
        EXPECT_TRUE(version.endsWith(QString::fromUtf8(row.ending))) << version.toStdString();
    }
}
