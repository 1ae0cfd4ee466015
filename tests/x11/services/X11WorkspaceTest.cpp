// The frontmost application of a real X session: ids and names of real programs, the
// activation notification, and the fallback without a window manager.

#include "platform/x11/X11Workspace.h"

#include "settings/AppSettings.h"
#include "x11/XvfbSession.h"
#include "x11/input/PollLoop.h"
#include "x11/services/ServiceTestSupport.h"

#include <algorithm>
#include <gtest/gtest.h>

namespace qz::platform::x11 {
namespace {

using namespace std::chrono_literals;
using testing::PollLoop;
using testing::XvfbSession;

bool isExcludedByDefault(const std::string& id) {
    const auto& ids = qz::settings::AppSettings::defaultExcludedApps();
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

struct Program {
    std::vector<std::string> argv;
    std::string id;
    std::string name;
    bool excluded;
};

TEST(X11WorkspaceTest, ReportsTheActiveApplicationAndEachActivation) {
    XvfbSession session({.windowManager = true});
    ASSERT_TRUE(session.ok()) << session.error();
    PollLoop queue;
    X11Workspace workspace(queue, session.display());
    ASSERT_TRUE(workspace.isConnected());
    int activations = 0;
    const auto counting = workspace.observeActivation([&] { ++activations; });

    std::vector<Program> programs = {
        // GTK: the client leader carries the program name, the window the dialog's title.
        {{"zenity", "--entry", "--title", "A title longer than forty bytes, as documents have"},
         "Zenity",
         "zenity",
         false},
    };
    if (testing::installed("xterm")) {
        // No leader distinct from the window: its title is the shell's, so the class names it.
        programs.push_back({{"xterm"}, "XTerm", "XTerm", true});
    } else {
        std::cerr << "xterm is not installed: its id is not checked\n";
    }

    for (const auto& program : programs) {
        const int before = activations;
        ASSERT_GT(session.spawn(program.argv), 0);
        const auto frontmostIs = [&] {
            const auto app = workspace.frontmostApplication();
            return app && app->id == program.id;
        };
        ASSERT_TRUE(queue.runUntil(frontmostIs, 10.0)) << program.id;
        EXPECT_EQ(workspace.frontmostApplication()->name, program.name);
        EXPECT_TRUE(queue.runUntil([&] { return activations > before; }, 5.0)) << program.id;
        EXPECT_EQ(isExcludedByDefault(program.id), program.excluded) << program.id;
    }

    // Back to the first program, by another client's request to the window manager.
    const auto zenityWindows = testing::windowsOfClass(session, "zenity");
    ASSERT_FALSE(zenityWindows.empty());
    const int before = activations;
    ASSERT_EQ(session.run({"xdotool", "windowactivate", zenityWindows.front()}), 0);
    EXPECT_TRUE(queue.runUntil([&] { return activations > before; }, 5.0));
    EXPECT_EQ(workspace.frontmostApplication()->id, "Zenity");
}

TEST(X11WorkspaceTest, WithoutWindowManagerFollowsTheInputFocus) {
    XvfbSession session;
    ASSERT_TRUE(session.ok()) << session.error();
    PollLoop queue;
    X11Workspace workspace(queue, session.display());
    ASSERT_GT(session.spawn({"zenity", "--entry"}), 0);
    std::vector<std::string> windows;
    ASSERT_TRUE(testing::eventually([&] {
        windows = testing::windowsOfClass(session, "zenity");
        return !windows.empty();
    }));
    // The focus is set on an inner window: the application is found from its top level.
    ASSERT_EQ(session.run({"xdotool", "windowfocus", windows.front()}), 0);
    const auto app = workspace.frontmostApplication();
    ASSERT_TRUE(app.has_value());
    EXPECT_EQ(app->id, "Zenity");
    EXPECT_EQ(app->name, "zenity");
}

} // namespace
} // namespace qz::platform::x11
