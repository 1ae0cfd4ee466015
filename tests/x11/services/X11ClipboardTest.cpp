// CLIPBOARD against other clients: a snapshot of another owner's data (INCR included),
// owner changes seen while polling, and the written data served to requestors, a real
// GTK application among them.

#include "platform/x11/X11Clipboard.h"

#include "x11/XvfbSession.h"
#include "x11/input/PollLoop.h"
#include "x11/services/ClipboardPeers.h"
#include "x11/services/ServiceTestSupport.h"

#include <algorithm>
#include <atomic>
#include <gtest/gtest.h>
#include <thread>

namespace qz::platform::x11 {
namespace {

using namespace std::chrono_literals;
using testing::ClipboardOwner;
using testing::ClipboardRequestor;
using testing::PollLoop;
using testing::Targets;
using testing::XvfbSession;

const std::string binary("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);

class X11ClipboardTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(session.ok()) << session.error();
        ASSERT_TRUE(clipboard.isConnected());
    }

    // Serves requestors while the test thread would otherwise just wait.
    void serveFor(std::chrono::milliseconds duration) {
        queue.runFor(std::chrono::duration<double>(duration).count());
    }

    XvfbSession session{{.windowManager = true}};
    PollLoop queue;
    X11Clipboard clipboard{queue, session.display()};
};

TEST_F(X11ClipboardTest, SnapshotHoldsEveryDataTargetAndWriteServesItBack) {
    const Targets offered = {
        {"UTF8_STRING", "привет, мир"},
        {"text/html", "<b>привет</b>"},
        {"image/png", binary},
        {"text/plain", std::string(300 * 1024, 'x')}, // larger than one chunk: INCR
    };
    std::vector<ClipboardItem> saved;
    {
        ClipboardOwner owner(session.display(), offered, 64 * 1024);
        ASSERT_TRUE(owner.owns());
        saved = clipboard.snapshot();
        EXPECT_EQ(clipboard.plainText(), "привет, мир");
    }
    ASSERT_EQ(saved.size(), 1u);
    // Only data targets, in the owner's order; TARGETS itself is the protocol's.
    EXPECT_EQ(saved.front().representations, offered);

    clipboard.write(saved);
    EXPECT_TRUE(clipboard.ownsClipboard());
    EXPECT_EQ(clipboard.plainText(), "привет, мир");

    std::optional<testing::Answer> targets;
    std::optional<testing::Answer> png;
    std::optional<testing::Answer> text;
    std::atomic<bool> answered = false; // the answers are read only once it is set
    std::thread requests([&] {
        ClipboardRequestor requestor(session.display());
        targets = requestor.request("TARGETS");
        png = requestor.request("image/png");
        text = requestor.request("TEXT"); // the owner picks the encoding
        answered = true;
    });
    queue.runUntil([&] { return answered.load(); }, 5.0);
    requests.join();
    ASSERT_TRUE(targets && png && text);
    for (const auto& [type, data] : offered) {
        EXPECT_NE(std::find(targets->atoms.begin(), targets->atoms.end(), type),
                  targets->atoms.end())
            << type;
    }
    EXPECT_EQ(png->type, "image/png");
    EXPECT_EQ(png->data, binary);
    EXPECT_EQ(text->type, "UTF8_STRING");
    EXPECT_EQ(text->data, "привет, мир");
}

TEST_F(X11ClipboardTest, ChangeCountSeesOwnerChangesWhilePolled) {
    const auto before = clipboard.changeCount();
    ClipboardOwner owner(session.display(), {{"UTF8_STRING", "copied"}});
    ASSERT_TRUE(owner.owns());
    // As a caller waiting for a copy does: no event loop runs meanwhile.
    EXPECT_TRUE(testing::eventually([&] { return clipboard.changeCount() > before; }, 2s));
    EXPECT_EQ(clipboard.plainText(), "copied");
}

TEST_F(X11ClipboardTest, ClearLeavesAnEmptyClipboardThatWeOwn) {
    {
        ClipboardOwner owner(session.display(), {{"UTF8_STRING", "secret"}});
        ASSERT_TRUE(owner.owns());
        clipboard.clear();
    }
    EXPECT_TRUE(clipboard.ownsClipboard());
    EXPECT_EQ(clipboard.plainText(), std::nullopt);
    EXPECT_TRUE(clipboard.snapshot().empty());
}

TEST_F(X11ClipboardTest, AnotherOwnerEndsOurServing) {
    clipboard.write({ClipboardItem{{{"UTF8_STRING", "ours"}}}});
    ASSERT_TRUE(clipboard.ownsClipboard());
    ClipboardOwner owner(session.display(), {{"UTF8_STRING", "theirs"}});
    EXPECT_TRUE(testing::eventually([&] { return !clipboard.ownsClipboard(); }, 2s));
    EXPECT_EQ(clipboard.plainText(), "theirs");
    EXPECT_EQ(clipboard.snapshot().front().representations, (Targets{{"UTF8_STRING", "theirs"}}));
}

TEST_F(X11ClipboardTest, AGtkApplicationPastesWhatWeWrote) {
    int out = -1;
    const pid_t zenity = session.spawnCapturing({"zenity", "--entry"}, {}, &out);
    ASSERT_GT(zenity, 0);
    ASSERT_TRUE(
        testing::eventually([&] { return !testing::windowsOfClass(session, "zenity").empty(); }));
    clipboard.write({ClipboardItem{{{"UTF8_STRING", "вставка"}, {"STRING", "?"}}}});
    // xdotool blocks until its keys are sent; the paste itself needs our loop to answer.
    std::thread keys([&] {
        session.run({"xdotool", "sleep", "0.3", "key", "--clearmodifiers", "ctrl+v", "sleep", "0.3",
                     "key", "Return"});
    });
    serveFor(1500ms);
    keys.join();
    EXPECT_EQ(session.collect(zenity, out, 5000), "вставка\n");
}

} // namespace
} // namespace qz::platform::x11
