// The program as the input method while swaylock holds the session: the locker's
// password passes through the program's keyboard grab, and none of it may be kept,
// judged, logged or switched on; once the locker is gone, a wrong-layout word is fixed.

#include "wayland/bed/BedWindows.h"
#include "wayland/bed/WaylandBed.h"

#include <gtest/gtest.h>
#include <thread>

namespace qz::testing {
namespace {

using namespace std::chrono_literals;

bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit = 10s) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(50ms);
    }
    return true;
}

TEST(SessionLockScene, WhatIsTypedIntoSwaylockIsNeitherJudgedNorLogged) {
#ifndef QZ_WAYLAND_BACKEND
    GTEST_SKIP() << "the program is built without the Wayland input-method backend";
#endif
    WaylandBed bed;
    ASSERT_TRUE(bed.ok()) << bed.error();
    ASSERT_TRUE(bed.startProgram()) << bed.log();
    AnyWindow window(bed.sway(), WindowKind::gtkText);
    ASSERT_TRUE(window.ready());
    SwaySession& sway = bed.sway();

    const pid_t locker = sway.spawn({"swaylock", "--color", "000000"});
    ASSERT_GT(locker, 0);
    // sway focuses no window while the locker's surface has the keyboard.
    ASSERT_TRUE(waitUntil([&] { return sway.focusedApp().empty(); })) << "swaylock did not lock";
    WaylandBed::settle(300);

    // "пароль" on the wrong layout, then the start of a word: the locker gets them.
    bed.typist().typeKeys("gfhjkm ghbdtn");
    WaylandBed::settle();
    EXPECT_EQ(sway.layout(), 0);

    sway.end(locker);
    ASSERT_TRUE(waitUntil([&] { return !sway.focusedApp().empty(); }))
        << "no window has the keyboard after the locker";
    WaylandBed::settle(300);

    // The control: nothing of the password is carried over, a wrong word is fixed.
    bed.typist().typeKeys(" ghbdtn ");
    WaylandBed::settle();
    EXPECT_EQ(window.typedText(bed.typist()), " привет ") << bed.log();
    const std::string log = bed.log();
    EXPECT_EQ(log.find("gfhjkm"), std::string::npos) << log;
    EXPECT_EQ(log.find("пароль"), std::string::npos) << log;
    EXPECT_EQ(log.find("auto:"), log.rfind("auto:")) << log; // the control's line alone
    EXPECT_NE(log.find("auto: «ghbdtn» → «привет»"), std::string::npos) << log;
}

} // namespace
} // namespace qz::testing
