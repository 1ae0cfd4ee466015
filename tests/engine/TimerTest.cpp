// A timer handle cancels its task when dropped or replaced, so a task can never outlive
// the state it was started for; moving the handle keeps it.

#include "fakes/VirtualTime.h"
#include "platform/MainQueue.h"

#include <gtest/gtest.h>

namespace qz::platform {
namespace {

TEST(TimerTest, CancelsWhenDroppedOrReplacedAndLivesOnWhenMoved) {
    fakes::VirtualTime time;
    int ran = 0;
    {
        auto dropped = time.mainQueue.after(1, [&] { ran += 1; });
    }
    auto kept = time.mainQueue.after(1, [&] { ran += 10; });
    auto replaced = time.mainQueue.after(1, [&] { ran += 100; });
    replaced = time.mainQueue.after(2, [&] { ran += 1000; });
    Timer moved = std::move(kept);
    auto repeating = time.mainQueue.every(1, [&] { ran += 10000; });
    time.advance(2.5);
    repeating.cancel();
    time.advance(5);
    EXPECT_EQ(ran, 10 + 1000 + 2 * 10000);
}

} // namespace
} // namespace qz::platform
