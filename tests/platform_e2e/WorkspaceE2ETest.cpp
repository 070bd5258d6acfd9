// The window in front and its activation, through the window manager's properties.
#include "DesktopSupport.h"
#include "platform/Workspace.h"
#include "platform/x11/X11Platform.h"
#include "support/VirtualClock.h"
#include "system/VoicePasteTargetSnapshot.h"

#include <gtest/gtest.h>

using namespace quillmot;
using namespace quillmot::test;

namespace {

// Two target programs take turns in front. A snapshot taken while the first is in front must match
// then, stop matching once the second is ready, and match again after the first window is
// activated by its number.
TEST(WorkspaceE2E, FrontWindowActivationAndTheVoiceTargetSnapshot)
{
    if (!haveDesktop())
        GTEST_SKIP() << "needs the test desktop (scripts/with-test-desktop)";
    auto workspace = x11::createWorkspace();

    TargetApplication first({ QStringLiteral("first"), -1, 0, true });
    ASSERT_TRUE(first.waitUntilReady()) << first.output().toStdString();
    const auto front = workspace->frontmostApplication();
    ASSERT_TRUE(front);
    EXPECT_EQ(front->processIdentifier, first.pid());
    // The same string that the target program sets as its application name, so the two have to
    // change together.
    EXPECT_EQ(front->bundleIdentifier, QStringLiteral("quillmot-test-target"));
    EXPECT_TRUE(front->isRegular);
    EXPECT_EQ(workspace->frontmostWindowNumber(qint32(first.pid())), front->windowNumber);

    const auto snapshot = VoicePasteTargetSnapshot::captureCurrentExternalTarget(*workspace);
    ASSERT_TRUE(snapshot);
    EXPECT_TRUE(snapshot->matchesCurrentTarget(*workspace));

    TargetApplication second({ QStringLiteral("second"), -1, 0, true });
    ASSERT_TRUE(second.waitUntilReady()) << second.output().toStdString();
    EXPECT_FALSE(snapshot->matchesCurrentTarget(*workspace)) << "another program is in front now";

    // The front value was read before the second program started, so its window number still names
    // the first window.
    ASSERT_TRUE(workspace->activateWindow(*front->windowNumber));
    EXPECT_TRUE(waitUntil(
        [&] {
            const auto now = workspace->frontmostApplication();
            // Polled for up to three seconds, since the window manager may switch windows after
            // the request returns; a moment with no application in front counts as not yet.
            return now && now->processIdentifier == qint32(first.pid());
        },
        3000));
    EXPECT_TRUE(snapshot->matchesCurrentTarget(*workspace));
}

} // namespace
