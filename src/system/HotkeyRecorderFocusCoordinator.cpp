/*
 * Keeps the id of the recorder that holds the recording place and announces each newcomer.
 */
#include "system/HotkeyRecorderFocusCoordinator.h"

namespace quillmot {

HotkeyRecorderFocusCoordinator &HotkeyRecorderFocusCoordinator::instance()
{
    static HotkeyRecorderFocusCoordinator coordinator;
    return coordinator;
}

void HotkeyRecorderFocusCoordinator::activate(const QString &id)
{
    if (m_activeRecorderID == id)
        return;
    // Stored before the signal, so a recorder that stops on hearing it cannot resign the
    // newcomer's place.
    m_activeRecorderID = id;
    emit recorderDidBegin(id);
}

void HotkeyRecorderFocusCoordinator::resign(const QString &id)
{
    if (m_activeRecorderID == id)
        m_activeRecorderID.reset();
}

} // namespace quillmot
