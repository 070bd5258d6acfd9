#include "workflows/TestDrive/TestDriveWorkflow.h"

#include "voice/VoiceRecordingSession.h"

namespace quillmot {

QSet<QUuid> TestDriveWorkflow::inFlightRecordingIDs() const
{
    QSet<QUuid> found;
    if (m_entryID)
        found.insert(*m_entryID);
    if (m_recording)
        found.insert(m_recording->recoveryEntryID);
    return found;
}

} // namespace quillmot
