// The input side against a private X server: layouts, the key hook, its grabs,
// synthetic typing into a real window, and surviving a lost server.

#include "fakes/RecordingLog.h"
#include "platform/SteadyClock.h"
#include "platform/x11/DeviceGrabBatch.h"
#include "platform/x11/ForeignGrabDetector.h"
#include "platform/x11/ServerKeyboardQuery.h"
#include "platform/x11/SyntheticLedger.h"
#include "platform/x11/X11Display.h"
#include "platform/x11/X11InputDevices.h"
#include "platform/x11/X11InputHook.h"
#include "platform/x11/X11InputSources.h"
#include "platform/x11/X11Session.h"
#include "platform/x11/X11SyntheticKeyboard.h"
#include "platform/x11/XKeycodes.h"
#include "platform/x11/XkbKeyTranslator.h"
#include "x11/XvfbSession.h"
#include "x11/input/PollLoop.h"
#include "x11/input/X11TestKit.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <thread>

// Xlib after gtest: its None macro would rename a gtest type.
#include <X11/XKBlib.h>
#include <X11/extensions/XInput2.h>
#include <X11/keysym.h>

namespace qz::platform::x11 {
namespace {

using testing::PollLoop;
using testing::X11TestWindow;
using testing::X11Typist;
namespace Mod = platform::Modifier;

// The X keycodes the typist presses.
namespace Kc {
constexpr unsigned esc = xKeycode(KEY_ESC), three = xKeycode(KEY_3),
                   backspace = xKeycode(KEY_BACKSPACE), q = xKeycode(KEY_Q), r = xKeycode(KEY_R),
                   t = xKeycode(KEY_T), ret = xKeycode(KEY_ENTER), ctrl = xKeycode(KEY_LEFTCTRL),
                   a = xKeycode(KEY_A), d = xKeycode(KEY_D), g = xKeycode(KEY_G),
                   h = xKeycode(KEY_H), l = xKeycode(KEY_L), shift = xKeycode(KEY_LEFTSHIFT),
                   b = xKeycode(KEY_B), n = xKeycode(KEY_N), slash = xKeycode(KEY_SLASH),
                   alt = xKeycode(KEY_LEFTALT), space = xKeycode(KEY_SPACE),
                   capsLock = xKeycode(KEY_CAPSLOCK), kpEnter = xKeycode(KEY_KPENTER);
}
// X modifier bits.
constexpr unsigned shiftMask = 1 << 0, controlMask = 1 << 2, mod1Mask = 1 << 3;

struct Seen {
    enum Kind { down, up, modifiers, mouse, unseenTyping } kind;
    KeyCode key = 0;
    ModifierFlags flags = 0;
    std::string chars;
    bool own = false;
};

class RecordingHandler : public platform::InputHandler {
  public:
    bool handleKeyDown(const platform::KeyEvent& e) override {
        seen.push_back({Seen::down, e.keyCode, e.flags, e.chars, e.ownSynthetic});
        return !e.ownSynthetic && swallow(e);
    }
    void handleKeyUp(const platform::KeyEvent& e) override {
        seen.push_back({Seen::up, e.keyCode, e.flags, e.chars, e.ownSynthetic});
    }
    void handleModifiersChanged(const platform::ModifierEvent& e) override {
        seen.push_back({Seen::modifiers, e.keyCode, e.flags, {}, e.ownSynthetic});
    }
    void handleMouseDown(bool own) override { seen.push_back({Seen::mouse, 0, 0, {}, own}); }
    void handleUnseenTyping() override { seen.push_back({Seen::unseenTyping, 0, 0, {}, false}); }

    std::vector<Seen> of(Seen::Kind kind, bool own) const {
        std::vector<Seen> out;
        for (const auto& s : seen) {
            if (s.kind == kind && s.own == own) {
                out.push_back(s);
            }
        }
        return out;
    }
    std::string typed(bool own) const {
        std::string text;
        for (const auto& s : of(Seen::down, own)) {
            text += s.chars;
        }
        return text;
    }

    std::function<bool(const platform::KeyEvent&)> swallow = [](const auto&) { return false; };
    std::vector<Seen> seen;
};

class X11InputTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(xvfb.ok()) << xvfb.error();
        ASSERT_TRUE(typist.ok());
        ASSERT_TRUE(window.ok());
        ASSERT_TRUE(window.show());
        windowWatch = loop.watchReadable(window.fd(), [this] { window.pump(); }, {});
    }

    void startHook() {
        ASSERT_TRUE(hook.start(handler));
        ASSERT_TRUE(hook.isEnabled());
    }

