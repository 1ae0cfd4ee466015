#include "platform/x11/ForeignGrabDetector.h"

#include "platform/x11/XcbReply.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>
#include <xcb/xcb.h>

namespace qz::platform::x11 {
namespace {

std::int64_t steadyNanoseconds() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

xcb_window_t rootOf(xcb_connection_t* c, int screenNumber) {
    auto it = xcb_setup_roots_iterator(xcb_get_setup(c));
    for (int i = 0; i < screenNumber && it.rem > 0; ++i) {
        xcb_screen_next(&it);
    }
    return it.rem > 0 ? it.data->root : XCB_NONE;
}

xcb_atom_t internAtom(xcb_connection_t* c, const char* name) {
    const XcbReply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr));
    return reply ? reply->atom : XCB_NONE;
}

void selectEvents(xcb_connection_t* c, xcb_window_t window, std::uint32_t mask) {
    // A window that went away meanwhile answers with an error event: ignored.
    xcb_change_window_attributes(c, window, XCB_CW_EVENT_MASK, &mask);
}

constexpr std::uint32_t kFocusedWindowEvents =
    XCB_EVENT_MASK_FOCUS_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
constexpr std::uint32_t kRootEvents = XCB_EVENT_MASK_FOCUS_CHANGE | XCB_EVENT_MASK_PROPERTY_CHANGE;

xcb_atom_t activeWindowAtom = XCB_NONE; // the same on every connection to a server

} // namespace

void ForeignGrabDetector::Disconnect::operator()(xcb_connection_t* connection) const {
    xcb_disconnect(connection);
}

ForeignGrabDetector::ForeignGrabDetector(const std::string& displayName) {
    const char* name = displayName.empty() ? nullptr : displayName.c_str();
    int screenNumber = 0;
    Connection probes(xcb_connect(name, &screenNumber));
    Connection events(xcb_connect(name, nullptr));
    if (xcb_connection_has_error(probes.get()) != 0 ||
        xcb_connection_has_error(events.get()) != 0) {
        return;
    }
    root_ = rootOf(probes.get(), screenNumber);
    int fds[2] = {-1, -1};
    if (root_ == XCB_NONE || pipe2(fds, O_CLOEXEC) != 0) {
        return;
    }
    wakeRead_ = fds[0];
    wakeWrite_ = fds[1];
    connection_ = std::move(probes);
    events_ = std::move(events);
    activeWindowAtom = internAtom(events_.get(), "_NET_ACTIVE_WINDOW");
    selectEvents(events_.get(), root_, kRootEvents);
    followFocus();
    // A grab that began before we started watching.
    if (probe()) {
        grabbedSince_ = steadyNanoseconds() -
                        std::chrono::duration_cast<std::chrono::nanoseconds>(ownGrabGrace).count();
    }
    watcher_ = std::thread([this] { watch(); });
}

ForeignGrabDetector::~ForeignGrabDetector() {
    if (watcher_.joinable()) {
        const char stop = 1;
        [[maybe_unused]] const auto written = write(wakeWrite_, &stop, 1);
        watcher_.join();
    }
    for (const int fd : {wakeRead_, wakeWrite_}) {
        if (fd >= 0) {
            close(fd);
        }
    }
}

void ForeignGrabDetector::watch() {
    xcb_connection_t* c = events_.get();
    const int xfd = xcb_get_file_descriptor(c);
    for (;;) {
        while (xcb_generic_event_t* raw = xcb_poll_for_event(c)) {
            const XcbReply<xcb_generic_event_t> event(raw);
            switch (event->response_type & 0x7F) {
            case XCB_FOCUS_IN:
            case XCB_FOCUS_OUT: {
                const auto* focus = reinterpret_cast<const xcb_focus_in_event_t*>(raw);
                if (focus->mode == XCB_NOTIFY_MODE_GRAB) {
                    std::int64_t none = 0;
                    grabbedSince_.compare_exchange_strong(none, steadyNanoseconds());
                } else {
                    if (focus->mode == XCB_NOTIFY_MODE_UNGRAB) {
                        grabbedSince_ = 0;
                    }
                    followFocus();
                }
                break;
            }
            case XCB_PROPERTY_NOTIFY:
                if (reinterpret_cast<const xcb_property_notify_event_t*>(raw)->atom ==
                    activeWindowAtom) {
                    followFocus();
                }
                break;
            case XCB_UNMAP_NOTIFY:
            case XCB_DESTROY_NOTIFY:
                followFocus();
                break;
            default:
                break;
            }
        }
        if (xcb_connection_has_error(c) != 0) {
            return;
        }
        pollfd fds[2] = {{xfd, POLLIN, 0}, {wakeRead_, POLLIN, 0}};
        if (poll(fds, 2, -1) < 0 && errno != EINTR) {
            return;
        }
        if ((fds[1].revents & POLLIN) != 0) {
            return;
        }
    }
}

// Watches the window that has the keyboard focus now: it is the one told of a grab.
void ForeignGrabDetector::followFocus() {
    xcb_connection_t* c = events_.get();
    const XcbReply<xcb_get_input_focus_reply_t> reply(
        xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    const xcb_window_t focus = reply ? reply->focus : XCB_NONE;
    if (focus == watchedFocus_) {
        return;
    }
    if (watchedFocus_ != XCB_NONE) {
        selectEvents(c, watchedFocus_, 0);
        watchedFocus_ = XCB_NONE;
    }
    // With no focus window (none, PointerRoot, the root) the root's events tell.
    if (focus != XCB_NONE && focus != XCB_INPUT_FOCUS_POINTER_ROOT && focus != root_) {
        selectEvents(c, focus, kFocusedWindowEvents);
        watchedFocus_ = focus;
    }
    xcb_flush(c);
}

bool ForeignGrabDetector::isKeyboardGrabbed() {
    std::int64_t since = grabbedSince_.load();
    if (since == 0 || !connection_) {
        return false;
    }
    const auto grace = std::chrono::duration_cast<std::chrono::nanoseconds>(ownGrabGrace).count();
    if (steadyNanoseconds() - since < grace) {
        return false;
    }
    std::lock_guard lock(mutex_);
    const auto now = SteadyClock::now();
    if (now - lastProbe_ < reuseFor) {
        return lastAnswer_;
    }
    lastAnswer_ = probe();
    lastProbe_ = now;
    if (!lastAnswer_) {
        // The end of that grab was not seen (its window went away first).
        grabbedSince_.compare_exchange_strong(since, 0);
    }
    return lastAnswer_;
}

bool ForeignGrabDetector::probe() {
    xcb_connection_t* c = connection_.get();
    const auto cookie =
        xcb_grab_keyboard(c, 0, root_, XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
    // Same batch: the server handles the release right after the grab.
    xcb_ungrab_keyboard(c, XCB_CURRENT_TIME);
    const auto reply = takeReply<xcb_grab_keyboard_reply_t>(c, cookie, xcb_grab_keyboard_reply);
    if (!reply) {
        return false;
    }
    return reply->status == XCB_GRAB_STATUS_ALREADY_GRABBED ||
           reply->status == XCB_GRAB_STATUS_FROZEN;
}

} // namespace qz::platform::x11
