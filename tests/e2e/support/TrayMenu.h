#pragma once

#include "e2e/support/ApplicationUnderTest.h"

#include <gtest/gtest.h>

namespace quillmot::test {

// Opens the application's tray menu with a right click on its docked icon, as a person does, and
// picks the row `rowsFromBottom` places up from the menu's last row ("Quit Quillmot" is 1) with
// the arrow keys and Return; the keys are sent beside our event loop, which the fake server and
// the clipboard may need meanwhile.
::testing::AssertionResult chooseTrayMenuRow(const AppProcess &app, int rowsFromBottom);

} // namespace quillmot::test
