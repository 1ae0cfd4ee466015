// Another client's keyboard grab is seen, from events, once it has lasted, and its end
// too; a grab released at once (as our own input hook's are) is never reported; the
// detector never keeps the keyboard from the other client.

#include "platform/x11/ForeignGrabDetector.h"

#include "logsettings/TestSupport.h"
#include "x11/XvfbSession.h"
#include "x11/services/ServiceTestSupport.h"

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <thread>
#include <xcb/xcb.h>

namespace qz::platform::x11 {
namespace {

using namespace std::chrono_literals;
using testing::XvfbSession;

struct Disconnect {
    void operator()(xcb_connection_t* c) const { xcb_disconnect(c); }
};
struct Free {
    void operator()(void* p) const { std::free(p); }
};

// Another client: it can own a focused window and grab the whole keyboard, as a
// password prompt does.
class Prompt {
  public:
    explicit Prompt(const std::string& display)
        : connection_(xcb_connect(display.c_str(), nullptr)),
          root_(xcb_setup_roots_iterator(xcb_get_setup(connection_.get())).data->root) {}

    // A mapped window of its own that gets the keyboard focus.
    void focusOwnWindow() {
        xcb_connection_t* c = connection_.get();
        const xcb_window_t window = xcb_generate_id(c);
        xcb_create_window(c, XCB_COPY_FROM_PARENT, window, root_, 0, 0, 100, 100, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
        xcb_map_window(c, window);
        xcb_set_input_focus(c, XCB_INPUT_FOCUS_PARENT, window, XCB_CURRENT_TIME);
        sync();
    }

    bool grab() {
        const auto cookie = xcb_grab_keyboard(connection_.get(), 0, root_, XCB_CURRENT_TIME,
                                              XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
        const std::unique_ptr<xcb_grab_keyboard_reply_t, Free> reply(
            xcb_grab_keyboard_reply(connection_.get(), cookie, nullptr));
        return reply && reply->status == XCB_GRAB_STATUS_SUCCESS;
    }
    void release() {
        xcb_ungrab_keyboard(connection_.get(), XCB_CURRENT_TIME);
        sync();
    }
    // The program ends: its grab and its focused window go together.
    void exit() { connection_.reset(); }

  private:
    void sync() {
        std::free(xcb_get_input_focus_reply(connection_.get(),
                                            xcb_get_input_focus(connection_.get()), nullptr));
    }

    std::unique_ptr<xcb_connection_t, Disconnect> connection_;
    xcb_window_t root_;
};

TEST(ForeignGrabDetectorTest, SeesALastingGrabUntilReleasedButNotABriefOne) {
    for (const bool focusedWindow : {false, true}) {
        SCOPED_TRACE(focusedWindow ? "a focused window" : "focus follows the pointer");
        XvfbSession session;
        ASSERT_TRUE(session.ok()) << session.error();
        Prompt prompt(session.display());
        if (focusedWindow) {
            prompt.focusOwnWindow();
        }
        ForeignGrabDetector detector(session.display());
        ASSERT_TRUE(detector.isConnected());
        EXPECT_FALSE(detector.isKeyboardGrabbed());

        // A grab answered within milliseconds, like the input hook's own.
        for (int i = 0; i < 20; ++i) {
            ASSERT_TRUE(prompt.grab());
            EXPECT_FALSE(detector.isKeyboardGrabbed());
            prompt.release();
            std::this_thread::sleep_for(10ms);
            EXPECT_FALSE(detector.isKeyboardGrabbed());
        }

        // The detector's own probes (above) released at once: the prompt gets the keyboard.
        ASSERT_TRUE(prompt.grab());
        EXPECT_FALSE(detector.isKeyboardGrabbed()); // not yet: it may be ours
        EXPECT_TRUE(testing::eventually([&] { return detector.isKeyboardGrabbed(); }));
        std::this_thread::sleep_for(ForeignGrabDetector::reuseFor * 2);
        EXPECT_TRUE(detector.isKeyboardGrabbed()); // confirmed by a probe: still held
        prompt.release();
        EXPECT_TRUE(testing::eventually([&] { return !detector.isKeyboardGrabbed(); }));
    }
}

TEST(ForeignGrabDetectorTest, APromptThatExitsTakesItsGrabAlong) {
    XvfbSession session;
    ASSERT_TRUE(session.ok()) << session.error();
    Prompt prompt(session.display());
    prompt.focusOwnWindow();
    ForeignGrabDetector detector(session.display());
    ASSERT_TRUE(prompt.grab());
    ASSERT_TRUE(testing::eventually([&] { return detector.isKeyboardGrabbed(); }));
    prompt.exit();
    EXPECT_TRUE(testing::eventually([&] { return !detector.isKeyboardGrabbed(); }));
}

TEST(ForeignGrabDetectorTest, AGrabThatBeganBeforeItStartedIsSeen) {
    XvfbSession session;
    ASSERT_TRUE(session.ok()) << session.error();
    Prompt prompt(session.display());
    ASSERT_TRUE(prompt.grab());
    ForeignGrabDetector detector(session.display());
    EXPECT_TRUE(detector.isKeyboardGrabbed());
    prompt.release();
    EXPECT_TRUE(testing::eventually([&] { return !detector.isKeyboardGrabbed(); }));
}

// Real screen lockers on a desktop where no window has the focus (PointerRoot): the
// server tells the root window of their grab, and the detector sees it until they end.
struct Locker {
    const char* name;
    std::vector<std::string> argv;
};

class Lockers : public ::testing::TestWithParam<Locker> {};

TEST_P(Lockers, AreSeenWhileTheyHoldTheKeyboard) {
    XvfbSession session;
    ASSERT_TRUE(session.ok()) << session.error();
    ForeignGrabDetector detector(session.display());
    testing::TempDir dir;
    // xtrlock starts only for a user with a password: a throw-away one, in a mount
    // namespace of its own.
    const std::string shadow = (dir / "shadow").string();
    std::ofstream(shadow) << "root:$6$qz$notAPasswordAnyoneTypes:19000:0:99999:7:::\n";
    std::vector<std::string> argv = GetParam().argv;
    if (argv.front() == "xtrlock") {
        argv = {"unshare", "--map-root-user",
                "--mount", "sh",
                "-c",      "mount --bind \"$0\" /etc/shadow && exec xtrlock",
                shadow};
    }
    EXPECT_FALSE(detector.isKeyboardGrabbed());
    const pid_t locker = session.spawn(argv);
    EXPECT_TRUE(testing::eventually([&] { return detector.isKeyboardGrabbed(); }, 10s));
    std::this_thread::sleep_for(ForeignGrabDetector::reuseFor * 2);
    EXPECT_TRUE(detector.isKeyboardGrabbed()); // confirmed again: still held
    session.end(locker);
    EXPECT_TRUE(testing::eventually([&] { return !detector.isKeyboardGrabbed(); }));
}

INSTANTIATE_TEST_SUITE_P(Debian, Lockers,
                         ::testing::Values(Locker{"Xtrlock", {"xtrlock"}},
                                           Locker{"I3lock", {"i3lock", "-n"}},
                                           Locker{"Xsecurelock", {"xsecurelock"}}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace qz::platform::x11
