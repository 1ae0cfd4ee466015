// The indicator's texts and its show / slide / fade / leave timing, in virtual
// time against a surface that records what the window was told.

#include "fakes/VirtualTime.h"
#include "ui/SwitchHudPresenter.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace qz::ui {
namespace {

TEST(SwitchHudTest, PreviewText) {
    const std::string w14 = "абвгдежзийклмн"; // 14 characters, 28 bytes
    const std::string w15 = "abcdefghijklmno";
    struct Case {
        std::string from, to, expected;
    };
    const Case cases[] = {
        {"ghbdtn", "привет", "ghbdtn → привет"},
        {"  ghbdtn\n", "\tпривет ", "ghbdtn → привет"},
        {w14, w14, w14 + " → " + w14},                 // 28: both words
        {w14, w15, "abcdefghijklmno…"},                // 29: only the target
        {w15 + w15, "ok", "ok…"},                      // long source, short target
        {"x", w15 + w15, w15 + "abcdefghi…"},          // first 24 characters
        {"e\u0301e\u0301", "ё", "e\u0301e\u0301 → ё"}, // characters, not code points
        {"   ", "привет", ""},
        {"ghbdtn", "\r\n", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(hudPreviewText(c.from, c.to), c.expected) << c.from << " / " << c.to;
    }
}

struct Event {
    double at;
    std::string what;
    bool operator==(const Event&) const = default;
};

class RecordingSurface : public HudSurface {
  public:
    explicit RecordingSurface(fakes::VirtualTime& time) : time_(time) {}
    void update(const SwitchHudState& s) override {
        last = s;
        if (s.knobAtRight != knob) {
            knob = s.knobAtRight;
            note(knob ? "knob right" : "knob left");
        }
        if (s.opacity != opacity) {
            opacity = s.opacity;
            note(opacity > 0 ? "opaque" : "transparent");
        }
    }
    void placeAndRaise() override { note("raise"); }
    void remove() override { note("remove"); }

    SwitchHudState last;
    std::vector<Event> events;

  private:
    void note(std::string what) {
        events.push_back({std::round((time_.clock.now() - start_) * 1000) / 1000, std::move(what)});
    }
    fakes::VirtualTime& time_;
    double start_ = time_.clock.now();
    bool knob = true;
    double opacity = 0;
};

struct Fixture {
    fakes::VirtualTime time;
    RecordingSurface surface{time};
    int made = 0;
    SwitchHudPresenter hud{time.mainQueue, [this] {
                               ++made;
                               return &surface;
                           }};
};

TEST(SwitchHudTest, ShowSlidesTheKnobThenFadesAndLeaves) {
    Fixture f;
    f.hud.show(true, "ghbdtn", "привет", false);
    f.time.advance(2);
    EXPECT_EQ(f.surface.events, (std::vector<Event>{{0, "knob left"},
                                                    {0, "opaque"},
                                                    {0, "raise"},
                                                    {0.03, "knob right"},
                                                    {1.15, "transparent"},
                                                    {1.35, "remove"}}));
    EXPECT_EQ(f.surface.last.directionText, "EN → RU");
    EXPECT_FALSE(f.surface.last.isUndo);

    f.surface.events.clear();
    f.hud.show(false, "руддщ", "hello", true);
    f.time.settle();
    EXPECT_EQ(f.surface.last.directionText, "Отменено · в исключения");
    EXPECT_TRUE(f.surface.last.isUndo);
    EXPECT_TRUE(f.surface.last.knobAtRight); // RU → EN starts on the right
    f.hud.show(false, "руддщ", "hello", false);
    f.time.settle();
    EXPECT_EQ(f.surface.last.directionText, "RU → EN");
    EXPECT_EQ(f.made, 1); // one window for the life of the program
}

TEST(SwitchHudTest, ASecondShowRestartsTheTimeAndAShowDuringTheFadeKeepsTheWindow) {
    Fixture f;
    f.hud.show(true, "a", "b", false);
    f.time.advance(0.5);
    f.hud.show(true, "c", "d", false);
    f.time.advance(1.2); // 1.7: faded at 1.65, not yet removed
    f.hud.show(true, "e", "f", false);
    f.time.advance(3);
    std::vector<std::string> whats;
    for (const auto& e : f.surface.events) {
        whats.push_back(e.what);
    }
    const auto removes = std::count(whats.begin(), whats.end(), "remove");
    EXPECT_EQ(removes, 1);
    EXPECT_EQ(f.surface.events.back(), (Event{1.7 + 1.35, "remove"}));
    EXPECT_EQ(f.surface.last.previewText, "e → f");
}

TEST(SwitchHudTest, HideNowTakesTheWindowAwayForGood) {
    Fixture f;
    f.hud.show(true, "a", "b", false);
    f.time.advance(0.5);
    f.hud.hideNow();
    f.time.advance(3);
    EXPECT_EQ(f.surface.events.back(), (Event{0.5, "remove"}));
    EXPECT_EQ(f.surface.last.opacity, 0.0);
}

} // namespace
} // namespace qz::ui
