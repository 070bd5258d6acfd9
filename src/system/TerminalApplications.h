#pragma once

#include <QString>

namespace quillmot {

// Terminal emulators, told by their window class. In a terminal Ctrl+C interrupts the running
// program, so copy and paste there are Ctrl+Shift+C and Ctrl+Shift+V.
bool isTerminalApplication(const QString &windowClass);

} // namespace quillmot
