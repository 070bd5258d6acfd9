#pragma once

#include <QString>

namespace quillmot::test {

// Where this checkout and its build are: fixtures read from the source, pictures written beside
// the build, and the programs the end-to-end tests start. They are absolute paths of one copy of
// the source, kept in the one generated file that defines these (TestPaths.cpp in the build), so
// that every other test file is the same in a second copy and is found in the compiler cache.
QString testSourcePath(const QString &relative); // "<source>/<relative>"
QString testBuildPath(const QString &relative); // "<build>/<relative>"

QString quillmotExecutable();
QString testTargetExecutable(); // the Qt program the X11 checks read from and paste into
QString trayDriverExecutable(); // the controller and tray icon, run by the tray checks
QString voiceProbeExecutable(); // records on the test desktop's sound server until killed

} // namespace quillmot::test
