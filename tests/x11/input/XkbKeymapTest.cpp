// Keymaps compiled from layout names (no display): key translation and layout
// descriptions.

#include "fakes/FakeInputSources.h"
#include "layouts/DynamicKeymap.h"
#include "platform/x11/XkbKeyTranslator.h"
#include "platform/x11/XkbLayoutDescriptions.h"
#include "platform/x11/XkbRulesNames.h"

#include <cstdlib>
#include <gtest/gtest.h>

namespace qz::platform::x11 {
namespace {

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
        {KEY_Q, false, "q", "й"},          {KEY_Q, true, "Q", "Й"},
        {KEY_GRAVE, false, "`", "ё"},      {KEY_GRAVE, true, "~", "Ё"},
        {KEY_SLASH, false, "/", "."},      {KEY_SLASH, true, "?", ","},
        {KEY_LEFTBRACE, false, "[", "х"},  {KEY_RIGHTBRACE, false, "]", "ъ"},
        {KEY_APOSTROPHE, false, "'", "э"}, {KEY_SEMICOLON, false, ";", "ж"},
        {KEY_COMMA, false, ",", "б"},      {KEY_DOT, false, ".", "ю"},
        {KEY_2, true, "@", "\""},          {KEY_3, true, "#", "№"},
        {KEY_A, false, "a", "ф"},          {KEY_SPACE, false, " ", " "},
        {KEY_102ND, false, "<", "/"},      {KEY_BACKSLASH, true, "|", "/"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(text("xkb:us", c.key, c.shift), c.us) << c.key << " shift " << c.shift;
        EXPECT_EQ(text("xkb:ru", c.key, c.shift), c.ru) << c.key << " shift " << c.shift;
    }
}

TEST_F(UsRuTranslatorTest, UnknownLayoutsAndKeysGiveNoText) {
    ASSERT_NE(built.translator, nullptr);
    EXPECT_EQ(text("xkb:de", KEY_A, false), "");
    EXPECT_EQ(text("xkb:us", KEY_LEFTSHIFT, false), "");
    EXPECT_EQ(text("xkb:us", KEY_MAX, false), ""); // beyond any X keycode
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
    EXPECT_EQ(built.translator->translate("xkb:ru(phonetic)", KEY_Q, false, 0).text, "я");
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
    const Case cases[] = {{KEY_EQUAL, false, KEY_E, "é"},
                          {KEY_EQUAL, true, KEY_A, "à"},
                          {KEY_GRAVE, false, KEY_A, "â"},
                          {KEY_EQUAL, false, KEY_EQUAL, "\u00B4"}};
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

TEST(XkbKeyTranslatorTest, IsoKeyOrModelDecideWhetherTheKeyboardHasKey102nd) {
    const auto iso = XkbKeyTranslator::fromNames("us,ru", "pc105");
    ASSERT_NE(iso.translator, nullptr);
    EXPECT_TRUE(iso.translator->hasKey102nd());
    const auto ansiModel = XkbKeyTranslator::fromNames("us,ru", "pc104");
    ASSERT_NE(ansiModel.translator, nullptr);
    EXPECT_FALSE(ansiModel.translator->hasKey102nd());

    const auto context = newXkbContext();
    auto withoutIso = usWithoutIsoKey(context.get());
    ASSERT_NE(withoutIso, nullptr);
    XkbKeyTranslator translator;
    translator.setKeymap(withoutIso, {"xkb:us"}, "pc105");
    EXPECT_FALSE(translator.hasKey102nd());
    EXPECT_EQ(translator.translate("xkb:us", KEY_A, true, 0).text, "A");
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

// XWayland's keymap comes from the compositor with its groups' descriptions only.
TEST(LayoutNamesTest, ReadBackFromTheGroupsDescriptions) {
    const auto registry = parseLayoutRegistry(R"(
        <modelList><model><configItem><name>pc105</name>
          <description>Generic 105-key PC</description></configItem></model></modelList>
        <layoutList>
          <layout><configItem><name>us</name><shortDescription>en</shortDescription>
              <description>English (US)</description></configItem>
            <variantList><variant><configItem><name>intl</name>
              <description>English (US, intl., with dead keys)</description></configItem></variant>
            </variantList></layout>
          <layout><configItem><name>ru</name><description>Russian</description></configItem>
            <variantList><variant><configItem><name>phonetic</name>
              <description>Russian (phonetic)</description></configItem></variant>
            <variant><configItem><name>sun_type6</name>
              <description>Russian (Sun Type 6/7)</description></configItem></variant>
            </variantList></layout>
        </layoutList>
        <optionList><group><configItem><name>grp</name><description>Switching to another layout</description>
        </configItem><option><configItem><name>grp:alt_shift_toggle</name>
        <description>Alt+Shift</description></configItem></option></group></optionList>)");
    EXPECT_EQ(registry.size(), 5u); // no model, no option
    EXPECT_EQ(registry.at("Russian (phonetic)").layout, "ru");
    EXPECT_EQ(registry.at("Russian (phonetic)").variant, "phonetic");
    EXPECT_EQ(registry.at("Russian").variant, "");

    const auto context = newXkbContext();
    struct Case {
        std::vector<LayoutName> compiled;
        std::vector<std::string> expected; // layout(variant) per group; empty: not all known
    } cases[] = {
        {{{"us", ""}, {"ru", ""}}, {"us()", "ru()"}},
        {{{"us", "intl"}, {"ru", "phonetic"}}, {"us(intl)", "ru(phonetic)"}},
        {{{"us", ""}, {"de", ""}}, {}},
    };
    for (const auto& c : cases) {
        const auto keymap = compileKeymap(context.get(), "evdev", "pc105", c.compiled, "");
        ASSERT_NE(keymap, nullptr);
        std::vector<std::string> got;
        for (const auto& name : layoutNamesByDescription(keymap.get(), registry)) {
            got.push_back(name.layout + "(" + name.variant + ")");
        }
        EXPECT_EQ(got, c.expected);
    }
    // The registry installed with xkeyboard-config, as XWayland sessions use it.
    const auto usRu = compileKeymap(context.get(), "evdev", "pc105", {{"us", ""}, {"ru", ""}}, "");
    const auto installed = layoutNamesByDescription(usRu.get());
    ASSERT_EQ(installed.size(), 2u) << defaultLayoutRegistry();
    EXPECT_EQ(installed[1].layout, "ru");
}

} // namespace
} // namespace qz::platform::x11
