#include "platform/wayland/KeyPipeline.h"

#include <gtest/gtest.h>
#include <map>
#include <sstream>
#include <string>
#include <vector>

using namespace qz::platform::wayland;

namespace {

// Drives a pipeline from a script and writes down what leaves it, in order:
//   +K / -K   the grab's press / release of key K      ^K  a modifier key's press
//   mN        the grab's modifiers (depressed N)         gN  the grab's layout switched to N
//   pK dK hK  the main thread's verdict on K's latest delivery (pass, drop, held)
//   oK        a pass for K's delivery before the latest (stale)
//   cK        the main thread takes K's latest delivery up (and does not answer yet)
//   H / HN    the held keys are released (HN: judged again in layout N)
//   J:K,K     a replacement typing keys K, fenced at the latest delivery
//   wN        N ms pass
// Output: +K / -K keys sent, mN modifiers sent (mN/gG in layout G), ?K a delivery (?K* again), R
// the end of a redelivery, u a key passed that the main thread never judged.
struct Bed {
    double now = 100.0;
    std::ostringstream out;
    std::map<std::uint32_t, KeyPipeline::Delivery> latest, previous;
    std::uint64_t lastDelivered = 0;
    KeyPipeline pipeline{port()};

    KeyPipeline::Port port() {
        KeyPipeline::Port p;
        p.sendKey = [this](std::uint32_t key, bool down, std::uint32_t) {
            out << (down ? '+' : '-') << key << ' ';
        };
        p.sendModifiers = [this](const ModifierState& m) {
            out << 'm' << m.depressed;
            if (m.group != 0) {
                out << "/g" << m.group;
            }
            out << ' ';
        };
        p.deliver = [this](const KeyPipeline::Delivery& d) {
            out << '?' << d.key << (d.again ? "* " : " ");
            if (latest.contains(d.key)) {
                previous[d.key] = latest[d.key];
            }
            latest[d.key] = d;
            lastDelivered = d.id;
        };
        p.redelivered = [this] { out << "R "; };
        p.passedUnjudged = [this] { out << "u "; };
        return p;
    }

    void answer(std::uint32_t key, Verdict verdict) {
        const auto& d = latest.at(key);
        pipeline.answer(d.id, d.round, verdict, now);
    }

    std::string run(const std::string& script) {
        std::istringstream in(script);
        std::string op;
        while (in >> op) {
            const char c = op[0];
            const auto n = [&] { return static_cast<std::uint32_t>(std::stoul(op.substr(1))); };
            if (c == '+') {
                pipeline.press(n(), 0, now);
            } else if (c == '^') {
                pipeline.press(n(), 0, now, false);
            } else if (c == '-') {
                pipeline.release(n(), 0);
            } else if (c == 'm') {
                pipeline.modifiers({n(), 0, 0, 0});
            } else if (c == 'g') {
                pipeline.modifiers({0, 0, 0, n()});
            } else if (c == 'p') {
                answer(n(), Verdict::pass);
            } else if (c == 'd') {
                answer(n(), Verdict::drop);
            } else if (c == 'h') {
                answer(n(), Verdict::held);
            } else if (c == 'o') {
                const auto& d = previous.at(n());
                pipeline.answer(d.id, d.round, Verdict::pass, now);
            } else if (c == 'c') {
                EXPECT_TRUE(latest.at(n()).ticket->claim(latest.at(n()).round));
            } else if (c == 'H') {
                pipeline.releaseHeld(now, op.size() > 1 ? std::optional(n()) : std::nullopt);
            } else if (c == 'J') {
                std::vector<TypedAction> actions;
                std::istringstream keys(op.substr(2));
                std::string key;
                while (std::getline(keys, key, ',')) {
                    const auto k = static_cast<std::uint32_t>(std::stoul(key));
                    actions.push_back({TypedAction::Kind::key, k, true, {}});
                    actions.push_back({TypedAction::Kind::key, k, false, {}});
                }
                pipeline.type(lastDelivered, actions);
            } else if (c == 'w') {
                now += n() / 1000.0;
                pipeline.tick(now);
            }
        }
        std::string s = out.str();
        if (!s.empty()) {
            s.pop_back();
        }
        return s;
    }
};

struct Case {
    const char* name;
    const char* script;
    const char* expected;
};

} // namespace

