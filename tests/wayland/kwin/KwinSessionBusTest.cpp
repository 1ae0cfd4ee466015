// KWin's keyboard services over D-Bus, played by a stand-in on a private bus: the layout
// switch, the layout changes the input method must take as known before the grab tells,
// and keeping the input method on for windows without text input.

#include "platform/wayland/KwinSessionBus.h"

#include "platform/wayland/KwinInputMethodFront.h"
#include "wayland/kwin/FakeKwinBus.h"

#include <chrono>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>
#include <vector>

namespace qz::platform::wayland {
namespace {

using namespace std::chrono_literals;

// Events cross real threads and a real bus: wait for them, generously.
template <typename Condition> bool eventually(Condition condition) {
    const auto end = std::chrono::steady_clock::now() + 5s;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        std::this_thread::sleep_for(2ms);
    }
    return true;
}

struct Heard {
    std::mutex mutex;
    std::vector<unsigned> layouts;
    std::vector<unsigned> snapshot() {
        const std::lock_guard lock(mutex);
        return layouts;
    }
};

class KwinSessionBusTest : public ::testing::Test {
  protected:
    void start(bool keepActive = true) {
        ASSERT_TRUE(bus.start(kwin.address(), {[this](unsigned index) {
                                                   const std::lock_guard lock(heard.mutex);
                                                   heard.layouts.push_back(index);
                                               },
                                               keepActive}));
    }
    test::FakeKwinBus kwin;
    Heard heard;
    KwinSessionBus bus;
};

TEST_F(KwinSessionBusTest, SwitchIsConfirmedAndEveryChangeIsHeard) {
    start();
    std::vector<unsigned> switched;
    KwinLayouts layouts([this](unsigned index) { return bus.setLayout(index, 2000ms); },
                        [&switched](unsigned index) { switched.push_back(index); });
    EXPECT_TRUE(layouts.switchTo(1));
    EXPECT_EQ(kwin.lastLayout, 1);
    EXPECT_EQ(switched, std::vector<unsigned>{1});
    // A shortcut's switch arrives the same way as ours.
    kwin.emitLayoutChanged(0);
    EXPECT_TRUE(eventually([&] {
        return heard.snapshot() == std::vector<unsigned>{1, 0};
    })) << heard.snapshot().size();
}

TEST_F(KwinSessionBusTest, RefusedOrUnansweredSwitchIsNotTakenAsDone) {
    start();
    std::vector<unsigned> switched;
    KwinLayouts layouts([this](unsigned index) { return bus.setLayout(index, 2000ms); },
                        [&switched](unsigned index) { switched.push_back(index); });
    kwin.acceptSwitch = false;
    EXPECT_FALSE(layouts.switchTo(1));

    KwinSessionBus unconnected;
    KwinLayouts unanswered([&](unsigned index) { return unconnected.setLayout(index, 50ms); },
                           [&switched](unsigned index) { switched.push_back(index); });
    EXPECT_FALSE(unanswered.switchTo(1));
    EXPECT_TRUE(switched.empty());
}

TEST_F(KwinSessionBusTest, InputMethodIsTurnedOnAgainWheneverKwinTurnsItOff) {
    start();
    ASSERT_TRUE(eventually([&] { return kwin.forceActivations == 1; }));
    for (int round = 2; round <= 3; ++round) {
        kwin.deactivate();
        EXPECT_TRUE(eventually([&] { return kwin.forceActivations == round; }))
            << kwin.forceActivations;
    }
}

TEST_F(KwinSessionBusTest, WithoutKeepingActiveNothingIsForced) {
    start(false);
    kwin.deactivate();
    kwin.emitLayoutChanged(1); // a later event than the deactivation, to wait for
    ASSERT_TRUE(eventually([&] { return heard.snapshot() == std::vector<unsigned>{1}; }));
    EXPECT_EQ(kwin.forceActivations, 0);
}

TEST(KwinSessionBusStart, UnreachableBusIsReported) {
    KwinSessionBus bus;
    EXPECT_FALSE(bus.start("unix:path=/nonexistent/qz-no-bus", {}));
}

TEST(KwinContentPurpose, V1NumbersMapToTheTextInputOnes) {
    // normal, digits, password unchanged; v1 has no "pin", so date.. terminal shift by one.
    const std::pair<std::uint32_t, std::uint32_t> cases[] = {{0, 0},  {2, 2},   {8, 8},
                                                             {9, 10}, {11, 12}, {12, 13}};
    for (const auto& [v1, v3] : cases) {
        EXPECT_EQ(purposeFromV1(v1), v3) << v1;
    }
}

} // namespace
} // namespace qz::platform::wayland
