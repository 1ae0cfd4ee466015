#include "layouts/DynamicKeymap.h"

#include "detection/Keymap.h"
#include "fakes/FakeInputSources.h"
#include "fakes/FakeKeyTranslator.h"

#include <gtest/gtest.h>

namespace qz::layouts {
namespace {

using fakes::FakeInputSources;
using fakes::FakeKeyTranslator;
using platform::InputSource;

std::string lookup(const detection::CharMap& map, const std::string& key) {
    const auto it = map.find(key);
    return it != map.end() ? it->second : "<none>";
}

InputSource withoutKeyLayout(InputSource s) {
    s.hasKeyLayout = false;
    return s;
}

InputSource notSelectable(InputSource s) {
    s.selectCapable = false;
    return s;
}

class DynamicKeymapTest : public ::testing::Test {
  protected:
    FakeInputSources sources = FakeInputSources::usRu();
    FakeKeyTranslator translator;
    DynamicKeymap keymap{sources, translator};
};

TEST_F(DynamicKeymapTest, UsAndRussianPairEveryKey) {
    keymap.rebuild("", "");
    ASSERT_TRUE(keymap.isReady());
    struct Case {
        bool toCyrillic;
        const char* from;
        const char* to;
    };
    const Case cases[] = {
        {true, "q", "й"},
        {true, "Q", "Й"},
        {true, "'", "э"},
        {true, "\u2019", "э"},
        {true, "´", "э"},
        {true, "“", "Э"},
        {true, "/", "."},
        {true, "?", ","},
        {true, "@", "\""},
        {true, "`", "ё"},
        {true, "~", "Ё"},
        {false, "й", "q"},
        {false, "Ё", "~"},
        {false, "№", "#"},
        {false, ",", "?"},
        // KEY_2 (Shift+2) comes before KEY_APOSTROPHE: the earlier key keeps the entry.
        {false, "\"", "@"},
        // Keys typing the same in both layouts, and aliases, have no entry.
        {true, "1", "<none>"},
        {true, " ", "<none>"},
        {false, "\u2019", "<none>"},
    };
    for (const auto& c : cases) {
        const auto& table = c.toCyrillic ? keymap.enToRu() : keymap.ruToEn();
        EXPECT_EQ(lookup(table, c.from), c.to) << c.from;
    }
}

TEST_F(DynamicKeymapTest, InstallsItsTablesIntoKeymapUntilDestroyed) {
    sources.sources = {FakeInputSources::us(), FakeInputSources::ruPhonetic()};
    {
        DynamicKeymap phonetic(sources, translator);
        phonetic.rebuild("", "");
        EXPECT_EQ(detection::Keymap::liveTable(true).get(), &phonetic.enToRu());
        EXPECT_EQ(detection::Keymap::liveTable(false).get(), &phonetic.ruToEn());
        EXPECT_EQ(detection::Keymap::convert("Privet", true), "Привет");
        EXPECT_EQ(detection::Keymap::convert("яшерты", false), "qwerty");
    }
    EXPECT_EQ(detection::Keymap::liveTable(true), nullptr);
    EXPECT_EQ(detection::Keymap::convert("ghbdtn", true), "привет");
}

TEST_F(DynamicKeymapTest, TablesStayValidForReadersAcrossARebuild) {
    keymap.rebuild("", "");
    const auto held = detection::Keymap::liveTable(true);
    sources.sources = {FakeInputSources::us(), FakeInputSources::ruPhonetic()};
    keymap.rebuild("", "");
    EXPECT_EQ(lookup(*held, "q"), "й");
    EXPECT_EQ(lookup(*detection::Keymap::liveTable(true), "q"), "я");
}

TEST_F(DynamicKeymapTest, DeadKeysCountWithWhatTheirSecondPressTypes) {
    sources.sources = {FakeInputSources::de(), FakeInputSources::ru()};
    keymap.rebuild("", "");
    ASSERT_TRUE(keymap.isReady());
    EXPECT_EQ(lookup(keymap.enToRu(), "^"), "ё"); // KEY_GRAVE, dead
    EXPECT_EQ(lookup(keymap.ruToEn(), "ё"), "^");
    EXPECT_EQ(lookup(keymap.enToRu(), "z"), "н"); // QWERTZ
    EXPECT_EQ(lookup(keymap.enToRu(), "y"), "я");
    // ´ has a key of its own, so it is no alias of the apostrophe.
    EXPECT_EQ(lookup(keymap.enToRu(), "´"), "=");
    EXPECT_EQ(lookup(keymap.enToRu(), "'"), "/");
    EXPECT_EQ(lookup(keymap.enToRu(), "\u2019"), "/");
}

TEST_F(DynamicKeymapTest, NeedsOneLayoutOfEachScript) {
    struct Case {
        const char* name;
        std::vector<InputSource> sources;
        bool ready;
    };
    const Case cases[] = {
        {"only Cyrillic", {FakeInputSources::ru(), FakeInputSources::ruPhonetic()}, false},
        {"Greek is neither", {FakeInputSources::us(), FakeInputSources::gr()}, false},
        {"Greek skipped",
         {FakeInputSources::gr(), FakeInputSources::us(), FakeInputSources::ru()},
         true},
        {"none", {}, false},
        {"Russian not selectable",
         {FakeInputSources::us(), notSelectable(FakeInputSources::ru())},
         false},
        {"Russian untranslatable",
         {FakeInputSources::us(), withoutKeyLayout(FakeInputSources::ru())},
         false},
    };
    for (const auto& c : cases) {
        sources.sources = c.sources;
        DynamicKeymap fresh(sources, translator);
        fresh.rebuild("", "");
        EXPECT_EQ(fresh.isReady(), c.ready) << c.name;
    }
}

TEST_F(DynamicKeymapTest, KeepsItsTablesWhenNoPairIsLeft) {
    keymap.rebuild("", "");
    sources.sources = {FakeInputSources::ru()};
    keymap.rebuild("", "");
    EXPECT_TRUE(keymap.isReady());
    EXPECT_EQ(lookup(keymap.enToRu(), "q"), "й");
}

TEST_F(DynamicKeymapTest, ChoosesAmongSeveralLayoutsOfAScript) {
    struct Case {
        const char* name;
        std::vector<InputSource> sources;
        const char* preferLat;
        const char* preferCyr;
        const char* from; // in enToRu
        const char* to;
    };
    const InputSource us = FakeInputSources::us();
    const InputSource de = FakeInputSources::de();
    const InputSource ru = FakeInputSources::ru();
    const InputSource ph = FakeInputSources::ruPhonetic();
    // z types я with US and н with German; q types й with JCUKEN and я phonetically.
    const Case cases[] = {
        {"no Latin preference: the later one", {us, de, ru}, "", "", "z", "н"},
        {"stale Latin preference: the earlier one", {us, de, ru}, "xkb:fr", "", "z", "я"},
        {"Latin preference", {de, us, ru}, "xkb:de", "", "z", "н"},
        {"no Cyrillic preference: the later one", {us, ru, ph}, "", "", "q", "я"},
        {"stale Cyrillic preference: the earlier one", {us, ru, ph}, "", "xkb:ru(x)", "q", "й"},
        {"Cyrillic preference", {us, ph, ru}, "", "xkb:ru(phonetic)", "q", "я"},
        {"preferred but untranslatable", {us, withoutKeyLayout(ru), ph}, "", "xkb:ru", "q", "я"},
    };
    for (const auto& c : cases) {
        sources.sources = c.sources;
        keymap.rebuild(c.preferLat, c.preferCyr);
        EXPECT_EQ(lookup(keymap.enToRu(), c.from), c.to) << c.name;
    }
}

TEST_F(DynamicKeymapTest, IsoKeyCountsOnlyOnIsoKeyboards) {
    struct Case {
        bool key102nd;
        const char* bar; // ruToEn["|"]: only KEY_102ND types it on the Russian layout
    };
    const Case cases[] = {{true, ">"}, {false, "<none>"}};
    for (const auto& c : cases) {
        translator.key102nd = c.key102nd;
        keymap.rebuild("", "");
        EXPECT_EQ(lookup(keymap.ruToEn(), "|"), c.bar);
        // KEY_102ND types < > and / on ISO too, but the main block is where they are typed.
        EXPECT_EQ(lookup(keymap.enToRu(), "<"), "Б");
        EXPECT_EQ(lookup(keymap.enToRu(), ">"), "Ю");
        EXPECT_EQ(lookup(keymap.ruToEn(), "/"), "|");
    }
}

TEST_F(DynamicKeymapTest, CapitalYoFromTheYoKeyWhenOnlyTheIsoKeyTypesIt) {
    // A Russian layout whose ё key types ] with Shift; capital Ё sits on KEY_102ND.
    auto layout = FakeKeyTranslator::ru();
    layout.keys[KEY_GRAVE] = {"ё", "]"};
    layout.keys[KEY_102ND] = {">", "Ё"};
    translator.layouts["xkb:ru(alt)"] = layout;
    auto alt = FakeInputSources::ru();
    alt.id = "xkb:ru(alt)";
    sources.sources = {FakeInputSources::us(), alt};

    struct Case {
        bool key102nd;
        const char* capitalYo; // ruToEn["Ё"]
    };
    const Case cases[] = {
        {false, "~"}, // Shift on the ё key
        {true, ">"},  // KEY_102ND itself
    };
    for (const auto& c : cases) {
        translator.key102nd = c.key102nd;
        keymap.rebuild("", "");
        EXPECT_EQ(lookup(keymap.ruToEn(), "Ё"), c.capitalYo);
        EXPECT_EQ(lookup(keymap.ruToEn(), "ё"), "`");
    }
}

TEST_F(DynamicKeymapTest, BuildTablesForAnExplicitPair) {
    const auto [toRu, toEn] = keymap.buildTables("xkb:de", "xkb:ru(phonetic)");
    EXPECT_EQ(lookup(toRu, "y"), "з"); // German y sits where US z is
    EXPECT_EQ(lookup(toEn, "з"), "y");
    EXPECT_FALSE(keymap.isReady()); // building alone installs nothing
    const auto [none, alsoNone] = keymap.buildTables("xkb:us", "xkb:missing");
    EXPECT_TRUE(none.empty());
    EXPECT_TRUE(alsoNone.empty());
}

} // namespace
} // namespace qz::layouts
