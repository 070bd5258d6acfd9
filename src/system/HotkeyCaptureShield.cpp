/*
 * Creates the process's one shared shield on first use.
 */
#include "system/HotkeyCaptureShield.h"

namespace quillmot {

HotkeyCaptureShield &HotkeyCaptureShield::instance()
{
    static HotkeyCaptureShield shield;
    return shield;
}

} // namespace quillmot
