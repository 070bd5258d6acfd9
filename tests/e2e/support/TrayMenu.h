#pragma once

#include "e2e/support/AccessibleTexts.h"
#include "e2e/support/ApplicationUnderTest.h"

#include <gtest/gtest.h>

#include <QStringList>

namespace quillmot::test {

// Opens the application's tray menu with a right click on its docked icon, as a person does, and
// picks the row `rowsFromBottom` places up from the menu's last row ("Quit Quillmot" is 1) with
// the arrow keys and Return; the keys are sent beside our event loop, which the fake server and
// the clipboard may need meanwhile.
::testing::AssertionResult chooseTrayMenuRow(const AppProcess &app, int rowsFromBottom);

// The tray menu as a screen reader finds it when opened now, as `watch`
// (AccessibleMenuWatch::rowsAndSeparators) tells it once the menu's last row has the keyboard;
// Escape then closes it. Empty when the menu did not open.
QStringList trayMenuRowsAndSeparators(const AppProcess &app, AccessibleMenuWatch &watch);

} // namespace quillmot::test
