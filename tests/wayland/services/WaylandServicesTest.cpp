// The services against a real compositor (headless sway 1.7): the application in front
// and its id for a GTK, a Qt and a terminal window, the lock while swaylock runs, and the
// primary selection.

#include "platform/wayland/SessionLock.h"
#include "platform/wayland/WaylandSelection.h"
#include "platform/wayland/WaylandServicesConnection.h"
#include "platform/wayland/WaylandWorkspace.h"
#include "wayland/services/SwayBed.h"
#include "x11/input/PollLoop.h"

#include <gtest/gtest.h>

namespace qz::platform::wayland {
namespace {

using testing::PollLoop;
using testing::SwayBed;

struct Services {
    explicit Services(SwayBed& bed)
        : connection(queue, bed.socketPath()), workspace(connection.toplevels()),
          lock(connection.toplevels()),
          selection(facts, connection.primarySelection(), connection.toplevels()) {}

    std::optional<std::string> frontmostId() {
        const auto app = workspace.frontmostApplication();
        return app ? std::optional(app->id) : std::nullopt;
    }
    bool waitForFront(const std::optional<std::string>& id) {
        return queue.runUntil([&] { return frontmostId() == id; }, 10.0);
    }

    PollLoop queue;
    TextFieldFacts facts;
    WaylandServicesConnection connection;
    WaylandWorkspace workspace;
    SessionLock lock;
    WaylandSelection selection;
};

#define REQUIRE_SWAY(bed)                                                                          \
    if (!(bed).unavailable().empty()) {                                                            \
        GTEST_SKIP() << (bed).unavailable();                                                       \
    }

TEST(WaylandServicesTest, NamesTheWindowInFrontAndEachActivation) {
    SwayBed bed;
    REQUIRE_SWAY(bed);
    Services s(bed);
    ASSERT_TRUE(s.connection.isConnected());
    ASSERT_TRUE(s.connection.toplevels().isKnown());
    int activations = 0;
    const auto counting = s.workspace.observeActivation([&] { ++activations; });

    struct Program {
        std::vector<std::string> argv;
        std::string id; // as X11 reports the same program: "Zenity", "qz-test-qt-line-edit"
    };
    std::vector<Program> programs = {{{"zenity", "--entry", "--title=First"}, "zenity"},
                                     {{"foot"}, "foot"}};
#ifdef QZ_QT_LINE_EDIT
    programs.push_back({{QZ_QT_LINE_EDIT}, "qz-test-qt-line-edit"});
#endif
    for (const auto& program : programs) {
        const int before = activations;
        ASSERT_GT(bed.spawn(program.argv), 0);
        EXPECT_TRUE(s.waitForFront(program.id))
            << program.id << " came out as " << s.frontmostId().value_or("(none)");
        EXPECT_GT(activations, before) << program.id;
        EXPECT_FALSE(s.lock.isLocked()) << program.id;
    }
    // Back to the first window: another activation, the id follows.
    const int before = activations;
    ASSERT_EQ(bed.swaymsg({"[app_id=zenity] focus"}), 0);
    EXPECT_TRUE(s.waitForFront("zenity"));
    EXPECT_GT(activations, before);
}

TEST(WaylandServicesTest, LockedExactlyWhileSwaylockRuns) {
    SwayBed bed;
    REQUIRE_SWAY(bed);
    Services s(bed);
    ASSERT_GT(bed.spawn({"zenity", "--entry", "--title=Behind"}), 0);
    ASSERT_TRUE(s.waitForFront("zenity"));
    ASSERT_FALSE(s.lock.isLocked());

    const pid_t locker = bed.spawn({"swaylock", "--color", "000000"});
    ASSERT_GT(locker, 0);
    EXPECT_TRUE(s.queue.runUntil([&] { return s.lock.isLocked(); }, 10.0));
    EXPECT_FALSE(s.frontmostId());
    // Stays so while the locker runs.
    s.queue.runFor(0.5);
    EXPECT_TRUE(s.lock.isLocked());

    bed.end(locker);
    EXPECT_TRUE(s.queue.runUntil([&] { return !s.lock.isLocked(); }, 10.0));
    EXPECT_EQ(s.frontmostId(), "zenity");
}

TEST(WaylandServicesTest, ReadsThePrimarySelectionSetSinceTheWindowCameToFront) {
    SwayBed bed;
    REQUIRE_SWAY(bed);
    Services s(bed);
    ASSERT_TRUE(s.connection.primarySelection().isAvailable());
    ASSERT_GT(bed.spawn({"zenity", "--entry", "--title=Selecting"}), 0);
    ASSERT_TRUE(s.waitForFront("zenity"));
    EXPECT_FALSE(s.selection.focusedSelection());

    const pid_t owner = bed.spawn({"wl-copy", "--foreground", "--primary", "ghbdtn vbh"});
    ASSERT_GT(owner, 0);
    std::optional<std::string> read;
    EXPECT_TRUE(s.queue.runUntil(
        [&] { return (read = s.selection.focusedSelection()).has_value(); }, 10.0));
    EXPECT_EQ(read, "ghbdtn vbh");

    // The field's own selection comes first.
    TextField field;
    field.active = true;
    field.surrounding = SurroundingText{"ntcn ghbdtn", 4, 0};
    s.facts.set(field);
    EXPECT_EQ(s.selection.focusedSelection(), "ntcn");
    s.facts.set(TextField{});

    // Another window in front: the selection made before is not its field's.
    ASSERT_GT(bed.spawn({"foot"}), 0);
    ASSERT_TRUE(s.waitForFront("foot"));
    EXPECT_FALSE(s.selection.focusedSelection());
    bed.end(owner);
}

} // namespace
} // namespace qz::platform::wayland
