/*
 * Records which application and window are in front, and later takes a second snapshot the same
 * way to compare with the first. All window system queries go through the Workspace passed in.
 */
#include "system/VoicePasteTargetSnapshot.h"

#include "platform/Workspace.h"

namespace quillmot {

std::optional<VoicePasteTargetSnapshot> VoicePasteTargetSnapshot::captureCurrentExternalTarget(Workspace &workspace)
{
    const auto front = workspace.frontmostApplication();
    if (!front)
        return std::nullopt;
    // Our own windows are never a target, so matchesCurrentTarget() also fails while one of them
    // is in front.
    if (front->processIdentifier == workspace.currentProcessIdentifier() || !front->isRegular)
        return std::nullopt;
    VoicePasteTargetSnapshot snapshot;
    snapshot.processIdentifier = front->processIdentifier;
    snapshot.bundleIdentifier = front->bundleIdentifier;
    snapshot.localizedName = front->localizedName;
    snapshot.windowNumber = frontmostWindowNumber(workspace, front->processIdentifier);
    return snapshot;
}

std::optional<quint32> VoicePasteTargetSnapshot::frontmostWindowNumber(Workspace &workspace, qint32 processIdentifier)
{
    return workspace.frontmostWindowNumber(processIdentifier);
}

bool VoicePasteTargetSnapshot::matchesCurrentTarget(Workspace &workspace) const
{
    const auto current = captureCurrentExternalTarget(workspace);
    if (!current)
        return false;
    if (current->processIdentifier != processIdentifier)
        return false;
    if (current->bundleIdentifier != bundleIdentifier)
        return false;
    // An unknown window number on either side cannot disprove a match, so process and class
    // decide. The localized name is not compared.
    if (!windowNumber || !current->windowNumber)
        return true;
    return *windowNumber == *current->windowNumber;
}

} // namespace quillmot
