#include "platform/wayland/WaylandKeyboard.h"

#include "fakes/VirtualTime.h"
#include "platform/wayland/WaylandInputMethodKeymap.h"

#include <gtest/gtest.h>
#include <sstream>
#include <sys/mman.h>
#include <unistd.h>

using namespace qz::platform;
using namespace qz::platform::wayland;

namespace {

// The keymap of a us,ru keyboard as the compositor would hand it out.
x11::XkbKeymapPtr usRuKeymap() {
    static const auto context = x11::newXkbContext();
    const xkb_rule_names names{"evdev", "pc105", "us,ru", "", ""};
    return x11::adoptKeymap(
        xkb_keymap_new_from_names(context.get(), &names, XKB_KEYMAP_COMPILE_NO_FLAGS));
}

struct KeyboardBed {
    qz::fakes::VirtualClock clock;
    qz::fakes::VirtualMainQueue mainQueue{clock};
    KeyboardFacts facts{mainQueue};
    bool active = true;
    std::uint64_t fence = 7;
    std::vector<std::pair<std::uint64_t, std::vector<TypedAction>>> jobs;
    WaylandKeyboard keyboard{facts,
                             {[this] { return active; }, [this] { return fence; },
                              [this](std::uint64_t f, std::vector<TypedAction> a) {
                                  jobs.emplace_back(f, std::move(a));
                              }}};

    explicit KeyboardBed(std::uint32_t group) {
        facts.setKeymap(usRuKeymap(), "us,ru");
        facts.setGroup(group);
    }

    // [depressed/group] for a modifiers request, the evdev code for a press (releases
    // left out).
    static std::string render(const std::vector<TypedAction>& actions) {
        std::ostringstream out;
        for (const auto& a : actions) {
            if (a.kind == TypedAction::Kind::modifiers) {
                out << '[' << a.modifiers.depressed << '/' << a.modifiers.group << "] ";
            } else if (a.down) {
                out << a.key << ' ';
            }
        }
        std::string s = out.str();
        if (!s.empty()) {
            s.pop_back();
        }
        return s;
    }
};

} // namespace

TEST(WaylandKeyboardTest, EachCharacterGetsItsLayoutAndShiftLevel) {
    ASSERT_TRUE(usRuKeymap()) << "xkeyboard-config is needed";
    struct Case {
        std::uint32_t userGroup;
        const char* text;
        std::string expected;
    };
    const auto k = [](int code) { return std::to_string(code); };
    const Case cases[] = {
        {0, "привет",
         "[0/1] " + k(KEY_G) + " " + k(KEY_H) + " " + k(KEY_B) + " " + k(KEY_D) + " " + k(KEY_T) +
             " " + k(KEY_N)},
        {0, "Мир", "[1/1] " + k(KEY_V) + " [0/1] " + k(KEY_B) + " " + k(KEY_H)},
        {1, "Hi", "[1/0] " + k(KEY_H) + " [0/0] " + k(KEY_I)},
        // Keys found in both layouts stay in the one the job is in.
        {1, "1 ", "[0/1] " + k(KEY_1) + " " + k(KEY_SPACE)},
        {0, "ы,", "[0/1] " + k(KEY_S) + " [1/1] " + k(KEY_SLASH)},
        // Not on this keyboard: skipped, the rest typed.
        {0, "a日b", "[0/0] " + k(KEY_A) + " " + k(KEY_B)},
    };
    for (const Case& c : cases) {
        KeyboardBed bed(c.userGroup);
        ASSERT_TRUE(bed.keyboard.beginJob());
        bed.keyboard.postText(c.text);
        bed.keyboard.endJob();
        ASSERT_EQ(bed.jobs.size(), 1u) << c.text;
        EXPECT_EQ(KeyboardBed::render(bed.jobs[0].second), c.expected) << c.text;
    }
}

TEST(WaylandKeyboardTest, KeysKeepTheirModifiersAndTheJobItsFence) {
    KeyboardBed bed(1);
    ASSERT_TRUE(bed.keyboard.beginJob());
    bed.fence = 9; // keys taken up after the job began do not move it
    bed.keyboard.postKey(KEY_BACKSPACE, true, 0);
    bed.keyboard.postKey(KEY_BACKSPACE, false, 0);
    bed.keyboard.postText("да");
    bed.keyboard.postKey(KEY_ENTER, true, Modifier::shift);
    bed.keyboard.postKey(KEY_ENTER, false, Modifier::shift);
    bed.keyboard.endJob();
    ASSERT_EQ(bed.jobs.size(), 1u);
    EXPECT_EQ(bed.jobs[0].first, 7u);
    EXPECT_EQ(KeyboardBed::render(bed.jobs[0].second),
              "[0/1] " + std::to_string(KEY_BACKSPACE) + " " + std::to_string(KEY_L) + " " +
                  std::to_string(KEY_F) + " [1/1] " + std::to_string(KEY_ENTER));
}

TEST(WaylandKeyboardTest, NothingIsTypedWithoutTheInputMethod) {
    KeyboardBed bed(0);
    bed.active = false;
    EXPECT_FALSE(bed.keyboard.beginJob());
    bed.keyboard.postText("a");
    bed.keyboard.endJob();
    EXPECT_TRUE(bed.jobs.empty());
}

TEST(KeymapUploadsTest, OnlyAChangedKeymapIsUploaded) {
    KeymapUploads uploads;
    EXPECT_FALSE(uploads.uploaded());
    const std::pair<const char*, bool> sequence[] = {
        {"us,ru", true}, {"us,ru", false}, {"us", true}, {"us,ru", true}, {"us,ru", false}};
    for (const auto& [text, upload] : sequence) {
        EXPECT_EQ(uploads.shouldUpload(text), upload) << text;
    }
    EXPECT_TRUE(uploads.uploaded());
}

TEST(KeymapUploadsTest, TheKeymapFileIsReadWithoutItsTerminator) {
    const int fd = memfd_create("keymap", MFD_CLOEXEC);
    ASSERT_GE(fd, 0);
    const char text[] = "xkb_keymap { };";
    ASSERT_EQ(write(fd, text, sizeof text), static_cast<ssize_t>(sizeof text));
    EXPECT_EQ(readKeymapFile(fd, sizeof text), std::string("xkb_keymap { };"));
    EXPECT_EQ(readKeymapFile(fd, 0), std::nullopt);
    EXPECT_EQ(readKeymapFile(-1, 10), std::nullopt);
    close(fd);
}