    // The hook and the window read on separate connections: a test waits for both.
    bool sawUp(KeyCode key) {
        const auto ups = handler.of(Seen::up, false);
        return std::any_of(ups.begin(), ups.end(), [&](const Seen& s) { return s.key == key; });
    }

    bool waitFor(const std::function<bool()>& done, double seconds = 5) {
        return loop.runUntil(done, seconds);
    }

    // Runs a job of the synthetic keyboard on a thread of its own, as the typing queue
    // does, while the main loop goes on; true when the job's beginJob succeeded.
    bool runJob(const std::function<void(X11SyntheticKeyboard&)>& typing) {
        std::atomic<int> result{-1};
        std::thread worker([&] {
            const bool began = keyboard.beginJob();
            if (began) {
                typing(keyboard);
                keyboard.endJob();
            }
            result = began ? 1 : 0;
            loop.post([] {}); // wakes the loop, as the job's completion would
        });
        waitFor([&] { return result >= 0; }, 10);
        worker.join();
        return result == 1;
    }

    testing::XvfbSession xvfb;
    PollLoop loop;
    platform::SteadyClock clock;
    SyntheticLedger ledger{clock};
    X11Session session{loop, xvfb.display()};
    X11InputSources sources{session};
    RecordingHandler handler;
    X11InputHook hook{session, ledger};
    ForeignGrabDetector grabs{xvfb.display()};
    X11SyntheticKeyboard keyboard{ledger, clock, xvfb.display(),
                                  [this] { return grabs.isKeyboardGrabbed(); }};
    X11Typist typist{xvfb.display()};
    X11TestWindow window{xvfb.display()};
    std::unique_ptr<platform::FdWatch> windowWatch;
};

TEST_F(X11InputTest, LayoutsAreTheServerGroups) {
    int changes = 0;
    const auto counting = sources.observeChanges([&] { ++changes; });
    const auto list = sources.enabledKeyboardSources();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].id, "xkb:us");
    EXPECT_EQ(list[0].localizedName, "English (US)");
    EXPECT_EQ(list[0].languages, std::vector<std::string>{"en"});
    EXPECT_TRUE(list[0].asciiCapable);
    EXPECT_EQ(list[1].id, "xkb:ru");
    EXPECT_EQ(list[1].languages, std::vector<std::string>{"ru"});
    EXPECT_FALSE(list[1].asciiCapable);
    EXPECT_EQ(sources.current()->id, "xkb:us");

    EXPECT_EQ(sources.select("xkb:ru"), 0);
    EXPECT_EQ(sources.current()->id, "xkb:ru"); // at once, before the server's news
    ASSERT_TRUE(waitFor([&] { return changes == 1; }));
    EXPECT_EQ(sources.current()->id, "xkb:ru");
    EXPECT_EQ(sources.current()->localizedName, "Russian");

    // The user switches back by other means.
    typist.lockGroup(0);
    ASSERT_TRUE(waitFor([&] { return changes == 2; }));
    EXPECT_EQ(sources.current()->id, "xkb:us");
    EXPECT_NE(sources.select("xkb:de"), 0);
}

TEST_F(X11InputTest, NewLayoutsOfTheServerReachTheObserverAndTranslator) {
    XkbKeyTranslator translator;
    X11InputSources withTranslator{session, &translator};
    int changes = 0;
    const auto counting = withTranslator.observeChanges([&] {
        ++changes;
        // By the time the observer hears of it, the translator knows the new layouts.
        EXPECT_EQ(translator.translate("xkb:de", KEY_Z, false, 0).text, "y");
    });
    ASSERT_EQ(withTranslator.enabledKeyboardSources().size(), 2u);
    EXPECT_EQ(translator.translate("xkb:ru", KEY_Q, false, 0).text, "й");
    EXPECT_EQ(translator.translate("xkb:de", KEY_Z, false, 0).text, "");

    ASSERT_EQ(xvfb.run({"setxkbmap", "-layout", "us,ru,de"}), 0);
    ASSERT_TRUE(waitFor([&] { return withTranslator.enabledKeyboardSources().size() == 3; }));
    EXPECT_GE(changes, 1);
    EXPECT_EQ(withTranslator.enabledKeyboardSources()[2].id, "xkb:de");
}

TEST_F(X11InputTest, DeadKeysComposeInTheTextOfTheKeyAfter) {
    ASSERT_EQ(xvfb.run({"setxkbmap", "-layout", "de"}), 0);
    startHook();
    ASSERT_TRUE(waitFor([&] { return sources.enabledKeyboardSources().size() == 1; }));
    constexpr unsigned acute = xKeycode(KEY_EQUAL); // the key right of ß
    typist.tap(acute);
    typist.tap(xKeycode(KEY_E));
    ASSERT_TRUE(waitFor([&] { return handler.of(Seen::up, false).size() == 2; }));
    const auto downs = handler.of(Seen::down, false);
    ASSERT_EQ(downs.size(), 2u);
    EXPECT_EQ(downs[0].chars, "");
    EXPECT_EQ(downs[1].chars, "é");
}

