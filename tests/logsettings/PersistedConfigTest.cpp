#include "settings/PersistedConfig.h"

#include "settings/AppSettings.h"
#include "settings/SecondaryHotkey.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <limits>
#include <nlohmann/json.hpp>

namespace qz::settings {
namespace {

using nlohmann::json;

PersistedConfig sampleConfig() {
    PersistedConfig config;
    config.autoSwitchEnabled = false;
    config.showSwitchHUD = false;
    config.playSound = true;
    config.showInDock = true;
    config.launchAtLogin = true;
    config.doubleShiftEnabled = false;
    config.escUndoEnabled = false;
    config.autoCheckUpdates = false;
    config.autoInstallUpdates = false;
    config.secondaryHotkey = SecondaryHotkey::ctrlShiftL;
    config.excludedBundleIDs = {"org.gnome.Terminal", "kitty"};
    config.userExceptions = {"привет", "ёж", "qz"};
    config.lastLayoutCyr = "xkb:ru";
    config.lastLayoutLat = "xkb:us";
    config.totalConversions = 9'000'000'000;
    return config;
}

json sampleJson() {
    return json::parse(encodeConfig(sampleConfig()));
}

TEST(SecondaryHotkey, RawValuesAndTitles) {
    const struct {
        SecondaryHotkey hotkey;
        const char* raw;
        const char* title;
    } cases[] = {
        {SecondaryHotkey::optionSpace, "optionSpace", "\u2325 Space"},
        {SecondaryHotkey::ctrlShiftL, "ctrlShiftL", "\u2303\u21E7 L"},
        {SecondaryHotkey::optionR, "optionR", "\u2325 R"},
        {SecondaryHotkey::disabled, "disabled", "Выключен"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(rawValue(c.hotkey), c.raw);
        EXPECT_EQ(title(c.hotkey), c.title);
        EXPECT_EQ(secondaryHotkeyFromRaw(c.raw), c.hotkey);
    }
    EXPECT_EQ(secondaryHotkeyFromRaw("OptionSpace"), std::nullopt);
    EXPECT_EQ(secondaryHotkeyFromRaw("optionspace"), std::nullopt);
    EXPECT_EQ(secondaryHotkeyFromRaw(""), std::nullopt);
}

TEST(PersistedConfig, DefaultsHoldTheSeededLists) {
    const auto config = PersistedConfig::defaults();
    EXPECT_TRUE(config.autoSwitchEnabled);
    EXPECT_TRUE(config.showSwitchHUD);
    EXPECT_FALSE(config.playSound);
    EXPECT_FALSE(config.showInDock);
    EXPECT_FALSE(config.launchAtLogin);
    EXPECT_TRUE(config.doubleShiftEnabled);
    EXPECT_TRUE(config.escUndoEnabled);
    EXPECT_TRUE(config.autoCheckUpdates);
    EXPECT_TRUE(config.autoInstallUpdates);
    EXPECT_EQ(config.secondaryHotkey, SecondaryHotkey::optionSpace);
    EXPECT_EQ(config.excludedBundleIDs, AppSettings::defaultExcludedBundleIDs());
    // Terminals, editors and password managers, under the ids the X11 backend reports.
    for (const char* id : {"XTerm", "org.gnome.Terminal", "code", "org.keepassxc.KeePassXC"}) {
        EXPECT_NE(std::find(config.excludedBundleIDs.begin(), config.excludedBundleIDs.end(), id),
                  config.excludedBundleIDs.end())
            << id;
    }
    EXPECT_EQ(config.userExceptions, (std::vector<std::string>{"вк", "тг", "vk", "tg"}));
    EXPECT_EQ(config.lastLayoutCyr, "");
    EXPECT_EQ(config.lastLayoutLat, "");
    EXPECT_EQ(config.totalConversions, 0);
}

TEST(PersistedConfig, RoundTripsEveryField) {
    const auto config = sampleConfig();
    EXPECT_EQ(decodeConfig(encodeConfig(config)), config);
    EXPECT_EQ(decodeConfig(encodeConfig(PersistedConfig::defaults())), PersistedConfig::defaults());
}

TEST(PersistedConfig, EncodesCompactJsonWithCyrillicAsUtf8) {
    const std::string text = encodeConfig(sampleConfig());
    EXPECT_NE(text.find("\"userExceptions\":[\"\xD0\xBF\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82\""),
              std::string::npos)
        << text;
    EXPECT_EQ(text.find("\\u"), std::string::npos);
    EXPECT_EQ(text.find('\n'), std::string::npos);
    EXPECT_EQ(text.find(": "), std::string::npos);
    EXPECT_EQ(text.find(", "), std::string::npos);
    EXPECT_EQ(json::parse(text).size(), 15u);
}

// Files written before the settings were listed once must read and write the same bytes.
TEST(PersistedConfig, EncodesTheBytesOfTheFifteenKeyRecord) {
    const auto c = sampleConfig();
    const json fifteen = {
        {"autoSwitchEnabled", c.autoSwitchEnabled},
        {"showSwitchHUD", c.showSwitchHUD},
        {"playSound", c.playSound},
        {"showInDock", c.showInDock},
        {"launchAtLogin", c.launchAtLogin},
        {"doubleShiftEnabled", c.doubleShiftEnabled},
        {"escUndoEnabled", c.escUndoEnabled},
        {"autoCheckUpdates", c.autoCheckUpdates},
        {"autoInstallUpdates", c.autoInstallUpdates},
        {"secondaryHotkey", "ctrlShiftL"},
        {"excludedBundleIDs", c.excludedBundleIDs},
        {"userExceptions", c.userExceptions},
        {"lastLayoutCyr", c.lastLayoutCyr},
        {"lastLayoutLat", c.lastLayoutLat},
        {"totalConversions", c.totalConversions},
    };
    EXPECT_EQ(encodeConfig(c), fifteen.dump());
}

TEST(PersistedConfig, UpdateEndpointsAreOptionalKeys) {
    const auto defaults = PersistedConfig::defaults();
    EXPECT_EQ(defaults.updateServerURL, "https://updates.qz-reraduvu.forge/");
    EXPECT_EQ(defaults.updatePublicKey, "");
    // At their defaults they are not written, and a file without them is complete.
    const auto plain = json::parse(encodeConfig(defaults));
    EXPECT_FALSE(plain.contains("updateServerURL"));
    EXPECT_FALSE(plain.contains("updatePublicKey"));
    EXPECT_EQ(decodeConfig(plain.dump()), defaults);

    auto custom = defaults;
    custom.updateServerURL = "https://mirror.example/qz/";
    custom.updatePublicKey = "MCowBQYDK2VwAyEA";
    const auto written = json::parse(encodeConfig(custom));
    EXPECT_EQ(written.at("updateServerURL"), "https://mirror.example/qz/");
    EXPECT_EQ(written.at("updatePublicKey"), "MCowBQYDK2VwAyEA");
    EXPECT_EQ(decodeConfig(written.dump()), custom);

    for (const char* key : {"updateServerURL", "updatePublicKey"}) {
        auto wrong = plain;
        wrong[key] = 7;
        EXPECT_EQ(decodeConfig(wrong.dump()), std::nullopt) << key;
    }
}

TEST(PersistedConfig, InvalidUtf8IsReplacedNotFatal) {
    auto config = sampleConfig();
    config.userExceptions.push_back("bad\xFF\xFEword");
    const std::string text = encodeConfig(config);
    const auto decoded = decodeConfig(text);
    ASSERT_TRUE(decoded.has_value()) << text;
    EXPECT_EQ(decoded->userExceptions.back(), "bad\uFFFD\uFFFDword");
}

TEST(PersistedConfig, AcceptsExtraKeysAndAnyOrder) {
    auto object = sampleJson();
    object["someFutureSetting"] = {1, 2, 3};
    // The encoder sorts keys; write the document by hand in reverse order.
    std::string text = "{";
    for (auto it = object.rbegin(); it != object.rend(); ++it) {
        text += (text.size() > 1 ? "," : "") + json(it.key()).dump() + ":" + it.value().dump();
    }
    text += "}";
    EXPECT_EQ(decodeConfig(text), sampleConfig()) << text;
}

TEST(PersistedConfig, EveryKeyIsRequired) {
    const auto complete = sampleJson();
    ASSERT_EQ(complete.size(), 15u);
    for (const auto& [key, value] : complete.items()) {
        auto object = complete;
        object.erase(key);
        EXPECT_EQ(decodeConfig(object.dump()), std::nullopt) << "without " << key;
    }
}

TEST(PersistedConfig, RejectsWrongTypesAndValues) {
    const struct {
        const char* key;
        json value;
    } cases[] = {
        {"autoSwitchEnabled", 1},
        {"showSwitchHUD", "true"},
        {"playSound", nullptr},
        {"launchAtLogin", json::array()},
        {"secondaryHotkey", "OptionSpace"},
        {"secondaryHotkey", "option_space"},
        {"secondaryHotkey", 0},
        {"excludedBundleIDs", "XTerm"},
        {"excludedBundleIDs", {"ok", 5}},
        {"userExceptions", {"вк", nullptr}},
        {"userExceptions", json::object()},
        {"lastLayoutCyr", nullptr},
        {"lastLayoutLat", 7},
        {"totalConversions", true},
        {"totalConversions", 3.0},
        {"totalConversions", "12"},
        {"totalConversions", 9223372036854775808ull},
    };
    for (const auto& c : cases) {
        auto object = sampleJson();
        object[c.key] = c.value;
        EXPECT_EQ(decodeConfig(object.dump()), std::nullopt) << c.key << " = " << c.value.dump();
    }
}

TEST(PersistedConfig, RejectsDocumentsThatAreNotAnObject) {
    for (const char* text : {"", "null", "[]", "\"config\"", "{", "{\"a\":1}", "not json"}) {
        EXPECT_EQ(decodeConfig(text), std::nullopt) << text;
    }
}

TEST(PersistedConfig, AcceptsTheWholeInt64Range) {
    for (const std::int64_t total : {std::int64_t{-1}, std::numeric_limits<std::int64_t>::min(),
                                     std::numeric_limits<std::int64_t>::max()}) {
        auto object = sampleJson();
        object["totalConversions"] = total;
        const auto decoded = decodeConfig(object.dump());
        ASSERT_TRUE(decoded.has_value()) << total;
        EXPECT_EQ(decoded->totalConversions, total);
    }
}

} // namespace
} // namespace qz::settings
