#include "platform/wayland/WaylandInputHook.h"

#include "fakes/VirtualTime.h"
#include "platform/wayland/WaylandInputMethodConnection.h"

#include <functional>
#include <gtest/gtest.h>
#include <sstream>
#include <vector>

using namespace qz::platform;
using namespace qz::platform::wayland;

namespace {

// The input method without a compositor: the real pipeline, its messages posted to the
// (virtual) main thread as the input method's thread would, its keys written down.
class PipelineInputMethod : public InputMethodControl {
  public:
    explicit PipelineInputMethod(qz::fakes::VirtualClock& clock, MainQueue& mainQueue)
        : clock_(clock), mainQueue_(mainQueue) {}

    bool isActive() const override { return true; }
    void setReceiver(InputMethodReceiver* receiver) override { receiver_ = receiver; }
    void answer(const KeyPipeline::Delivery& d, Verdict verdict) override {
        pipeline.answer(d.id, d.round, verdict, clock_.now());
    }
    void releaseHeld() override { pipeline.releaseHeld(clock_.now()); }
    void noteClaimed(std::uint64_t id) override { lastClaimed = id; }
    std::uint64_t lastSentPress() const override { return pipeline.lastSentPress(); }

    void press(std::uint32_t key) { pipeline.press(key, 0, clock_.now()); }
    void release(std::uint32_t key) {
        toMain([key](InputMethodReceiver& r) {
            r.keyReleased({static_cast<KeyCode>(key), 0, {}, false}, 0);
        });
        pipeline.release(key, 0);
    }
    void caretMoved() {
        toMain([](InputMethodReceiver& r) { r.caretMoved(); });
    }

    std::ostringstream sent;
    std::uint64_t lastClaimed = 0;
    KeyPipeline pipeline{port()};

  private:
    void toMain(std::function<void(InputMethodReceiver&)> call) {
        mainQueue_.post([this, call] {
            if (receiver_ != nullptr) {
                call(*receiver_);
            }
        });
    }
    KeyPipeline::Port port() {
        KeyPipeline::Port p;
        p.sendKey = [this](std::uint32_t key, bool down, std::uint32_t) {
            if (down) {
                sent << key << ' ';
            }
        };
        p.sendModifiers = [this](const ModifierState&) { sent << "m "; };
        p.deliver = [this](const KeyPipeline::Delivery& d) {
            KeyMessage message{
                d, {static_cast<KeyCode>(d.key), 0, std::to_string(d.key), false}, std::nullopt};
            toMain([message](InputMethodReceiver& r) { r.keyPressed(message); });
        };
        p.redelivered = [this] { toMain([](InputMethodReceiver& r) { r.redelivered(); }); };
        p.passedUnjudged = [this] { toMain([](InputMethodReceiver& r) { r.passedUnjudged(); }); };
        return p;
    }

    qz::fakes::VirtualClock& clock_;
    MainQueue& mainQueue_;
    InputMethodReceiver* receiver_ = nullptr;
};

// Writes down what the engine is told; key 57 ends a word and starts a replacement.
class Engine : public InputHandler {
  public:
    explicit Engine(InputHook& hook) : hook_(hook) {}
    bool handleKeyDown(const KeyEvent& event) override {
        seen << event.chars << ' ';
        if (event.keyCode == 57) {
            replacing = hook_.holdKeys();
        }
        if (event.keyCode == KEY_ESC) {
            hook_.setEscapeConsumable(false); // the undo is spent, as in the real engine
        }
        return event.keyCode == KEY_ENTER || event.keyCode == KEY_ESC;
    }
    void handleKeyUp(const KeyEvent&) override {}
    void handleModifiersChanged(const ModifierEvent&) override {}
    void handleMouseDown(bool) override { seen << "click "; }
    void handleUnseenTyping() override { seen << "unseen "; }

    std::ostringstream seen;
    bool replacing = false;

  private:
    InputHook& hook_;
};

struct HookBed {
    qz::fakes::VirtualClock clock;
    qz::fakes::VirtualMainQueue mainQueue{clock};
    PipelineInputMethod inputMethod{clock, mainQueue};
    WaylandInputHook hook{inputMethod, mainQueue};
    Engine engine{hook};

    HookBed() { hook.start(engine); }
    void runMain() { mainQueue.runDue(); }
    void wait(double seconds) {
        clock.set(clock.now() + seconds);
        inputMethod.pipeline.tick(clock.now());
        mainQueue.runDue();
    }
    // The replacement the engine asked for, typed and finished.
    void finishReplacement() {
        ASSERT_TRUE(engine.replacing);
        engine.replacing = false;
        inputMethod.pipeline.type(
            inputMethod.lastClaimed,
            {{TypedAction::Kind::key, 99, true, {}}, {TypedAction::Kind::key, 99, false, {}}});
        hook.releaseHeldKeys();
    }
    std::string sent() const { return trim(inputMethod.sent.str()); }
    std::string seen() const { return trim(engine.seen.str()); }
    static std::string trim(std::string s) {
        if (!s.empty()) {
            s.pop_back();
        }
        return s;
    }
};

} // namespace

