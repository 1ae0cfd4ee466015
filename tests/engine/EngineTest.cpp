// Engine behaviour that is not about typed text: idle time, the demo
// indicator, status callbacks, dead keys and the published record.

#include "engine/FakeDesktop.h"

#include <gtest/gtest.h>

namespace qz::testing {
namespace {

TEST(Engine, IdleTimeIsLargeBeforeAnyKeyAndCountsFromTheLastOne) {
    FakeDesktop d;
    d.start();
    EXPECT_EQ(d.engine().secondsSinceLastKeystroke(), 9999);
    d.type("a");
    d.wait(1.0);
    EXPECT_DOUBLE_EQ(d.engine().secondsSinceLastKeystroke(), 1.0 + FakeDesktop::keyInterval);
}

TEST(Engine, DemoIndicatorShowsEvenWithTheIndicatorSettingOff) {
    FakeDesktop d;
    d.start();
    d.settings().set(&settings::PersistedConfig::showSwitchHUD, false);
    int flashes = 0;
    const auto counting = d.engine().onFlashStatusIcon.subscribe([&] { ++flashes; });
    d.engine().triggerDemoHUD();
    ASSERT_EQ(d.hud.shown.size(), 1u);
    EXPECT_TRUE(d.hud.shown[0].toCyrillic);
    EXPECT_EQ(d.hud.shown[0].fromWord, "ghbdtn");
    EXPECT_EQ(d.hud.shown[0].toWord, "привет");
    EXPECT_EQ(flashes, 1);
    EXPECT_TRUE(d.keyboard.events.empty()); // nothing is typed
}

TEST(Engine, StatusChangesAreAnnounced) {
    FakeDesktop d;
    int statusChanges = 0;
    d.start();
    const auto counting = d.engine().onStatusChange.subscribe([&] { ++statusChanges; });
    EXPECT_TRUE(d.engine().isTapActive());
    d.engine().setPaused(true);
    EXPECT_TRUE(d.engine().isPaused());
    d.engine().stop();
    EXPECT_FALSE(d.engine().isTapActive());
    EXPECT_FALSE(d.hook.installed());
    EXPECT_EQ(statusChanges, 2);
}

TEST(Engine, KeyWithoutTextOrWithControlCharactersIsNotBuffered) {
    FakeDesktop d;
    d.start();
    d.type("ab");
    d.hook.keyDown({KEY_A, 0, "", false});        // the first press of a dead key
    d.hook.keyDown({KEY_C, 0, "\x7f", false});    // a control character
    d.hook.keyDown({KEY_C, 0, "\u200bx", false}); // a format character
    EXPECT_EQ(d.engine().buffer().currentWord(), "ab");
}

// Keys that reached the application before the layout switched are typed again behind
// the new word on the new layout: letters, and the signs of keys that are Russian letters
// (the apostrophe key is э, the comma key б). Other keys stay as they are.
TEST(Engine, KeysTypedAheadAreReadOnTheNewLayout) {
    const std::pair<std::vector<platform::KeyEvent>, std::string> cases[] = {
        {{{KEY_APOSTROPHE, 0, "'", false}, {KEY_N, 0, "n", false}}, "привет эт"},
        {{{KEY_LEFTBRACE, 0, "[", false}, {KEY_RIGHTBRACE, 0, "]", false}}, "привет хъ"},
        {{{KEY_COMMA, 0, ",", false}, {KEY_J, 0, "j", false}}, "привет бо"},
        // Typed once the switch had landed: the comma of the Russian layout, and a digit.
        {{{KEY_SLASH, platform::Modifier::shift, ",", false}, {KEY_1, 0, "1", false}}, "привет ,1"},
    };
    for (const auto& [ahead, want] : cases) {
        FakeDesktop d;
        d.hook.canHold = false;
        d.start();
        d.type("ghbdtn");
        d.time.holdSynth = true;
        d.press(KEY_SPACE, 0);
        for (const auto& event : ahead) {
            d.field.type(event.chars); // it got through before the hold and the switch
            d.hook.keyDown(event);
        }
        d.time.holdSynth = false;
        d.time.settle();
        EXPECT_EQ(d.field.text(), want);
    }
}

TEST(Engine, ConversionIsPublishedAndCountedAfterTheKeyIsHandled) {
    FakeDesktop d;
    d.start();
    d.type("ghbdtn");
    EXPECT_FALSE(d.hook.keyDown({KEY_SPACE, 0, " ", false}));
    // Handled, but not yet published: that happens on the main queue afterwards.
    EXPECT_FALSE(d.engine().lastConversion().has_value());
    ASSERT_TRUE(d.engine().lastAutoRecord().has_value());
    EXPECT_EQ(d.engine().lastAutoRecord()->tail, " ");
    d.time.settle();
    ASSERT_TRUE(d.engine().lastConversion().has_value());
    EXPECT_EQ(d.engine().lastConversion()->original, "ghbdtn");
    EXPECT_EQ(d.engine().lastConversion()->converted, "привет");
    EXPECT_TRUE(d.engine().lastConversion()->toCyrillic);
    EXPECT_EQ(d.settings().totalConversions(), 1);
    EXPECT_EQ(d.settings().sessionConversions(), 1);
}

TEST(Engine, EscIsClaimedOnlyWhileAnUndoIsPossible) {
    FakeDesktop d;
    d.start();
    EXPECT_FALSE(d.hook.escapeConsumable);
    d.type("ghbdtn");
    d.press(KEY_SPACE);
    EXPECT_TRUE(d.hook.escapeConsumable);
    d.wait(3.5);
    EXPECT_FALSE(d.hook.escapeConsumable);
}

TEST(Engine, HotkeyTakenByAnotherProgramIsReported) {
    FakeDesktop d;
    d.hook.hotkeyAvailable = false;
    d.start();
    const auto messages = d.log.messages();
    EXPECT_NE(std::find(messages.begin(), messages.end(),
                        "tap: сочетание Alt+Space занято другой программой"),
              messages.end());
}

} // namespace
} // namespace qz::testing
