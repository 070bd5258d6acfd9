// The main of every test program: pins the time zone and locale, then creates one Qt
// application object (offscreen unless the test desktop says otherwise) for the whole run.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLocale>
#include <QTemporaryDir>

#include <cstdlib>
#include <ctime>
#include <optional>

int main(int argc, char **argv)
{
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    ::setenv("LC_ALL", "C.UTF-8", 1);
    ::setenv("LANG", "C.UTF-8", 1);
    if (!std::getenv("QT_QPA_PLATFORM") && !std::getenv("DISPLAY"))
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QLocale::setDefault(QLocale::c());
    // Qt wants a private runtime folder; the test desktop gives one, a plain run gets its own.
    std::optional<QTemporaryDir> runtimeDir; // created 0700
    if (!std::getenv("XDG_RUNTIME_DIR") && runtimeDir.emplace().isValid())
        ::setenv("XDG_RUNTIME_DIR", QFile::encodeName(runtimeDir->path()).constData(), 1);

    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    ::testing::InitGoogleTest(&argc, argv);
    const int status = RUN_ALL_TESTS();
    // What the last test let go with deleteLater goes now, while the application still exists: a
    // network session left pending keeps its worker thread running into the application's
    // destruction, where it crashed the program after every test had passed.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return status;
}
