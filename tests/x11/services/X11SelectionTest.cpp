// PRIMARY is read only while its owner has the focus: a selection left behind in another
// window is not the focused field's.

#include "platform/x11/X11Selection.h"

#include "x11/XvfbSession.h"
#include "x11/services/ServiceTestSupport.h"

#include <gtest/gtest.h>

namespace qz::platform::x11 {
namespace {

using testing::XvfbSession;

TEST(X11SelectionTest, ReadsThePrimarySelectionOfTheFocusedClientOnly) {
    XvfbSession session({.windowManager = true});
    ASSERT_TRUE(session.ok()) << session.error();
    X11Selection selection(session.display());
    ASSERT_TRUE(selection.isConnected());

    ASSERT_GT(session.spawn({"zenity", "--entry", "--title", "first"}), 0);
    std::vector<std::string> first;
    ASSERT_TRUE(testing::eventually([&] {
        first = testing::outputLines(session,
                                     {"xdotool", "search", "--onlyvisible", "--name", "first"});
        return !first.empty();
    }));
    ASSERT_EQ(session.run({"xdotool", "windowactivate", "--sync", first.front(), "type", "ghbdtn"}),
              0);
    ASSERT_EQ(session.run({"xdotool", "key", "ctrl+a"}), 0);
    EXPECT_TRUE(
        testing::eventually([&] { return selection.focusedClientSelection() == "ghbdtn"; }));

    // Another application takes the focus; the first one still owns PRIMARY.
    ASSERT_GT(session.spawn({"zenity", "--entry", "--title", "second"}), 0);
    EXPECT_TRUE(testing::eventually([&] { return !selection.focusedClientSelection(); }));

    ASSERT_EQ(session.run({"xdotool", "windowactivate", "--sync", first.front()}), 0);
    EXPECT_TRUE(
        testing::eventually([&] { return selection.focusedClientSelection() == "ghbdtn"; }));
}

} // namespace
} // namespace qz::platform::x11