TEST(KeyPipelineTest, KeysLeaveInOrderOnceEach) {
    const Case cases[] = {
        {"answers out of order", "+1 +2 p2 p1", "?1 ?2 +1 +2"},
        {"release waits behind its press", "+1 -1 p1", "?1 +1 -1"},
        {"a dropped press takes its release", "+1 -1 +2 -2 d1 p2", "?1 ?2 +2 -2"},
        {"modifiers stay behind a pending key", "^42 m1 +30 m0 p30", "+42 m1 ?30 +30 m0"},
        {"rollover: release of the earlier key after the later press", "+30 +31 -30 -31 p30 p31",
         "?30 ?31 +30 +31 -30 -31"},
        {"unanswered keys pass, a late verdict is ignored", "+1 +2 w31 d1 d2 -1", "?1 ?2 +1 +2 -1"},
        {"a key being answered waits for the answer", "+1 c1 w31 d1 -1", "?1"},
        {"a key being answered too long passes", "+1 c1 w31 w201 -1", "?1 u +1 -1"},
        {"held keys wait and go again to the main thread", "+1 h1 +2 h2 -1 H p1 p2",
         "?1 ?2 ?1* ?2* R +1 +2 -1"},
        {"a stale answer for a held key does not count", "+1 h1 H o1 w1 p1", "?1 ?1* R +1"},
        {"held again at the release", "+1 h1 +2 h2 H d1 h2 H p2", "?1 ?2 ?1* ?2* R ?2* R +2"},
        {"held keys go on by themselves at the limit", "+1 h1 -1 w3001", "?1 u +1 -1"},
        {"release with nothing held", "+1 p1 H", "?1 +1 R"},
    };
    for (const Case& c : cases) {
        Bed bed;
        EXPECT_EQ(bed.run(c.script), c.expected) << c.name;
        EXPECT_TRUE(bed.pipeline.idle()) << c.name;
    }
}

TEST(KeyPipelineTest, ReplacementGoesBetweenItsCauseAndLaterKeys) {
    const Case cases[] = {
        {"waits for the trigger's answer", "+1 p1 +57 J:14 p57", "?1 +1 ?57 +57 -1 -57 +14 -14 m0"},
        {"the user's keys down are let go once", "+1 p1 J:14 -1", "?1 +1 -1 +14 -14 m0"},
        {"held keys come after it", "+57 p57 +2 h2 -57 J:14 H p2 -2",
         "?57 +57 ?2 -57 +14 -14 m0 ?2* R +2 -2"},
        {"the user's modifiers held back are not restored early", "m1 +2 h2 m0 J:14 H p2",
         "m1 ?2 +14 -14 m1 ?2* R +2 m0"},
        {"a trigger left unanswered passes first", "+57 J:14 w31", "?57 +57 -57 +14 -14 m0"},
        {"a dropped trigger", "+28 J:14 d28 -28", "?28 +14 -14 m0"},
    };
    for (const Case& c : cases) {
        Bed bed;
        EXPECT_EQ(bed.run(c.script), c.expected) << c.name;
        EXPECT_TRUE(bed.pipeline.idle()) << c.name;
    }
}

TEST(KeyPipelineTest, HeldKeysGoOutInTheLayoutTheyAreJudgedIn) {
    const Case cases[] = {
        // Typed before the grab reported the switch that came with the replacement.
        {"switch reported after the held key", "+57 p57 +2 h2 g1 J:14 H1 p2 -2",
         "?57 +57 ?2 -57 +14 -14 m0 ?2* R m0/g1 +2 m0/g1 -2"},
        {"a key typed later is read as it was judged", "+2 h2 J:14 H1 p2 +3 p3",
         "?2 +14 -14 m0 ?2* R m0/g1 +2 ?3 m0 +3"},
        {"no switch: nothing extra", "+2 h2 J:14 H0 p2", "?2 +14 -14 m0 ?2* R +2"},
    };
    for (const Case& c : cases) {
        Bed bed;
        EXPECT_EQ(bed.run(c.script), c.expected) << c.name;
    }
}

TEST(KeyPipelineTest, TheMainThreadCannotAnswerAKeyThatAlreadyPassed) {
    Bed bed;
    bed.run("+1 w31");
    const auto& d = bed.latest.at(1);
    EXPECT_FALSE(d.ticket->claim(d.round));
    bed.run("+2");
    const auto& d2 = bed.latest.at(2);
    EXPECT_TRUE(d2.ticket->claim(d2.round));
    bed.run("w31");
    EXPECT_TRUE(d2.ticket->claimedBy(d2.round)); // still waiting for that answer
}

TEST(KeyPipelineTest, ALayoutSwitchOutsideTheGrabIsWhatAReplacementRestores) {
    // KWin takes the group of the last modifiers we send as its layout: restoring the
    // grab's stale group after a replacement would undo a switch made over D-Bus.
    for (const bool switched : {false, true}) {
        std::vector<std::uint32_t> groups;
        KeyPipeline::Port port;
        port.sendKey = [](std::uint32_t, bool, std::uint32_t) {};
        port.sendModifiers = [&](const ModifierState& m) { groups.push_back(m.group); };
        std::uint64_t delivered = 0;
        port.deliver = [&](const KeyPipeline::Delivery& d) { delivered = d.id; };
        port.redelivered = [] {};
        port.passedUnjudged = [] {};
        KeyPipeline pipeline(port);
        pipeline.modifiers({0, 0, 0, 0});
        pipeline.press(57, 0, 1.0);
        pipeline.answer(delivered, 0, Verdict::pass, 1.0);
        if (switched) {
            pipeline.assumeUserGroup(1);
        }
        pipeline.type(delivered, {{TypedAction::Kind::modifiers, 0, false, {0, 0, 0, 1}},
                                  {TypedAction::Kind::key, 25, true, {}},
                                  {TypedAction::Kind::key, 25, false, {}}});
        ASSERT_FALSE(groups.empty());
        EXPECT_EQ(groups.back(), switched ? 1u : 0u) << switched;
    }
}