TEST_F(X11InputTest, RawKeysCarryTheTextOfTheActiveGroup) {
    startHook();
    struct Case {
        unsigned group;
        unsigned keycode;
        bool shift;
        KeyCode key;
        const char* chars;
    };
    const Case cases[] = {
        {0, Kc::q, false, KEY_Q, "q"},        {0, Kc::slash, true, KEY_SLASH, "?"},
        {1, Kc::q, false, KEY_Q, "й"},        {1, Kc::q, true, KEY_Q, "Й"},
        {1, Kc::slash, true, KEY_SLASH, ","}, {1, Kc::three, true, KEY_3, "№"},
    };
    for (const auto& c : cases) {
        typist.lockGroup(c.group);
        handler.seen.clear();
        typist.tap(c.keycode, c.shift);
        ASSERT_TRUE(waitFor([&] { return handler.of(Seen::up, false).size() == 1; }));
        const auto downs = handler.of(Seen::down, false);
        ASSERT_EQ(downs.size(), 1u) << c.chars;
        EXPECT_EQ(downs[0].key, c.key);
        EXPECT_EQ(downs[0].chars, c.chars);
        EXPECT_EQ(downs[0].flags, c.shift ? Mod::shift : 0);
        if (c.shift) {
            // Shift down, then up: each with the flags after the change.
            const auto mods = handler.of(Seen::modifiers, false);
            ASSERT_EQ(mods.size(), 2u);
            EXPECT_EQ(mods[0].key, KEY_LEFTSHIFT);
            EXPECT_EQ(mods[0].flags, Mod::shift);
            EXPECT_EQ(mods[1].flags, 0u);
        }
    }
    typist.click();
    ASSERT_TRUE(waitFor([&] { return handler.of(Seen::mouse, false).size() == 1; }));
}

TEST_F(X11InputTest, GrabbedKeysAreAskedOnceThenReplayedOrDropped) {
    startHook();
    struct Case {
        unsigned keycode;
        unsigned group;
        bool shift;
        bool capsLock;
        bool swallow;
    };
    const Case cases[] = {
        {Kc::ret, 0, false, false, false},    {Kc::ret, 0, false, false, true},
        {Kc::ret, 1, true, false, true},      {Kc::ret, 1, false, true, false},
        {Kc::kpEnter, 0, false, false, true}, {Kc::kpEnter, 1, true, true, false},
    };
    for (const auto& c : cases) {
        typist.lockGroup(c.group);
        if (c.capsLock) {
            typist.tap(Kc::capsLock);
        }
        handler.seen.clear();
        window.clear();
        handler.swallow = [&](const platform::KeyEvent&) { return c.swallow; };
        typist.tap(c.keycode, c.shift);
        typist.tap(Kc::space); // arrives in any case: when it has, the key has too
        ASSERT_TRUE(waitFor([&] { return window.text().ends_with(" ") && sawUp(KEY_SPACE); }))
            << c.keycode << " group " << c.group << " swallow " << c.swallow;
        const auto downs = handler.of(Seen::down, false);
        ASSERT_EQ(downs.size(), 2u) << c.keycode;
        EXPECT_EQ(xKeycode(downs[0].key), c.keycode);
        EXPECT_EQ(window.returns(), c.swallow ? 0 : 1) << c.keycode << " group " << c.group;
        if (c.capsLock) {
            typist.tap(Kc::capsLock);
        }
    }
}

// A round trip made outside the event handler (a timer, a posted task) reads the events
// waiting behind it into Xlib's buffer. They must still be handled: a grabbed Return among
// them keeps the keyboard frozen until it is answered, and nothing new arrives meanwhile.
TEST_F(X11InputTest, EventsReadByARoundTripElsewhereAreStillHandled) {
    startHook();
    handler.swallow = [](const platform::KeyEvent&) { return false; };
    loop.runFor(0.3); // nothing left to drain
    typist.tap(Kc::ret);
    loop.post([this] { testing::syncWithServer(session.display()); });
    ASSERT_TRUE(waitFor([&] { return window.returns() == 1; }, 3));
    EXPECT_FALSE(handler.of(Seen::down, false).empty());
    typist.tap(Kc::a); // the keyboard is not frozen
    EXPECT_TRUE(waitFor([&] { return window.text().ends_with("a"); }));
}

