#pragma once

namespace quillmot {

// Registers the prompt controls' C++ types with the windows' QML module before a file using them
// loads; harmless when another window did it first.
void registerHelperPromptAuthoringTypes();

} // namespace quillmot
