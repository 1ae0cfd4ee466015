#include "platform/wayland/WaylandKeyTranslator.h"

#include "fakes/VirtualTime.h"
#include "wayland/layouts/GrabKeymaps.h"

#include <gtest/gtest.h>

namespace qz::platform::wayland {
namespace {

using testing::grabKeymap;
using testing::sendKeymap;

TEST(WaylandKeyTranslatorTest, TranslatesWithTheGrabsKeymap) {
    fakes::VirtualTime time;
    KeyboardFacts facts(time.mainQueue);
    WaylandKeyTranslator translator(facts);
    // Nothing known before the grab's first keymap.
    EXPECT_EQ(translator.translate("xkb:us", KEY_Q, false, 0).text, "");
    EXPECT_TRUE(translator.hasKey102nd());

    sendKeymap(facts, grabKeymap("us,ru"));
    struct Case {
        const char* source;
        KeyCode key;
        bool shift;
        const char* text;
    };
    for (const auto& c :
         {Case{"xkb:us", KEY_Q, false, "q"}, Case{"xkb:ru", KEY_Q, false, "й"},
          Case{"xkb:ru", KEY_Q, true, "Й"}, Case{"xkb:ru", KEY_SEMICOLON, false, "ж"},
          Case{"xkb:ru", KEY_SLASH, true, ","}, Case{"xkb:de", KEY_Y, false, ""}}) {
        EXPECT_EQ(translator.translate(c.source, c.key, c.shift, 0).text, c.text)
            << c.source << " " << c.key;
    }
    EXPECT_TRUE(translator.hasKey102nd());

    // A new keymap from the grab replaces the old one.
    sendKeymap(facts, grabKeymap("us,de"));
    EXPECT_EQ(translator.translate("xkb:de", KEY_Y, false, 0).text, "z");
    EXPECT_EQ(translator.translate("xkb:ru", KEY_Q, false, 0).text, "");
    // Dead keys keep working as on X11.
    const auto dead = translator.translate("xkb:de", KEY_GRAVE, false, 0);
    EXPECT_EQ(dead.text, "");
    EXPECT_NE(dead.deadKeyState, 0u);
    EXPECT_EQ(translator.translate("xkb:de", KEY_E, false, dead.deadKeyState).text, "ê");
}

} // namespace
} // namespace qz::platform::wayland
