#pragma once

// The test desktop's windows as xdotool sees them, asked while our event loop keeps running (the
// fake server and the application's requests go on meanwhile).

#include <gtest/gtest.h>

#include <QRect>
#include <QString>
#include <QStringList>

namespace quillmot::test {

// The ids of the mapped windows whose name matches `pattern` (a regular expression).
QStringList visibleWindowsNamed(const QString &pattern);
// The id of the first mapped window named exactly `title`; empty when none is.
QString visibleWindowTitled(const QString &title);
// Where the window's content is on the screen; empty when xdotool cannot tell.
QRect windowGeometry(const QString &window);
// The part of the screen windows may take (the desktop's work area), in the screen's pixels.
QRect workArea();
// The window with the title bar and borders the window manager drew around it.
QRect framedWindowGeometry(const QString &window);
// Whether the window and its frame lie within the work area: it can be moved and closed.
::testing::AssertionResult fitsTheWorkArea(const QString &window);
// The id of the window that holds the keyboard; empty when none does.
QString activeWindow();
// Runs xdotool with `arguments` to its end, within 10 s, with a zero exit.
::testing::AssertionResult runXdotool(const QStringList &arguments);

} // namespace quillmot::test