TEST_F(X11InputTest, SyntheticTypingIsOursAndUsesTheOtherGroup) {
    startHook();
    typist.lockGroup(0);
    for (const unsigned k : {Kc::g, Kc::h, Kc::b, Kc::d, Kc::t, Kc::n, Kc::space}) {
        typist.tap(k);
    }
    ASSERT_TRUE(waitFor([&] { return window.text() == "ghbdtn " && sawUp(KEY_SPACE); }));
    ASSERT_EQ(handler.typed(false), "ghbdtn ");

    // What the text replacer does after a conversion (with the layout left on us).
    ASSERT_TRUE(runJob([](X11SyntheticKeyboard& k) {
        for (int i = 0; i < 7; ++i) {
            k.postKey(KEY_BACKSPACE, true, 0);
            k.postKey(KEY_BACKSPACE, false, 0);
        }
        k.postText("Привет ");
    }));
    ASSERT_TRUE(waitFor([&] {
        return window.text() == "Привет " && handler.of(Seen::down, true).size() == 14;
    })) << window.text();
    EXPECT_EQ(handler.typed(false), "ghbdtn ");
    EXPECT_EQ(handler.of(Seen::down, true).size(), 14u);
    EXPECT_TRUE(handler.of(Seen::modifiers, false).empty());
    // The group is put back.
    ASSERT_TRUE(waitFor([&] { return session.lockedGroup() == 0; }));
}

TEST_F(X11InputTest, ServerKeyboardStateIsReadInOneGoAndTheMappingSummaryTellsChanges) {
    const auto own = X11Display::open(xvfb.display());
    ASSERT_TRUE(own);
    Display* dpy = own->get();
    int opcode = 0, event = 0, error = 0, major = XkbMajorVersion, minor = XkbMinorVersion;
    ASSERT_TRUE(XkbQueryExtension(dpy, &opcode, &event, &error, &major, &minor));

    typist.lockGroup(0);
    const auto before = queryServerKeyboard(dpy, true);
    ASSERT_TRUE(before);
    EXPECT_FALSE(before->mappingSummary.empty());
    EXPECT_EQ(before->group, 0u);
    EXPECT_FALSE(before->keyDown(Kc::shift));

    typist.key(Kc::shift, true);
    typist.lockGroup(1);
    const auto held = queryServerKeyboard(dpy, false);
    typist.key(Kc::shift, false);
    typist.lockGroup(0);
    ASSERT_TRUE(held);
    EXPECT_TRUE(held->keyDown(Kc::shift));
    EXPECT_FALSE(held->keyDown(Kc::a));
    EXPECT_EQ(held->group, 1u);
    EXPECT_TRUE(held->mappingSummary.empty()) << "not asked for";

    // Another keyboard with the same keymap (XTest's after the typist's): same summary.
    ASSERT_TRUE(runJob([](X11SyntheticKeyboard& k) { k.postText("a"); }));
    EXPECT_EQ(queryServerKeyboard(dpy, true)->mappingSummary, before->mappingSummary);

    // A key given another symbol: a different one.
    KeySym euro[2] = {XK_EuroSign, XK_EuroSign};
    KeySym* saved = nullptr;
    int perKey = 0;
    saved = XGetKeyboardMapping(dpy, static_cast<KeyCode>(Kc::a), 1, &perKey);
    XChangeKeyboardMapping(dpy, static_cast<int>(Kc::a), 2, euro, 1);
    XSync(dpy, False);
    EXPECT_NE(queryServerKeyboard(dpy, true)->mappingSummary, before->mappingSummary);
    XChangeKeyboardMapping(dpy, static_cast<int>(Kc::a), perKey, saved, 1);
    XFree(saved);
    XSync(dpy, False);
    EXPECT_EQ(queryServerKeyboard(dpy, true)->mappingSummary, before->mappingSummary);
}

TEST_F(X11InputTest, OurReturnPassesOurOwnGrabAndShortcutsKeepTheirModifiers) {
    startHook();
    handler.swallow = [](const platform::KeyEvent&) { return true; };
    const ModifierFlags shortcuts[] = {Mod::control, Mod::super, Mod::shift | Mod::alt};
    ASSERT_TRUE(runJob([&](X11SyntheticKeyboard& k) {
        k.postText("ok");
        k.postKey(KEY_ENTER, true, 0);
        k.postKey(KEY_ENTER, false, 0);
        for (const ModifierFlags flags : shortcuts) {
            k.postKey(KEY_C, true, flags);
            k.postKey(KEY_C, false, flags);
        }
    }));
    ASSERT_TRUE(
        waitFor([&] { return window.returns() == 1 && handler.of(Seen::down, true).size() == 6; }));
    EXPECT_EQ(window.text().substr(0, 3), "ok\n");
    EXPECT_TRUE(handler.of(Seen::down, false).empty());
    const auto own = handler.of(Seen::down, true);
    ASSERT_EQ(own.size(), 6u);
    for (std::size_t i = 0; i < std::size(shortcuts); ++i) {
        EXPECT_EQ(own[3 + i].key, KEY_C);
        EXPECT_EQ(own[3 + i].flags, shortcuts[i]);
    }
}

