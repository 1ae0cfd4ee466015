// One conversion against another client's selection: plain answers, INCR in chunks, a
// target the owner refuses, and answers larger than allowed.

// clang-format off
#include <gtest/gtest.h> // before Xlib, whose None macro breaks it
// clang-format on

#include "platform/x11/X11SelectionTransfer.h"

#include "x11/XvfbSession.h"
#include "x11/services/ClipboardPeers.h"

#include <X11/Xatom.h>

namespace qz::platform::x11 {
namespace {

using testing::ClipboardOwner;
using testing::Targets;
using testing::XvfbSession;

TEST(X11SelectionTransferTest, ReadsWhatTheOwnerServesWithinTheLimits) {
    XvfbSession session;
    ASSERT_TRUE(session.ok()) << session.error();
    const std::string binary("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);
    const std::string large(300 * 1024, 'x'); // larger than one chunk: INCR
    std::optional<ClipboardOwner> owner;
    owner.emplace(
        session.display(),
        Targets{{"UTF8_STRING", "привет, мир"}, {"image/png", binary}, {"text/plain", large}},
        64 * 1024);
    ASSERT_TRUE(owner->owns());

    Display* d = XOpenDisplay(session.display().c_str());
    ASSERT_NE(d, nullptr);
    XSetWindowAttributes attributes{};
    attributes.event_mask = PropertyChangeMask;
    const Window window = XCreateWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, CopyFromParent,
                                        InputOnly, CopyFromParent, CWEventMask, &attributes);
    X11SelectionTransfer transfer(d, window, nullptr);
    const Atom clipboard = XInternAtom(d, "CLIPBOARD", False);

    const auto targets =
        transfer.convert(clipboard, XInternAtom(d, "TARGETS", False),
                         X11SelectionTransfer::Clock::now() + std::chrono::seconds(5), 1024);
    ASSERT_TRUE(targets);
    EXPECT_EQ(targets->type, XA_ATOM);
    EXPECT_EQ(targets->longs.size(), 4u); // TARGETS and the three offered

    struct Case {
        const char* target;
        std::size_t maxBytes;
        std::optional<std::string> bytes;
    };
    const Case cases[] = {
        {"UTF8_STRING", 1024, "привет, мир"},
        {"image/png", 1024, binary},
        {"text/plain", 1 << 20, large},
        {"text/html", 1024, std::nullopt}, // not offered: refused
        {"UTF8_STRING", 4, std::nullopt},  // too large at once
        // Last: the owner goes on with a transfer given up, as real owners do.
        {"text/plain", 100 * 1024, std::nullopt}, // too large in chunks
    };
    for (const auto& c : cases) {
        const auto deadline = X11SelectionTransfer::Clock::now() + std::chrono::seconds(5);
        const auto data =
            transfer.convert(clipboard, XInternAtom(d, c.target, False), deadline, c.maxBytes);
        ASSERT_EQ(data.has_value(), c.bytes.has_value()) << c.target << " " << c.maxBytes;
        if (data) {
            EXPECT_EQ(data->format, 8) << c.target;
            EXPECT_EQ(data->bytes, *c.bytes) << c.target;
        }
    }

    owner.reset(); // stops serving before the window it may still write to goes
    XDestroyWindow(d, window);
    XCloseDisplay(d);
}

} // namespace
} // namespace qz::platform::x11
