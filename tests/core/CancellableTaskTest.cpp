#include "core/CancellableTask.h"
#include "core/Error.h"
#include "support/VirtualClock.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using quillmot::CancellationToken;
using quillmot::TaskSlot;
using quillmot::test::VirtualClock;

TEST(CancellableTask, SleepEndsOnVirtualTime)
{
    VirtualClock clock;
    bool finished = false;
    std::exception_ptr error;
    TaskSlot slot;
    slot.start([&](CancellationToken token) -> QCoro::Task<void> { co_await quillmot::sleepFor(200ms, token, clock); },
               [&](std::exception_ptr e) {
                   finished = true;
                   error = e;
               });
    clock.advance(199ms);
    EXPECT_FALSE(finished);
    clock.advance(1ms);
    EXPECT_TRUE(finished);
    EXPECT_FALSE(error);
    EXPECT_FALSE(slot.isActive());
}