TEST_F(X11InputTest, AWordEndedByReturnIsRetypedBeforeOneReturn) {
    startHook();
    std::thread job;
    std::atomic<bool> done{false};
    // What the engine does on a Return after a wrong-layout word: switch the layout, drop
    // the Return, and let the typing queue erase the word and type it with a Return.
    handler.swallow = [&](const platform::KeyEvent& e) {
        if (e.keyCode != KEY_ENTER) {
            return false;
        }
        sources.select("xkb:ru");
        job = std::thread([&] {
            if (keyboard.beginJob()) {
                for (int i = 0; i < 6; ++i) {
                    keyboard.postKey(KEY_BACKSPACE, true, 0);
                    keyboard.postKey(KEY_BACKSPACE, false, 0);
                }
                keyboard.postText("привет");
                keyboard.postKey(KEY_ENTER, true, 0);
                keyboard.postKey(KEY_ENTER, false, 0);
                keyboard.endJob();
            }
            done = true;
            loop.post([] {});
        });
        return true;
    };
    for (const unsigned k : {Kc::g, Kc::h, Kc::b, Kc::d, Kc::t, Kc::n, Kc::ret}) {
        typist.tap(k);
    }
    ASSERT_TRUE(waitFor([&] { return done && window.returns() == 1; })) << window.text();
    job.join();
    EXPECT_EQ(window.text(), "привет\n");
    EXPECT_EQ(sources.current()->id, "xkb:ru");
}

TEST_F(X11InputTest, UserKeysDuringOurTypingAreKeptAndToldApart) {
    startHook();
    std::atomic<bool> go{false};
    std::thread user([&] {
        X11Typist other(xvfb.display());
        while (!go) {
            std::this_thread::yield();
        }
        for (const unsigned k : {Kc::r, Kc::a, Kc::r, Kc::a, Kc::r}) {
            other.tap(k);
            std::this_thread::sleep_for(std::chrono::milliseconds(3));
        }
    });
    ASSERT_TRUE(runJob([&](X11SyntheticKeyboard& k) {
        go = true;
        for (int i = 0; i < 10; ++i) {
            k.postKey(KEY_SPACE, true, 0);
            clock.sleepFor(0.0009);
            k.postKey(KEY_SPACE, false, 0);
            clock.sleepFor(0.0018);
        }
        k.postText("bdbdbd");
    }));
    user.join();
    waitFor([&] { return window.text().size() >= 21; }, 2);
    std::string sorted = window.text();
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, "          aabbbdddrrr") << window.text();
    EXPECT_EQ(handler.typed(false), "rarar");
}

TEST_F(X11InputTest, ThirdLevelAndKeylessCharactersAreTypedToo) {
    startHook();
    // ₽ is ru's AltGr+8; € is on no key of us or ru and borrows a spare one.
    ASSERT_TRUE(runJob([](X11SyntheticKeyboard& k) { k.postText("a₽€b"); }));
    ASSERT_TRUE(waitFor([&] { return window.text() == "a₽€b"; })) << window.text();
    EXPECT_TRUE(handler.of(Seen::down, false).empty());
}

TEST_F(X11InputTest, KeysTheUserStillHoldsChangeNothingWeTypeAndDoNotStick) {
    startHook();
    // A letter held down (rollover) would swallow our press of the same key; a held
    // Shift would capitalise our text. Neither waits for the user's release.
    typist.key(Kc::n, true);
    typist.key(Kc::shift, true);
    ASSERT_TRUE(waitFor([&] { return window.text() == "n"; })) << window.text();
    ASSERT_TRUE(runJob([](X11SyntheticKeyboard& k) { k.postText("on"); }));
    ASSERT_TRUE(waitFor([&] { return window.text() == "non"; })) << window.text();
    typist.key(Kc::shift, false);
    typist.key(Kc::n, false);
    typist.tap(Kc::a); // nothing stuck: a plain "a"
    ASSERT_TRUE(waitFor([&] { return window.text() == "nona"; })) << window.text();
}

