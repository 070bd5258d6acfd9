/*
 * Takes snapshots of the application in front of a fake workspace and checks when one is given and
 * when it still matches. The first test walks a single workspace through fronts that must yield
 * nothing, then one that yields a snapshot. The second starts each row from the same front,
 * changes it and compares it with a snapshot made by hand.
 */
#include "system/VoicePasteTargetSnapshot.h"
#include "support/platform/FakeWorkspace.h"

#include <gtest/gtest.h>

using namespace quillmot;
using quillmot::test::FakeWorkspace;

namespace {

TEST(VoicePasteTargetSnapshot, CapturesOnlyOtherOrdinaryApplications)
{
    FakeWorkspace workspace;
    // Nothing has been brought to the front yet, which gives no snapshot.
    EXPECT_FALSE(VoicePasteTargetSnapshot::captureCurrentExternalTarget(workspace));

    workspace.bringToFront(workspace.ownProcessIdentifier, QStringLiteral("quillmot"), 0x100);
    EXPECT_FALSE(VoicePasteTargetSnapshot::captureCurrentExternalTarget(workspace)) << "our own window";

    workspace.bringToFront(300, QStringLiteral("Panel"), 0x200);
    workspace.frontmost->isRegular = false;
    EXPECT_FALSE(VoicePasteTargetSnapshot::captureCurrentExternalTarget(workspace)) << "a dock or panel";

    workspace.bringToFront(301, QStringLiteral("Editor"), 0x300);
    const auto snapshot = VoicePasteTargetSnapshot::captureCurrentExternalTarget(workspace);
    ASSERT_TRUE(snapshot);
    EXPECT_EQ(snapshot->processIdentifier, 301);
    EXPECT_EQ(snapshot->bundleIdentifier, QStringLiteral("Editor"));
    EXPECT_EQ(snapshot->windowNumber, 0x300u);
}

TEST(VoicePasteTargetSnapshot, MatchRules)
{
    struct Case {
        const char *name;
        std::function<void(FakeWorkspace &)> change;
        // Without a window number the window is not compared: the row that moves to 0x301 still
        // matches.
        std::optional<quint32> snapshotWindow;
        bool expected;
    };
    // The process and the application are both compared: process 302 fails under the same name,
    // and process 301 fails under another name.
    const QList<Case> cases = {
        { "unchanged", [](FakeWorkspace &) {}, 0x300, true },
        { "another window of the same application", [](FakeWorkspace &w) { w.frontWindows[301] = 0x301; }, 0x300,
            false },
        { "no window known at capture", [](FakeWorkspace &w) { w.frontWindows[301] = 0x301; }, std::nullopt, true },
        { "relaunched: same class, new process",
            [](FakeWorkspace &w) { w.bringToFront(302, QStringLiteral("Editor"), 0x300); }, 0x300, false },
        { "another application", [](FakeWorkspace &w) { w.bringToFront(301, QStringLiteral("Other"), 0x300); }, 0x300,
            false },
        { "nothing in front", [](FakeWorkspace &w) { w.frontmost.reset(); }, 0x300, false },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FakeWorkspace workspace;
        workspace.bringToFront(301, QStringLiteral("Editor"), 0x300);
        VoicePasteTargetSnapshot snapshot { 301, QStringLiteral("Editor"), QStringLiteral("editor"), c.snapshotWindow };
        c.change(workspace);
        EXPECT_EQ(snapshot.matchesCurrentTarget(workspace), c.expected);
    }
}

} // namespace