TEST(WaylandInputHookTest, KeysTypedDuringAReplacementComeAfterItInOrder) {
    HookBed bed;
    for (const std::uint32_t key : {30u, 31u, 57u, 32u, 33u}) {
        bed.inputMethod.press(key);
    }
    bed.runMain(); // the engine sees the word end and holds what follows
    EXPECT_EQ(bed.seen(), "30 31 57");
    EXPECT_EQ(bed.sent(), "30 31 57");
    bed.finishReplacement();
    bed.inputMethod.press(34); // typed while the held keys go back to the engine
    bed.runMain();
    EXPECT_EQ(bed.seen(), "30 31 57 32 33 34");
    EXPECT_EQ(bed.sent(), "30 31 57 99 m 32 33 34");
}

TEST(WaylandInputHookTest, AReleasedKeyCanStartTheNextReplacement) {
    HookBed bed;
    for (const std::uint32_t key : {30u, 57u, 31u, 57u, 32u}) {
        bed.inputMethod.press(key);
    }
    bed.runMain();
    bed.finishReplacement();
    bed.runMain(); // 31 and the second 57 come back: a new replacement holds 32
    EXPECT_EQ(bed.sent(), "30 57 99 m 31 57");
    bed.finishReplacement();
    bed.runMain();
    EXPECT_EQ(bed.seen(), "30 57 31 57 32");
    EXPECT_EQ(bed.sent(), "30 57 99 m 31 57 99 m 32");
}

TEST(WaylandInputHookTest, OnlyKeysTheEngineMaySwallowAreDropped) {
    HookBed bed;
    bed.inputMethod.press(KEY_ESC); // no undo possible: Esc goes on
    bed.runMain();
    bed.hook.setEscapeConsumable(true);
    bed.inputMethod.press(KEY_ESC); // swallowed, though its undo gives the claim up at once
    bed.inputMethod.press(KEY_ENTER);
    bed.inputMethod.press(KEY_ESC); // nothing left to undo
    bed.runMain();
    EXPECT_EQ(bed.sent(), std::to_string(KEY_ESC) + " " + std::to_string(KEY_ESC));
}

TEST(WaylandInputHookTest, KeysPassedBeforeTheMainThreadCameAreFollowedWhereSafe) {
    struct Case {
        const char* name;
        std::vector<std::uint32_t> overdue; // each passes unanswered
        std::uint32_t next;                 // answered in time
        const char* seen;
    };
    const Case cases[] = {
        {"the latest key sent is still followed", {30}, 31, "30 31"},
        {"a key with keys sent after it is not", {30, 31}, 32, "unseen 31 32"},
        {"a key the engine might have dropped is not", {KEY_ENTER}, 31, "unseen 31"},
    };
    for (const Case& c : cases) {
        HookBed bed;
        std::string sent;
        for (const std::uint32_t key : c.overdue) {
            bed.inputMethod.press(key);
            bed.clock.set(bed.clock.now() + 0.05);
            bed.inputMethod.pipeline.tick(bed.clock.now());
            sent += std::to_string(key) + " ";
        }
        bed.inputMethod.press(c.next);
        bed.runMain();
        EXPECT_EQ(bed.seen(), c.seen) << c.name;
        EXPECT_EQ(bed.sent(), sent + std::to_string(c.next)) << c.name;
    }
}

TEST(WaylandInputHookTest, HeldKeysThatOutliveTheirReplacementStillArrive) {
    HookBed bed;
    for (const std::uint32_t key : {57u, 30u}) {
        bed.inputMethod.press(key);
    }
    bed.runMain();
    bed.wait(KeyPipeline::holdLimit + 0.01); // the replacement never finished
    EXPECT_EQ(bed.sent(), "57 30");
    EXPECT_EQ(bed.seen(), "57 unseen");
}

TEST(WaylandInputHookTest, AJumpOfTheFieldsTextCountsAsAClick) {
    HookBed bed;
    bed.inputMethod.caretMoved();
    bed.runMain();
    EXPECT_EQ(bed.seen(), "click");
}

TEST(TextJumpTest, OnlyTextThatTypingCannotExplainIsAJump) {
    const auto field = [](const char* text, std::uint32_t cursor) {
        TextField f;
        f.active = true;
        f.surrounding = SurroundingText{text, cursor, cursor};
        return f;
    };
    TextField inactive;
    TextField unknown;
    unknown.active = true;
    struct Case {
        const char* name;
        TextField before;
        bool wasActive;
        TextField now;
        bool jumped;
    };
    const Case cases[] = {
        {"a letter typed", field("ghbd", 4), true, field("ghbdt", 5), false},
        {"Backspace", field("ghbd", 4), true, field("ghb", 3), false},
        {"typed in the middle", field("ab cd", 2), true, field("abx cd", 3), false},
        {"a new paragraph", field("one two", 7), true, field("Y", 1), false},
        {"caret put elsewhere", field("one two", 7), true, field("one two", 2), true},
        {"the same field activated again", field("abc", 3), false, field("abc", 3), false},
        {"another field activated", field("abc", 3), false, field("xyz", 3), true},
        {"no text offered", field("abc", 3), true, unknown, false},
        {"deactivated", field("abc", 3), true, inactive, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(textJumped(c.before, c.wasActive, c.now), c.jumped) << c.name;
    }
}