TEST_F(X11InputTest, AnotherProgramsGrabStopsTyping) {
    startHook();
    ASSERT_TRUE(typist.grabKeyboard());
    // A grab counts once it has outlasted our own grabs' answers.
    std::this_thread::sleep_for(ForeignGrabDetector::ownGrabGrace + std::chrono::milliseconds(50));
    EXPECT_FALSE(runJob([](X11SyntheticKeyboard& k) { k.postText("x"); }));
    typist.ungrabKeyboard();
    std::this_thread::sleep_for(ForeignGrabDetector::reuseFor); // its last answer expires
    EXPECT_TRUE(runJob([](X11SyntheticKeyboard& k) { k.postText("x"); }));
    ASSERT_TRUE(waitFor([&] { return window.text() == "x"; }));
}

TEST_F(X11InputTest, AKeyHeldPastTheRepeatDelayIsReportedAsUnseenTyping) {
    startHook();
    typist.setRepeatDelay(150);
    ASSERT_TRUE(waitFor([&] { return session.repeatDelay() == 0.15; }));
    typist.key(Kc::a, true);
    // Reported while the key is still held, before any key that follows it.
    ASSERT_TRUE(waitFor([&] { return handler.of(Seen::unseenTyping, false).size() == 1; }));
    typist.key(Kc::a, false);
    ASSERT_TRUE(waitFor([&] { return !handler.of(Seen::up, false).empty(); }));
    EXPECT_EQ(handler.of(Seen::unseenTyping, false).size(), 1u);
    // A short tap does not.
    typist.setRepeatDelay(1000);
    ASSERT_TRUE(waitFor([&] { return session.repeatDelay() == 1.0; }));
    handler.seen.clear();
    typist.tap(Kc::a);
    ASSERT_TRUE(waitFor([&] { return !handler.of(Seen::up, false).empty(); }));
    EXPECT_TRUE(handler.of(Seen::unseenTyping, false).empty());
}

TEST_F(X11InputTest, HotkeyIsClaimedUnlessAnotherProgramHasIt) {
    startHook();
    typist.grabKey(Kc::l, controlMask | shiftMask);
    EXPECT_FALSE(hook.setHotkey(platform::Hotkey{KEY_L, Mod::control | Mod::shift}));
    ASSERT_TRUE(hook.setHotkey(platform::Hotkey{KEY_R, Mod::alt}));
    handler.swallow = [](const platform::KeyEvent& e) { return e.keyCode == KEY_R; };
    typist.key(Kc::alt, true);
    typist.tap(Kc::r);
    typist.key(Kc::alt, false);
    typist.tap(Kc::a);
    ASSERT_TRUE(waitFor([&] { return window.text() == "a" && sawUp(KEY_A); })) << window.text();
    const auto downs = handler.of(Seen::down, false);
    ASSERT_EQ(downs.size(), 2u);
    EXPECT_EQ(downs[0].key, KEY_R);
    EXPECT_EQ(downs[0].flags, Mod::alt);
    EXPECT_TRUE(hook.setHotkey(std::nullopt));
}

TEST_F(X11InputTest, EscapeCanBeDroppedOnlyWhileConsumable) {
    startHook();
    handler.swallow = [](const platform::KeyEvent& e) { return e.keyCode == KEY_ESC; };
    for (const bool consumable : {true, false, true}) {
        hook.setEscapeConsumable(consumable);
        // The hook does not wait for the grab (it is asked on the key path); a user's Esc
        // comes much later than the server takes.
        testing::syncWithServer(session.display());
        window.clear();
        handler.seen.clear();
        typist.tap(Kc::esc);
        typist.tap(Kc::space);
        ASSERT_TRUE(waitFor([&] { return window.text() == " " && sawUp(KEY_SPACE); }));
        const auto downs = handler.of(Seen::down, false);
        ASSERT_EQ(downs.size(), 2u);
        EXPECT_EQ(downs[0].key, KEY_ESC);
        // Without the grab the handler's wish to drop it cannot be met.
        EXPECT_EQ(window.escapes(), consumable ? 0 : 1);
    }
}

// Esc is grabbed again for each possible undo, without waiting for the server. A
// combination another client holds is refused once, said once, and not asked for again;
// the others still work.
TEST_F(X11InputTest, EscapeTakenWithCapsLockElsewhereIsRefusedOnceAndNotAskedAgain) {
    fakes::ScopedRecordingLog log;
    constexpr unsigned lockMask = 1 << 1;
    typist.grabKey(Kc::esc, lockMask);
    startHook();
    handler.swallow = [](const platform::KeyEvent& e) { return e.keyCode == KEY_ESC; };
    for (int undo = 0; undo < 5; ++undo) {
        hook.setEscapeConsumable(true);
        testing::syncWithServer(session.display());
        hook.setEscapeConsumable(false);
    }
    hook.setEscapeConsumable(true);
    testing::syncWithServer(session.display());
    window.clear();
    typist.tap(Kc::esc);
    typist.tap(Kc::space);
    ASSERT_TRUE(waitFor([&] { return window.text() == " " && sawUp(KEY_SPACE); }));
    EXPECT_EQ(window.escapes(), 0);
    int refusals = 0;
    for (const auto& line : log.messages()) {
        EXPECT_EQ(line.find("X error"), std::string::npos) << line;
        refusals += line.find("занята другой программой") != std::string::npos ? 1 : 0;
    }
    EXPECT_EQ(refusals, 1);
}

