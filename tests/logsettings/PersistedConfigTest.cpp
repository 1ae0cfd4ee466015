/*
 * Pins down how the settings record becomes JSON text and is read back. encodeConfig writes one
 * compact object; decodeConfig gives no value when the text is not a complete JSON object, and
 * otherwise repairs it key by key, so one bad entry does not cost the others. An optional
 * DecodeReport collects the names of keys that were missing, invalid or cut. Most cases start from
 * sampleConfig or its JSON, change one thing, and compare the result with the decoding of a
 * document that already holds the expected value.
 */
#include "settings/PersistedConfig.h"

#include "settings/AppSettings.h"
#include "settings/SecondaryHotkey.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <limits>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>

namespace qz::settings {
namespace {

using nlohmann::json;

// Every field set here differs from its default, so a key lost on the way shows up as a changed
// value. The two update endpoints are not set, which is why the encoded sample has 15 keys. A new
// setting belongs here with a non-default value.
PersistedConfig sampleConfig() {
    PersistedConfig config;
    config.autoSwitchEnabled = false;
    config.showSwitchHUD = false;
    config.playSound = true;
    config.showTaskbarEntry = true;
    config.launchAtLogin = true;
    config.doubleShiftEnabled = false;
    config.escUndoEnabled = false;
    config.autoCheckUpdates = false;
    config.autoInstallUpdates = false;
    config.secondaryHotkey = SecondaryHotkey::ctrlShiftL;
    config.excludedApps = {"org.gnome.Terminal", "kitty"};
    config.userExceptions = {"привет", "ёж", "qz"};
    config.lastLayoutCyr = "xkb:ru";
    config.lastLayoutLat = "xkb:us";
    // Larger than 32 bits can hold (4,294,967,295 unsigned), so a narrowed counter would fail the
    // round trip.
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
        {SecondaryHotkey::altSpace, "altSpace", "Alt+Space"},
        {SecondaryHotkey::ctrlShiftL, "ctrlShiftL", "Ctrl+Shift+L"},
        {SecondaryHotkey::altR, "altR", "Alt+R"},
        {SecondaryHotkey::disabled, "disabled", "Выключен"},
    };
    // Checks the mapping in both directions, so a raw name that is written can also be read back.
    for (const auto& c : cases) {
        EXPECT_EQ(rawValue(c.hotkey), c.raw);
        EXPECT_EQ(title(c.hotkey), c.title);
        EXPECT_EQ(secondaryHotkeyFromRaw(c.raw), c.hotkey);
    }
    // Matching is exact: a different capital letter or an empty string gives no value, not a
    // default hotkey. Falling back is left to decodeConfig.
    for (const char* unknown : {"AltSpace", "altspace", "OptionSpace", ""}) {
        EXPECT_EQ(secondaryHotkeyFromRaw(unknown), std::nullopt) << unknown;
    }
}

TEST(PersistedConfig, DefaultsHoldTheSeededLists) {
    const auto config = PersistedConfig::defaults();
    EXPECT_TRUE(config.autoSwitchEnabled);
    EXPECT_TRUE(config.showSwitchHUD);
    EXPECT_FALSE(config.playSound);
    EXPECT_FALSE(config.showTaskbarEntry);
    EXPECT_FALSE(config.launchAtLogin);
    EXPECT_TRUE(config.doubleShiftEnabled);
    EXPECT_TRUE(config.escUndoEnabled);
    EXPECT_TRUE(config.autoCheckUpdates);
    EXPECT_TRUE(config.autoInstallUpdates);
    EXPECT_EQ(config.secondaryHotkey, SecondaryHotkey::altSpace);
    // The list has one source, AppSettings. The entries named below are checked separately,
    // because two equally empty lists would pass this comparison.
    EXPECT_EQ(config.excludedApps, AppSettings::defaultExcludedApps());
    // Terminals, editors and password managers, under the ids the X11 backend reports.
    for (const char* id : {"XTerm", "org.gnome.Terminal", "code", "org.keepassxc.KeePassXC"}) {
        EXPECT_NE(std::find(config.excludedApps.begin(), config.excludedApps.end(), id),
                  config.excludedApps.end())
            << id;
    }
    EXPECT_EQ(config.userExceptions, (std::vector<std::string>{"вк", "тг", "vk", "tg"}));
    EXPECT_EQ(config.lastLayoutCyr, "");
    EXPECT_EQ(config.lastLayoutLat, "");
    EXPECT_EQ(config.totalConversions, 0);
}

TEST(PersistedConfig, RoundTripsEveryField) {
    const auto config = sampleConfig();
    // decodeConfig returns an optional, so comparing it with a plain config also fails when
    // decoding gives nothing.
    EXPECT_EQ(decodeConfig(encodeConfig(config)), config);
    EXPECT_EQ(decodeConfig(encodeConfig(PersistedConfig::defaults())), PersistedConfig::defaults());
}

TEST(PersistedConfig, EncodesCompactJsonWithCyrillicAsUtf8) {
    const std::string text = encodeConfig(sampleConfig());
    // The bytes are spelled out for the first exception, "привет", so the check does not depend on
    // how this source is encoded.
    EXPECT_NE(text.find("\"userExceptions\":[\"\xD0\xBF\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82\""),
              std::string::npos)
        << text;
    EXPECT_EQ(text.find("\\u"), std::string::npos);
    EXPECT_EQ(text.find('\n'), std::string::npos);
    // Looks for the spaces a pretty printer would add. It works because no string in the sample
    // contains a colon or comma followed by a space; keep it so when adding sample values.
    EXPECT_EQ(text.find(": "), std::string::npos);
    EXPECT_EQ(text.find(", "), std::string::npos);
    EXPECT_EQ(json::parse(text).size(), 15u);
}

// Files written before the settings were listed once must read and write the same bytes.
TEST(PersistedConfig, EncodesTheBytesOfTheFifteenKeyRecord) {
    const auto c = sampleConfig();
    // The key names are written by hand, so renaming a key in the encoder fails here even if the
    // decoder was changed to match. nlohmann's json sorts object keys, so the order of this list
    // does not matter.
    const json fifteen = {
        {"autoSwitchEnabled", c.autoSwitchEnabled},
        {"showSwitchHUD", c.showSwitchHUD},
        {"playSound", c.playSound},
        {"showTaskbarEntry", c.showTaskbarEntry},
        {"launchAtLogin", c.launchAtLogin},
        {"doubleShiftEnabled", c.doubleShiftEnabled},
        {"escUndoEnabled", c.escUndoEnabled},
        {"autoCheckUpdates", c.autoCheckUpdates},
        {"autoInstallUpdates", c.autoInstallUpdates},
        {"secondaryHotkey", "ctrlShiftL"},
        {"excludedApps", c.excludedApps},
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
    // Leaving the keys out loses nothing, since their absence decodes to the same defaults.
    EXPECT_EQ(decodeConfig(plain.dump()), defaults);

    auto custom = defaults;
    custom.updateServerURL = "https://mirror.example/qz/";
    custom.updatePublicKey = "MCowBQYDK2VwAyEA";
    const auto written = json::parse(encodeConfig(custom));
    EXPECT_EQ(written.at("updateServerURL"), "https://mirror.example/qz/");
    EXPECT_EQ(written.at("updatePublicKey"), "MCowBQYDK2VwAyEA");
    EXPECT_EQ(decodeConfig(written.dump()), custom);

    // One endpoint at a time gets a number instead of a string. The result must equal that of a
    // document without the key, so the other custom endpoint has to survive.
    for (const char* key : {"updateServerURL", "updatePublicKey"}) {
        auto wrong = written;
        wrong[key] = 7;
        auto without = written;
        without.erase(key);
        DecodeReport report;
        // Only the first call gets the report, so the check below sees findings from the ill-typed
        // document alone.
        EXPECT_EQ(decodeConfig(wrong.dump(), &report), decodeConfig(without.dump())) << key;
        EXPECT_EQ(report.invalid, std::vector<std::string>{key});
    }
}

TEST(PersistedConfig, InvalidUtf8IsReplacedNotFatal) {
    auto config = sampleConfig();
    // Neither byte can occur in UTF-8. nlohmann's dump throws on such input by default, so a
    // single bad word would otherwise prevent the whole configuration from being saved.
    config.userExceptions.push_back("bad\xFF\xFEword");
    const std::string text = encodeConfig(config);
    const auto decoded = decodeConfig(text);
    ASSERT_TRUE(decoded.has_value()) << text;
    // Each bad byte becomes one U+FFFD, hence two of them. The stored text differs from the
    // original, so only this entry is compared and not the whole config.
    EXPECT_EQ(decoded->userExceptions.back(), "bad\uFFFD\uFFFDword");
}

TEST(PersistedConfig, AcceptsExtraKeysAndAnyOrder) {
    auto object = sampleJson();
    // An unknown key, here with an array value, must be skipped without affecting the known ones.
    object["someFutureSetting"] = {1, 2, 3};
    // The encoder sorts keys; write the document by hand in reverse order.
    std::string text = "{";
    for (auto it = object.rbegin(); it != object.rend(); ++it) {
        // The text starts as a lone brace, so its size exceeds 1 only after the first pair, which
        // is when a comma is needed. Dumping the key through json adds its quotes and escapes.
        text += (text.size() > 1 ? "," : "") + json(it.key()).dump() + ":" + it.value().dump();
    }
    text += "}";
    EXPECT_EQ(decodeConfig(text), sampleConfig()) << text;
}

// The sample's JSON with one key holding the default's value instead.
json withDefaultFor(const std::string& key) {
    auto object = sampleJson();
    // at() throws for a key the default encoding does not write, so this helper suits the 15
    // permanent keys but not the optional update endpoints.
    object[key] = json::parse(encodeConfig(PersistedConfig::defaults())).at(key);
    return object;
}

TEST(PersistedConfig, AMissingKeyTakesItsDefaultAlone) {
    const auto complete = sampleJson();
    // Guards the loop below: if the sample lost a key, that key would silently go untested.
    ASSERT_EQ(complete.size(), 15u);
    for (const auto& [key, value] : complete.items()) {
        auto object = complete;
        object.erase(key);
        DecodeReport report;
        // Both sides pass through decodeConfig, so the removed key must come out exactly as if its
        // default had been written in the file.
        EXPECT_EQ(decodeConfig(object.dump(), &report), decodeConfig(withDefaultFor(key).dump()))
            << "without " << key;
        // The sample lacks the update endpoints as well, yet only the erased key is listed: an
        // absent optional key is not reported as missing.
        EXPECT_EQ(report.missing, std::vector<std::string>{key});
        EXPECT_TRUE(report.invalid.empty());
    }
}

TEST(PersistedConfig, ReadsTheHotkeyNamesOfEarlierVersions) {
    // The old spellings start with a small letter. "OptionSpace", with a capital, is not an alias
    // and counts as invalid in the ill-typed cases below.
    const std::pair<const char*, SecondaryHotkey> cases[] = {
        {"optionSpace", SecondaryHotkey::altSpace}, {"optionR", SecondaryHotkey::altR}};
    for (const auto& [old, hotkey] : cases) {
        auto object = sampleJson();
        object["secondaryHotkey"] = old;
        const auto decoded = decodeConfig(object.dump());
        ASSERT_TRUE(decoded.has_value()) << old;
        EXPECT_EQ(decoded->secondaryHotkey, hotkey);
        // Written back under today's name.
        EXPECT_EQ(json::parse(encodeConfig(*decoded))["secondaryHotkey"],
                  std::string(rawValue(hotkey)));
    }
}

TEST(PersistedConfig, AnIllTypedValueTakesItsDefaultAlone) {
    // Values are not converted between types: 1 and "true" are not booleans, and 3.0 is not an
    // integer although it is whole. An explicit null counts as invalid, not as missing.
    // 9223372036854775808 is one more than a signed 64-bit integer can hold, so it is refused and
    // not wrapped to a negative number.
    const struct {
        const char* key;
        json value;
        json decodedAs; // null: the default
    } cases[] = {
        {"autoSwitchEnabled", 1, nullptr},
        {"showSwitchHUD", "true", nullptr},
        {"playSound", "yes", nullptr},
        {"launchAtLogin", json::array(), nullptr},
        {"secondaryHotkey", "OptionSpace", nullptr},
        {"secondaryHotkey", "option_space", nullptr},
        {"secondaryHotkey", 0, nullptr},
        {"excludedApps", "XTerm", nullptr},
        {"userExceptions", json::object(), nullptr},
        {"lastLayoutCyr", nullptr, nullptr},
        {"lastLayoutLat", 7, nullptr},
        {"totalConversions", true, nullptr},
        {"totalConversions", 3.0, nullptr},
        {"totalConversions", "12", nullptr},
        {"totalConversions", 9223372036854775808ull, nullptr},
        // A list keeps its strings; only the stray entries go.
        {"excludedApps", {"ok", 5, "kitty"}, {"ok", "kitty"}},
        {"userExceptions", {"вк", nullptr}, {"вк"}},
    };
    for (const auto& c : cases) {
        auto object = sampleJson();
        object[c.key] = c.value;
        auto expected = withDefaultFor(c.key);
        // A mixed list is the exception to falling back: {"ok", 5, "kitty"} must decode to "ok"
        // and "kitty", so the default put in by withDefaultFor is overwritten.
        if (!c.decodedAs.is_null()) {
            expected[c.key] = c.decodedAs;
        }
        DecodeReport report;
        EXPECT_EQ(decodeConfig(object.dump(), &report), decodeConfig(expected.dump()))
            << c.key << " = " << c.value.dump();
        // The key is reported as invalid even when only some entries of its list were dropped.
        EXPECT_EQ(report.invalid, std::vector<std::string>{c.key});
    }
}

TEST(PersistedConfig, RejectsDocumentsThatAreNotAnObject) {
    const std::string sample = sampleJson().dump();
    // Takes off the closing brace and puts ",}" in its place, giving a document that is valid
    // except for the trailing comma.
    const std::string trailingComma = sample.substr(0, sample.size() - 1) + ",}";
    // Broken syntax or a top level other than an object rejects the whole text, with no repair by
    // key. The last entry is the first half of a good document, as an interrupted write could
    // leave it.
    for (const std::string& text :
         {std::string(), std::string("null"), std::string("[]"), std::string("\"config\""),
          std::string("{"), std::string("not json"), trailingComma,
          sample.substr(0, sample.size() / 2)}) {
        EXPECT_EQ(decodeConfig(text), std::nullopt) << text;
    }
}

// Files written by earlier versions use other names for two keys; they read in full and
// the next save writes the current names.
TEST(PersistedConfig, AnEarlierVersionsFileReadsInFull) {
    // Written out as a literal because today's encoder no longer produces these names: showInDock
    // is read as showTaskbarEntry, and excludedBundleIDs as excludedApps.
    const std::string earlier =
        R"({"autoSwitchEnabled":false,"showSwitchHUD":false,"playSound":true,"showInDock":true,)"
        R"("launchAtLogin":true,"doubleShiftEnabled":false,"escUndoEnabled":false,)"
        R"("autoCheckUpdates":false,"autoInstallUpdates":false,"secondaryHotkey":"ctrlShiftL",)"
        R"("excludedBundleIDs":["org.gnome.Terminal","kitty"],"userExceptions":["привет","ёж","qz"],)"
        R"("lastLayoutCyr":"xkb:ru","lastLayoutLat":"xkb:us","totalConversions":9000000000})";
    DecodeReport report;
    const auto decoded = decodeConfig(earlier, &report);
    EXPECT_EQ(decoded, sampleConfig());
    // A key found under its old name counts as present, so the current name is not reported as
    // missing.
    EXPECT_TRUE(report.missing.empty() && report.invalid.empty());
    const auto written = json::parse(encodeConfig(*decoded));
    EXPECT_FALSE(written.contains("showInDock"));
    EXPECT_FALSE(written.contains("excludedBundleIDs"));
    EXPECT_EQ(written.at("excludedApps"), json({"org.gnome.Terminal", "kitty"}));
    EXPECT_EQ(written.at("showTaskbarEntry"), true);

    // A file holding both names: the current one counts.
    auto both = json::parse(earlier);
    // The old key still holds the two original apps, so getting only "XTerm" shows that the lists
    // are neither merged nor taken from the old name.
    both["excludedApps"] = {"XTerm"};
    EXPECT_EQ(decodeConfig(both.dump())->excludedApps, std::vector<std::string>{"XTerm"});
}

TEST(PersistedConfig, ListsAreCutToTheirLimits) {
    auto object = sampleJson();
    std::vector<std::string> words, apps;
    // Five entries over one limit and one over the other, so both a larger excess and the smallest
    // possible one are covered.
    for (std::size_t i = 0; i < ConfigLimits::maxUserExceptions + 5; ++i) {
        words.push_back("w" + std::to_string(i));
    }
    for (std::size_t i = 0; i < ConfigLimits::maxExcludedApps + 1; ++i) {
        apps.push_back("app" + std::to_string(i));
    }
    object["userExceptions"] = words;
    object["excludedApps"] = apps;
    DecodeReport report;
    const auto decoded = decodeConfig(object.dump(), &report);
    ASSERT_TRUE(decoded.has_value());
    // The expected lists keep their beginning: with a limit of N, w0 to w(N-1) stay and the five
    // after them are dropped. Order is preserved.
    words.resize(ConfigLimits::maxUserExceptions);
    apps.resize(ConfigLimits::maxExcludedApps);
    EXPECT_EQ(decoded->userExceptions, words);
    EXPECT_EQ(decoded->excludedApps, apps);
    // Being too long is reported as cut. The expected order has excludedApps first, although
    // userExceptions was put into the object before it.
    EXPECT_EQ(report.cut, (std::vector<std::string>{"excludedApps", "userExceptions"}));
    EXPECT_EQ(decoded->totalConversions, sampleConfig().totalConversions);
}

TEST(PersistedConfig, AcceptsTheWholeInt64Range) {
    // Negative totals are accepted as they are, without being clamped to zero. The maximum,
    // 9223372036854775807, is the last value that fits; the next one up is refused in the
    // ill-typed cases above.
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
