// The tray icon's state rule, the flash that quick conversions extend, and the
// drawing of each state (knob side and colours read back from the pixels).

#include "fakes/VirtualTime.h"
#include "ui/StatusIconState.h"

#include <gtest/gtest.h>
#include <vector>

namespace qz::ui {
namespace {

using S = TrayIconState;

TEST(StatusIconTest, StateRule) {
    struct Case {
        StatusInputs in;
        S expected;
    };
    const Case cases[] = {
        {{true, true, false, true}, S::active},
        {{false, true, false, true}, S::needsPermission},  // hook cannot be installed
        {{true, false, false, true}, S::needsPermission},  // hook not running
        {{false, false, true, false}, S::needsPermission}, // access wins over pause
        {{true, true, true, true}, S::paused},
        {{true, true, false, false}, S::paused}, // automatic correction off reads as paused
    };
    for (const auto& c : cases) {
        EXPECT_EQ(statusIconState(c.in), c.expected)
            << c.in.trusted << c.in.tapActive << c.in.paused << c.in.autoSwitchEnabled;
    }
}

struct Fixture {
    fakes::VirtualTime time;
    StatusInputs inputs{true, true, false, true};
    std::vector<std::pair<double, S>> shown;
    StatusIconController controller{time.mainQueue, [this] { return inputs; },
                                    [this](S s) { shown.emplace_back(time.clock.now(), s); }};
    double t0 = time.clock.now();
};

TEST(StatusIconTest, QuickConversionsExtendOneFlashThatEndsWithTheCurrentState) {
    Fixture f;
    f.controller.flash();
    f.time.advance(0.2);
    f.controller.flash();
    f.time.advance(0.2);
    f.inputs.paused = true; // a refresh during the flash changes nothing
    f.controller.refresh();
    f.controller.flash();
    EXPECT_TRUE(f.controller.isFlashing());
    f.time.advance(0.64);
    EXPECT_TRUE(f.controller.isFlashing());
    f.time.advance(0.02);
    EXPECT_FALSE(f.controller.isFlashing());
    ASSERT_EQ(f.shown.size(), 4u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(f.shown[i].second, S::flash);
    }
    EXPECT_EQ(f.shown[3].second, S::paused);
    EXPECT_NEAR(f.shown[3].first - f.t0, 0.4 + 0.65, 1e-6);
}

TEST(StatusIconTest, PeriodicRefreshFollowsTheEngineAndStopsWithTheController) {
    fakes::VirtualTime time;
    StatusInputs inputs{true, true, false, true};
    std::vector<S> shown;
    {
        StatusIconController controller(
            time.mainQueue, [&] { return inputs; }, [&](S s) { shown.push_back(s); });
        controller.startPeriodicRefresh();
        time.advance(2.1);
        inputs.tapActive = false;
        time.advance(2.0);
        controller.flash(); // queued, then dropped with the controller
    }
    time.advance(5);
    EXPECT_EQ(shown, (std::vector<S>{S::active, S::needsPermission}));
}

} // namespace
} // namespace qz::ui
