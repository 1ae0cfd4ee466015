// Keymaps compiled from layout names (no display): key translation, layout
// descriptions and the key-code table.

#include "fakes/FakeInputSources.h"
#include "layouts/DynamicKeymap.h"
#include "platform/x11/KeyCodeMap.h"
#include "platform/x11/XkbKeyTranslator.h"
#include "platform/x11/XkbRulesNames.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <set>

namespace qz::platform::x11 {
namespace {

namespace Mac = platform::Key;
namespace Mod = platform::Modifier;

// X modifier state bits.
constexpr unsigned shiftMask = 1 << 0;
constexpr unsigned lockMask = 1 << 1;
constexpr unsigned controlMask = 1 << 2;
constexpr unsigned mod1Mask = 1 << 3;
constexpr unsigned mod2Mask = 1 << 4;
constexpr unsigned mod4Mask = 1 << 6;
constexpr unsigned mod5Mask = 1 << 7;

class UsRuTranslatorTest : public ::testing::Test {
  protected:
    XkbKeyTranslator::Built built = XkbKeyTranslator::fromNames("us,ru");
    std::string text(const char* id, KeyCode key, bool shift) {
        return built.translator->translate(id, key, shift, 0).text;
    }
};

TEST_F(UsRuTranslatorTest, RussianKeysMatchTheUsPositions) {
    ASSERT_NE(built.translator, nullptr);
    struct Case {
        KeyCode key;
        bool shift;
        const char* us;
        const char* ru;
    };
    const Case cases[] = {
        {12, false, "q", "й"}, {12, true, "Q", "Й"},  {50, false, "`", "ё"}, {50, true, "~", "Ё"},
        {44, false, "/", "."}, {44, true, "?", ","},  {33, false, "[", "х"}, {30, false, "]", "ъ"},
        {39, false, "'", "э"}, {41, false, ";", "ж"}, {43, false, ",", "б"}, {47, false, ".", "ю"},
        {19, true, "@", "\""}, {20, true, "#", "№"},  {0, false, "a", "ф"},  {49, false, " ", " "},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(text("xkb:us", c.key, c.shift), c.us) << c.key << " shift " << c.shift;
        EXPECT_EQ(text("xkb:ru", c.key, c.shift), c.ru) << c.key << " shift " << c.shift;
    }
}

TEST_F(UsRuTranslatorTest, UnknownLayoutsAndKeysGiveNoText) {
    ASSERT_NE(built.translator, nullptr);
    EXPECT_EQ(text("xkb:de", 0, false), "");
    EXPECT_EQ(text("xkb:us", 52, false), ""); // no macOS key 52
    EXPECT_EQ(built.translator->keyboardType(), 0u);
}

TEST_F(UsRuTranslatorTest, DescribesEachLayout) {
    ASSERT_EQ(built.sources.size(), 2u);
    const auto& us = built.sources[0];
    const auto& ru = built.sources[1];
    EXPECT_EQ(us.id, "xkb:us");
    EXPECT_EQ(us.localizedName, "English (US)");
    EXPECT_EQ(us.languages, std::vector<std::string>{"en"});
    EXPECT_TRUE(us.asciiCapable);
    EXPECT_EQ(ru.id, "xkb:ru");
    EXPECT_EQ(ru.localizedName, "Russian");
    EXPECT_EQ(ru.languages, std::vector<std::string>{"ru"});
    EXPECT_FALSE(ru.asciiCapable);
}

TEST_F(UsRuTranslatorTest, FeedsTheLiveConversionTables) {
    ASSERT_NE(built.translator, nullptr);
    fakes::FakeInputSources sources(built.sources, "xkb:us");
    layouts::DynamicKeymap keymap(sources, *built.translator);
    keymap.rebuild("", "");
    ASSERT_TRUE(keymap.isReady());
    const std::pair<const char*, const char*> toRu[] = {{"?", ","},  {"q", "й"}, {"~", "Ё"},
                                                        {"@", "\""}, {"#", "№"}, {"'", "э"},
                                                        {"<", "Б"},  {">", "Ю"}};
    for (const auto& [from, to] : toRu) {
        ASSERT_TRUE(keymap.enToRu().contains(from)) << from;
        EXPECT_EQ(keymap.enToRu().at(from), to) << from;
    }
    EXPECT_EQ(keymap.ruToEn().at("ю"), ".");
    // The default model has the ISO key, which also types < and >; the main block wins.
    EXPECT_EQ(keymap.ruToEn().at("Б"), "<");
}

TEST(XkbKeyTranslatorTest, VariantsAndOtherLanguagesAreDescribed) {
    const auto built = XkbKeyTranslator::fromNames("de, ru(phonetic),ua,gr");
    ASSERT_NE(built.translator, nullptr);
    ASSERT_EQ(built.sources.size(), 4u);
    EXPECT_EQ(built.sources[1].id, "xkb:ru(phonetic)");
    EXPECT_EQ(built.sources[1].localizedName, "Russian (phonetic)");
    EXPECT_EQ(built.sources[2].languages, std::vector<std::string>{"uk"});
    EXPECT_EQ(built.sources[3].languages, std::vector<std::string>{"el"});
    EXPECT_EQ(built.sources[0].languages, std::vector<std::string>{"de"});
    EXPECT_TRUE(built.sources[0].asciiCapable);
    EXPECT_FALSE(built.sources[3].asciiCapable);
    // The phonetic variant puts я on Q.
    EXPECT_EQ(built.translator->translate("xkb:ru(phonetic)", 12, false, 0).text, "я");
}

TEST(XkbKeyTranslatorTest, UnknownNamesBuildNothing) {
    EXPECT_EQ(XkbKeyTranslator::fromNames("").translator, nullptr);
    EXPECT_EQ(XkbKeyTranslator::fromNames("us,nosuchlayout").translator, nullptr);
}

TEST(XkbKeyTranslatorTest, GermanDeadKeysCompose) {
    const auto built = XkbKeyTranslator::fromNames("de");
    ASSERT_NE(built.translator, nullptr);
    auto& t = *built.translator;
    struct Case {
        KeyCode dead;
        bool deadShift;
        KeyCode next;
        const char* composed;
    };
    // ´ and ` share the key right of ß; ^ is left of 1.
    const Case cases[] = {
        {24, false, 14, "é"}, {24, true, 0, "à"}, {50, false, 0, "â"}, {24, false, 24, "\u00B4"}};
    for (const auto& c : cases) {
        const auto first = t.translate("xkb:de", c.dead, c.deadShift, 0);
        EXPECT_EQ(first.text, "");
        ASSERT_NE(first.deadKeyState, 0u);
        EXPECT_EQ(t.translate("xkb:de", c.next, false, first.deadKeyState).text, c.composed);
    }
}

// The us layout's keymap text without its ISO key.
XkbKeymapPtr usWithoutIsoKey(xkb_context* context) {
    const xkb_rule_names names{nullptr, nullptr, "us", nullptr, nullptr};
    const auto full = adoptKeymap(xkb_keymap_new_from_names(context, &names, {}));
    char* text = xkb_keymap_get_as_string(full.get(), XKB_KEYMAP_FORMAT_TEXT_V1);
    std::string keymap = text;
    std::free(text);
    const auto key = keymap.find("key <LSGT>");
    keymap.erase(key, keymap.find("};", key) + 2 - key);
    return adoptKeymap(
        xkb_keymap_new_from_string(context, keymap.c_str(), XKB_KEYMAP_FORMAT_TEXT_V1, {}));
}

TEST(XkbKeyTranslatorTest, IsoKeyOrModelDecideThePhysicalKeyboard) {
    const auto iso = XkbKeyTranslator::fromNames("us,ru", "pc105");
    ASSERT_NE(iso.translator, nullptr);
    EXPECT_EQ(iso.translator->physicalKeyboard(0), PhysicalKeyboard::iso);
    const auto ansiModel = XkbKeyTranslator::fromNames("us,ru", "pc104");
    ASSERT_NE(ansiModel.translator, nullptr);
    EXPECT_EQ(ansiModel.translator->physicalKeyboard(0), PhysicalKeyboard::ansi);

    const auto context = newXkbContext();
    auto withoutIso = usWithoutIsoKey(context.get());
    ASSERT_NE(withoutIso, nullptr);
    XkbKeyTranslator translator;
    translator.setKeymap(withoutIso, {"xkb:us"}, "pc105");
    EXPECT_EQ(translator.physicalKeyboard(0), PhysicalKeyboard::ansi);
    EXPECT_EQ(translator.translate("xkb:us", 0, true, 0).text, "A");
}

TEST(LayoutNamesTest, InlineAndSeparateVariants) {
    const auto inlineNames = parseLayoutNames("us,ru(phonetic)");
    const auto separate = parseLayoutNames("us,ru", ",phonetic");
    for (const auto& names : {inlineNames, separate}) {
        ASSERT_EQ(names.size(), 2u);
        EXPECT_EQ(names[0].layout, "us");
        EXPECT_EQ(names[0].variant, "");
        EXPECT_EQ(names[1].layout, "ru");
        EXPECT_EQ(names[1].variant, "phonetic");
    }
}

TEST(KeyCodeMapTest, EveryPositionMapsBothWaysOnce) {
    std::set<unsigned> xCodes;
    for (unsigned mac = 0; mac < 256; ++mac) {
        const auto x = KeyCodeMap::xKeycode(static_cast<KeyCode>(mac));
        if (!x) {
            continue;
        }
        EXPECT_TRUE(xCodes.insert(*x).second) << "X keycode " << *x << " used twice";
        EXPECT_EQ(KeyCodeMap::macKeyCode(*x), mac);
    }
    for (KeyCode mac = 0; mac <= 51; ++mac) {
        EXPECT_TRUE(KeyCodeMap::xKeycode(mac) || mac == 52) << mac;
    }
}

TEST(KeyCodeMapTest, KeysTheEngineNamesHaveTheirEvdevCodes) {
    const std::pair<KeyCode, unsigned> evdev[] = {
        {Mac::a, 30},
        {Mac::returnKey, 28},
        {Mac::tab, 15},
        {Mac::space, 57},
        {Mac::deleteBackward, 14},
        {Mac::escape, 1},
        {Mac::keypadEnter, 96},
        {Mac::left, 105},
        {Mac::right, 106},
        {Mac::down, 108},
        {Mac::up, 103},
        {Mac::home, 102},
        {Mac::end, 107},
        {Mac::pageUp, 104},
        {Mac::pageDown, 109},
        {Mac::forwardDelete, 111},
        {Mac::leftShift, 42},
        {Mac::rightShift, 54},
        {Mac::isoExtra, 86},
        {Mac::c, 46},
        {Mac::l, 38},
        {Mac::r, 19},
    };
    for (const auto& [mac, code] : evdev) {
        EXPECT_EQ(KeyCodeMap::xKeycode(mac), code + 8) << mac;
    }
    EXPECT_EQ(KeyCodeMap::macKeyCodeOrUnmapped(255), KeyCodeMap::unmappedBase + 255);
}

TEST(KeyCodeMapTest, ModifierStateBecomesFlags) {
    const std::pair<unsigned, ModifierFlags> cases[] = {
        {shiftMask, Mod::shift},
        {controlMask, Mod::control},
        {mod1Mask, Mod::alt},
        {mod4Mask, Mod::super},
        {lockMask | mod2Mask | mod5Mask, 0},
        {shiftMask | controlMask | mod1Mask | mod4Mask | lockMask,
         Mod::shift | Mod::control | Mod::alt | Mod::super},
    };
    for (const auto& [state, flags] : cases) {
        EXPECT_EQ(KeyCodeMap::flagsFromState(state), flags) << state;
    }
    EXPECT_EQ(KeyCodeMap::stateFromFlags(Mod::control | Mod::shift), controlMask | shiftMask);
}

} // namespace
} // namespace qz::platform::x11