TEST(X11ServerLossTest, TheHookSurvivesALostServerAndReconnects) {
    testing::RestartableXServer server;
    ASSERT_TRUE(server.start());
    PollLoop loop;
    platform::SteadyClock clock;
    SyntheticLedger ledger{clock};
    X11Session session{loop, server.display()};
    X11InputSources sources{session};
    RecordingHandler handler;
    X11InputHook hook{session, ledger};
    ASSERT_TRUE(hook.start(handler));

    server.stop();
    ASSERT_TRUE(loop.runUntil([&] { return !hook.isEnabled(); }));
    hook.enable(); // nobody to talk to: stays off
    EXPECT_FALSE(hook.isEnabled());
    EXPECT_TRUE(sources.enabledKeyboardSources().empty());

    ASSERT_TRUE(server.start());
    // What the engine's watchdog does.
    const auto watchdog = loop.postRepeating(0.05, [&] { hook.enable(); });
    ASSERT_TRUE(loop.runUntil([&] { return hook.isEnabled(); }));
    watchdog->cancel();
    EXPECT_EQ(sources.enabledKeyboardSources().size(), 1u);
    X11Typist typist(server.display());
    typist.tap(Kc::a);
    ASSERT_TRUE(loop.runUntil([&] { return handler.typed(false) == "a"; }));
}

// The hold on a keyboard that is not XTEST: Xnest's, whose keys come from XTest presses
// on the outer server, as a physical keyboard's do.
// The ledger's records and reads never age here: on a loaded machine a read that took a while
// would be dropped as stale, and these tests check what is read.
class StillClock : public platform::Clock {
  public:
    double now() const override { return 1000.0; }
    void sleepFor(double) override {}
};

class X11NestedHoldTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(xvfb.ok()) << xvfb.error();
        ASSERT_TRUE(typist.ok());
        ASSERT_TRUE(window.ok());
        ASSERT_TRUE(window.show());
        windowWatch = loop.watchReadable(window.fd(), [this] { window.pump(); }, {});
        ASSERT_TRUE(hook.start(handler));
    }

    bool waitFor(const std::function<bool()>& done) { return loop.runUntil(done, 5); }
    // Lets the hook and the window take in what came.
    void idle(double seconds) {
        loop.runUntil([] { return false; }, seconds);
    }

    testing::XvfbSession xvfb{{.keys = testing::KeyPath::nested}};
    PollLoop loop;
    StillClock clock;
    SyntheticLedger ledger{clock};
    X11Session session{loop, xvfb.display()};
    X11InputSources sources{session};
    RecordingHandler handler;
    X11InputHook hook{session, ledger};
    X11Typist typist{xvfb.keyboardDisplay()};
    X11TestWindow window{xvfb.display()};
    std::unique_ptr<platform::FdWatch> windowWatch;
};

TEST_F(X11NestedHoldTest, AKeyboardThatComesDuringAHoldIsHeldToo) {
    // The keyboard is switched off, so only the pointer is held when the hold begins; it
    // comes back (as a keyboard plugged in does: a hierarchy change) while holding.
    ASSERT_TRUE(testing::setDeviceEnabled(xvfb.display(), "Xnest keyboard", false));
    idle(0.2);
    ASSERT_TRUE(hook.holdKeys());
    ASSERT_TRUE(testing::setDeviceEnabled(xvfb.display(), "Xnest keyboard", true));
    idle(0.2);
    typist.tap(Kc::a);
    typist.tap(Kc::b);
    idle(0.3);
    EXPECT_EQ(window.text(), ""); // held
    hook.releaseHeldKeys();
    // Control: the keys do reach the window, after the hold.
    EXPECT_TRUE(waitFor([&] { return window.text() == "ab"; })) << window.text();
}

