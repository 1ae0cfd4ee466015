#pragma once

// Owners for what XCB hands back in malloc'ed memory (replies, events, errors).

#include <cstdlib>
#include <memory>
#include <xcb/xcb.h>

namespace qz::platform::x11 {

struct XcbFree {
    void operator()(void* data) const { std::free(data); }
};
template <typename T> using XcbReply = std::unique_ptr<T, XcbFree>;

// The reply to a request; empty when the server answered with an error (dropped).
template <typename T, typename Cookie, typename Read>
XcbReply<T> takeReply(xcb_connection_t* c, Cookie cookie, Read read) {
    xcb_generic_error_t* error = nullptr;
    XcbReply<T> reply(read(c, cookie, &error));
    std::free(error);
    return reply;
}

} // namespace qz::platform::x11
