// The Wayland bed itself, with no program converting: what the typist presses
// comes back exact in every window, and a layout switched through sway gives
// Cyrillic. Scenes that fail here are the bed's fault, not the program's.

#include "wayland/bed/WaylandBed.h"

#include "wayland/bed/BedWindows.h"

#include <gtest/gtest.h>

namespace qz::testing {
namespace {

class WaylandBedWindow : public ::testing::TestWithParam<WindowKind> {};

TEST_P(WaylandBedWindow, TypedKeysComeBackExactAndFollowTheLayout) {
    WaylandBed bed;
    ASSERT_TRUE(bed.ok()) << bed.error();
    AnyWindow window(bed.sway(), GetParam());
    ASSERT_TRUE(window.ready()) << "window " << windowName(GetParam());
    bed.typist().typeKeys("Hello, world 42 ", 20);
    ASSERT_TRUE(bed.sway().switchLayout(1));
    EXPECT_EQ(bed.sway().layout(), 1);
    // Shift and rollover on the Russian layout: the keys of "Привет мир".
    bed.typist().typeAt("Ghbdtn vbh", 40);
    // Backspace takes whole characters, two bytes each here.
    bed.typist().typeAt("q", 40);
    bed.typist().tap("BackSpace");
    bed.typist().tap("BackSpace");
    ASSERT_TRUE(bed.typist().sync());
    EXPECT_EQ(window.typedText(bed.typist()), "Hello, world 42 Привет ми");
}

INSTANTIATE_TEST_SUITE_P(Windows, WaylandBedWindow,
                         ::testing::Values(WindowKind::gtkText, WindowKind::gtkEntry,
                                           WindowKind::gtkPassword, WindowKind::qtNormal,
                                           WindowKind::qtPassword, WindowKind::foot,
                                           WindowKind::xterm),
                         [](const auto& info) { return std::string(windowName(info.param)); });

// Fast typing with Space rollover loses nothing on its own, and editing keys work.
TEST(WaylandBedTyping, RolloverAt50KeysPerSecondAndEditingKeysComeThrough) {
    WaylandBed bed;
    ASSERT_TRUE(bed.ok()) << bed.error();
    AnyWindow window(bed.sway(), WindowKind::gtkText);
    ASSERT_TRUE(window.ready());
    bed.typist().typeAt("the quick brown fox jumps over the lazy dog ", 50);
    bed.typist().tap("BackSpace");
    bed.typist().tap("Left");
    bed.typist().tap("x");
    EXPECT_EQ(window.typedText(bed.typist()), "the quick brown fox jumps over the lazy doxg");
}

} // namespace
} // namespace qz::testing
