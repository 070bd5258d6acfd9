// The controller's sounds: the configured completion sound of a success status, and the beep on
// a channel of its own.
#include "app/ControllerFixture.h"

using namespace quillmot;
using namespace quillmot::test;

namespace {
class SoundsTest : public ControllerFixture { };
} // namespace

TEST_F(SoundsTest, ASuccessStatusPlaysTheConfiguredSoundAndABeepDoesNotCutIt)
{
    make();
    delegate->setSuccessStatus(QStringLiteral("Pasted result"), QStringLiteral("done"), std::nullopt, true);
    delegate->beep();
    delegate->setSuccessStatus(QStringLiteral("Pasted result"), QStringLiteral("done"), std::nullopt, false);
    delegate->shell.config.completionSoundID = CompletionSoundID::bubblePop;
    delegate->playCompletionSound();
    EXPECT_EQ(*sounds,
        (QStringList { "#1 stop", "#1 load completion-click-zero.wav", "#1 play 0.8", "#2 load beep.wav", "#2 play 0.8",
            "#1 stop", "#1 load completion-bubble-pop.wav", "#1 play 0.8" }));
}
