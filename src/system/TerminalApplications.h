#pragma once

#include "platform/Workspace.h"

#include <QString>

namespace quillmot {

// Terminal emulators, told by their window class: the one list of them. In a terminal Ctrl+C
// interrupts the running program and Ctrl+V types a control character, so the selection is read
// from the primary selection and text is pasted with Shift+Insert, which every terminal takes.
bool isTerminalApplication(const QString &windowClass);
// Either part of the application's window class names a terminal.
bool isTerminalApplication(const FrontmostApplication &application);

} // namespace quillmot