TEST_F(X11NestedHoldTest, PhysicalDevicesAreGrabbedInOneGoAndOnlyTheGrantedCount) {
    struct CloseDisplay {
        void operator()(Display* d) const { XCloseDisplay(d); }
    };
    auto open = [&] {
        std::unique_ptr<Display, CloseDisplay> dpy(XOpenDisplay(xvfb.display().c_str()));
        int opcode = 0, event = 0, error = 0, major = 2, minor = 2;
        if (dpy && (!XQueryExtension(dpy.get(), "XInputExtension", &opcode, &event, &error) ||
                    XIQueryVersion(dpy.get(), &major, &minor) != Success)) {
            dpy.reset();
        }
        return dpy;
    };
    auto first = open();
    auto second = open();
    ASSERT_TRUE(first && second);
    X11InputDevices devices;
    devices.refresh(first.get());
    ASSERT_EQ(devices.physical().size(), 2u); // Xnest's keyboard and pointer, no XTEST device
    EXPECT_EQ(std::count_if(devices.physical().begin(), devices.physical().end(),
                            [](const InputDevice& d) { return d.keyboard; }),
              1);

    const auto root = DefaultRootWindow(first.get());
    EXPECT_EQ(grabDevicesAtOnce(first.get(), root, devices.physical()).size(), 2u);
    // Taken: none granted to the next one.
    EXPECT_TRUE(grabDevicesAtOnce(second.get(), root, devices.physical()).empty());
    typist.tap(Kc::a);
    idle(0.3);
    EXPECT_EQ(window.text(), ""); // the grab has the key
    first.reset();                // its grabs end with the connection
    typist.tap(Kc::b);
    EXPECT_TRUE(waitFor([&] { return window.text() == "b"; })) << window.text();
}

TEST_F(X11NestedHoldTest, AFreshHoldReadsTheKeyboardForTheJobOnceItsGrabHasTakenEffect) {
    // Shift is held and Space pressed (the key that ended a word); a click comes before
    // the hook has handled them: it is still in the queue when the hold begins.
    typist.key(Kc::shift, true);
    typist.key(Kc::space, true);
    typist.click();
    std::this_thread::sleep_for(std::chrono::milliseconds(200)); // the loop does not run
    ASSERT_TRUE(hook.holdKeys());
    const auto hold = ledger.takeHoldSnapshot();
    const auto& state = hold.serverState;
    ASSERT_TRUE(state);
    EXPECT_TRUE(state->keyDown(Kc::shift));
    EXPECT_TRUE(state->keyDown(Kc::space));
    EXPECT_FALSE(state->keyDown(Kc::a));
    EXPECT_FALSE(state->mappingSummary.empty());
    EXPECT_TRUE(hold.clickWaiting);

    // Keys down now are held: the next job of this hold reads the server itself.
    typist.key(Kc::space, false);
    idle(0.2);
    ASSERT_TRUE(hook.holdKeys());
    const auto next = ledger.takeHoldSnapshot();
    EXPECT_FALSE(next.serverState);
    EXPECT_FALSE(next.clickWaiting);
    typist.key(Kc::shift, false);
    hook.releaseHeldKeys();
}

TEST_F(X11NestedHoldTest, AClickTheGrabTookAsItEndedIsMadeOnce) {
    ASSERT_TRUE(hook.holdKeys());
    hook.releaseHeldKeys(); // nothing held: the grab ends after a quiet moment
    idle(0.02);
    // The click comes as that moment runs out: the grab takes it, and the hook reads it
    // only once it has let go (its timer runs before the socket is read).
    typist.click();
    std::this_thread::sleep_for(std::chrono::milliseconds(300)); // the loop does not run
    idle(0.3);
    EXPECT_EQ(handler.of(Seen::mouse, false).size(), 1u);
}

TEST_F(X11NestedHoldTest, WithinAHoldTheKeyboardIsReadBehindTheKeysHandedOn) {
    // Shift is down when a replacement begins; once it is done Shift is pressed again through
    // XTest, so the grab lasts however slow the machine, and the user's keys are handed on.
    typist.key(Kc::shift, true);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    ASSERT_TRUE(hook.holdKeys());
    ledger.takeHoldSnapshot();
    idle(0.1);
    hook.releaseHeldKeys();
    // A replacement that "a" starts, as the engine begins one: while it answers the key.
    std::optional<ServerKeyboardState> state;
    handler.swallow = [&](const platform::KeyEvent&) {
        EXPECT_TRUE(hook.holdKeys());
        state = ledger.takeHoldSnapshot().serverState;
        return false;
    };
    typist.key(Kc::a, true);
    ASSERT_TRUE(waitFor([&] { return !handler.of(Seen::down, false).empty(); }));
    // The job gets the keyboard as it is behind "a".
    ASSERT_TRUE(state);
    EXPECT_TRUE(state->keyDown(Kc::shift));
    EXPECT_TRUE(state->keyDown(Kc::a));
    EXPECT_FALSE(state->keyDown(Kc::b));
    EXPECT_FALSE(state->mappingSummary.empty());
    typist.key(Kc::a, false);
    typist.key(Kc::shift, false);
    hook.releaseHeldKeys();
    idle(0.1);
}

} // namespace
} // namespace qz::platform::x11
