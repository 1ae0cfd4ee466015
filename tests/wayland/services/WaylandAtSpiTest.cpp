// A Qt 6.4 window on Wayland tells the input method nothing about its fields: its
// password field is found through AT-SPI, as on X11. The test becomes the bed's user,
// as the program runs in the user's session and talks to its session bus.

#include "platform/wayland/WaylandAccessibility.h"
#include "platform/x11/AccessibilitySwitch.h"
#include "platform/x11/AtSpiAccessibility.h"
#include "wayland/services/SwayBed.h"

#include <chrono>
#include <gtest/gtest.h>
#include <thread>

namespace qz::platform::wayland {
namespace {

using namespace std::chrono_literals;

template <class Condition> bool eventually(Condition condition) {
    const auto deadline = std::chrono::steady_clock::now() + 15s;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(50ms);
    }
    return true;
}

TEST(WaylandAtSpiTest, QtPasswordFieldIsSecureThoughTheInputMethodHearsNothing) {
#ifndef QZ_QT_LINE_EDIT
    GTEST_SKIP() << "built without Qt Widgets";
#else
    testing::SwayBed bed(true);
    if (!bed.unavailable().empty()) {
        GTEST_SKIP() << bed.unavailable();
    }
    ASSERT_TRUE(bed.becomeUser());
    x11::AccessibilitySwitch accessibilitySwitch;
    ASSERT_TRUE(accessibilitySwitch.enable());
    x11::AtSpiAccessibility atSpi(nullptr);
    atSpi.start();
    ASSERT_TRUE(eventually([&] { return atSpi.isListening(); })) << "no accessibility bus";
    TextFieldFacts nothingHeard; // Qt 6.4 activates no text input
    WaylandAccessibility accessibility(
        nothingHeard, atSpi, [] { return true; }, [] { return false; });
    const auto role = [&] {
        const auto element = accessibility.focusedElement();
        return element && element->role ? *element->role : std::string("none");
    };

    // The ordinary field first: the control that Qt answers at all.
    for (const bool password : {false, true}) {
        std::vector<std::string> argv{QZ_QT_LINE_EDIT};
        if (password) {
            argv.emplace_back("--password");
        }
        const pid_t app = bed.spawn(argv);
        ASSERT_GT(app, 0);
        const std::string secure = Accessibility::secureTextFieldRole;
        EXPECT_TRUE(eventually([&] {
            return password ? role() == secure : role() != "none" && role() != secure;
        })) << (password ? "password" : "normal")
            << " field came out as " << role();
        bed.end(app);
    }
    atSpi.stop();
#endif
}

} // namespace
} // namespace qz::platform::wayland
