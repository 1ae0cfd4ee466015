#include "platform/x11/ForeignGrabDetector.h"

#include <cstdlib>
#include <thread>
#include <xcb/xcb.h>

namespace qz::platform::x11 {
namespace {

struct FreeDeleter {
    void operator()(void* data) const { std::free(data); }
};

} // namespace

void ForeignGrabDetector::Disconnect::operator()(xcb_connection_t* connection) const {
    xcb_disconnect(connection);
}

ForeignGrabDetector::ForeignGrabDetector(const std::string& displayName) {
    int screenNumber = 0;
    std::unique_ptr<xcb_connection_t, Disconnect> connection(
        xcb_connect(displayName.empty() ? nullptr : displayName.c_str(), &screenNumber));
    if (xcb_connection_has_error(connection.get()) != 0) {
        return;
    }
    auto it = xcb_setup_roots_iterator(xcb_get_setup(connection.get()));
    for (int i = 0; i < screenNumber && it.rem > 0; ++i) {
        xcb_screen_next(&it);
    }
    if (it.rem == 0) {
        return;
    }
    root_ = it.data->root;
    connection_ = std::move(connection);
}

ForeignGrabDetector::~ForeignGrabDetector() = default;

bool ForeignGrabDetector::isKeyboardGrabbed() {
    std::lock_guard lock(mutex_);
    if (!connection_) {
        return false;
    }
    const auto now = std::chrono::steady_clock::now();
    if (probed_ && now - lastProbe_ < reuseFor) {
        return lastAnswer_;
    }
    // Our own input hook holds a grab for the few milliseconds it takes to answer a
    // grabbed key (Return): a grab that ends that quickly is not another program's.
    lastAnswer_ = probe();
    for (int retry = 0; lastAnswer_ && retry < ownGrabRetries; ++retry) {
        std::this_thread::sleep_for(ownGrabPause);
        lastAnswer_ = probe();
    }
    lastProbe_ = std::chrono::steady_clock::now();
    probed_ = true;
    return lastAnswer_;
}

bool ForeignGrabDetector::probe() {
    xcb_connection_t* c = connection_.get();
    const auto cookie =
        xcb_grab_keyboard(c, 0, root_, XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
    // Same batch: the server handles the release right after the grab.
    xcb_ungrab_keyboard(c, XCB_CURRENT_TIME);
    xcb_generic_error_t* error = nullptr;
    const std::unique_ptr<xcb_grab_keyboard_reply_t, FreeDeleter> reply(
        xcb_grab_keyboard_reply(c, cookie, &error));
    const std::unique_ptr<xcb_generic_error_t, FreeDeleter> ownedError(error);
    if (!reply) {
        return false;
    }
    return reply->status == XCB_GRAB_STATUS_ALREADY_GRABBED ||
           reply->status == XCB_GRAB_STATUS_FROZEN;
}

} // namespace qz::platform::x11
