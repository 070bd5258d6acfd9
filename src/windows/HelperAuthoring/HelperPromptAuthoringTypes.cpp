/*
 * Passes the QML module's type registration function to UiEngine.
 */
#include "windows/HelperAuthoring/HelperPromptAuthoringTypes.h"

#include "ui/UiEngine.h"

// Declared outside the namespace, since inside it the name would mean a different function.
void qml_register_types_Quillmot_Windows();

namespace quillmot {

void registerHelperPromptAuthoringTypes()
{
    UiEngine::registerTypes(&qml_register_types_Quillmot_Windows);
}

} // namespace quillmot
