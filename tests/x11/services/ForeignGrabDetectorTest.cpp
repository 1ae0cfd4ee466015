// A keyboard grab held by another client is seen, and its release too; a probe never
// keeps the keyboard to itself.

#include "platform/x11/ForeignGrabDetector.h"

#include "x11/XvfbSession.h"
#include "x11/services/ServiceTestSupport.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>
#include <xcb/xcb.h>

namespace qz::platform::x11 {
namespace {

using testing::XvfbSession;

struct Disconnect {
    void operator()(xcb_connection_t* c) const { xcb_disconnect(c); }
};
struct Free {
    void operator()(void* p) const { std::free(p); }
};

// Another client's grab of the whole keyboard, as a password prompt takes it.
class Prompt {
  public:
    explicit Prompt(const std::string& display)
        : connection_(xcb_connect(display.c_str(), nullptr)),
          root_(xcb_setup_roots_iterator(xcb_get_setup(connection_.get())).data->root) {}

    bool grab() {
        const auto cookie = xcb_grab_keyboard(connection_.get(), 0, root_, XCB_CURRENT_TIME,
                                              XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
        const std::unique_ptr<xcb_grab_keyboard_reply_t, Free> reply(
            xcb_grab_keyboard_reply(connection_.get(), cookie, nullptr));
        return reply && reply->status == XCB_GRAB_STATUS_SUCCESS;
    }
    void release() {
        xcb_ungrab_keyboard(connection_.get(), XCB_CURRENT_TIME);
        std::free(xcb_get_input_focus_reply(connection_.get(),
                                            xcb_get_input_focus(connection_.get()), nullptr));
    }

  private:
    std::unique_ptr<xcb_connection_t, Disconnect> connection_;
    xcb_window_t root_;
};

TEST(ForeignGrabDetectorTest, SeesAnotherClientsKeyboardGrabUntilReleased) {
    XvfbSession session;
    ASSERT_TRUE(session.ok()) << session.error();
    ForeignGrabDetector detector(session.display());
    ASSERT_TRUE(detector.isConnected());
    EXPECT_FALSE(detector.isKeyboardGrabbed());

    Prompt prompt(session.display());
    // The probe above released its own grab at once: the prompt gets the keyboard.
    ASSERT_TRUE(prompt.grab());
    EXPECT_TRUE(testing::eventually([&] { return detector.isKeyboardGrabbed(); }));

    prompt.release();
    EXPECT_TRUE(testing::eventually([&] { return !detector.isKeyboardGrabbed(); }));
}

} // namespace
} // namespace qz::platform::x11
