#include "settings/AppSettings.h"

#include "TestSupport.h"
#include "fakes/RecordingLog.h"
#include "settings/DesktopEntry.h"

#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace qz::settings {
namespace {

using testing::readFile;
using testing::ScopedEnv;
using testing::TempDir;
using testing::writeFile;
using Strings = std::vector<std::string>;

class AppSettingsTest : public ::testing::Test {
  protected:
    AppSettingsTest() {
        paths.configFile = temp / "config/QZ Reraduvu/config.json";
        paths.secondCopyFile = temp / "data/QZ Reraduvu/qz_reraduvu_config";
        paths.autostartFile = temp / "autostart/forge.qz.reraduvu.desktop";
    }

    std::unique_ptr<AppSettings> open(std::string exe = "/opt/qz/bin/qz-reraduvu") {
        auto settings = std::make_unique<AppSettings>(paths, std::move(exe));
        observing.push_back(
            settings->onChange.subscribe([this](Setting s) { notified.push_back(s); }));
        observing.push_back(settings->onDockPolicyChanged.subscribe([this] { ++dockPolicyCalls; }));
        return settings;
    }

    bool savedAnything() const {
        return std::filesystem::exists(paths.configFile) ||
               std::filesystem::exists(paths.secondCopyFile);
    }
    // What a fresh start would load.
    PersistedConfig reloaded() const {
        auto config = decodeConfig(readFile(paths.configFile));
        return config.value_or(PersistedConfig{});
    }

    TempDir temp;
    SettingsPaths paths;
    fakes::ScopedRecordingLog log;
    std::vector<Setting> notified;
    int dockPolicyCalls = 0;
    std::vector<platform::Subscription> observing;
};

TEST_F(AppSettingsTest, FirstStartHasDefaultsAndWritesNothing) {
    auto settings = open();
    EXPECT_TRUE(settings->autoSwitchEnabled());
    EXPECT_FALSE(settings->launchAtLogin());
    EXPECT_EQ(settings->secondaryHotkey(), SecondaryHotkey::optionSpace);
    EXPECT_EQ(settings->excludedBundleIDs(), AppSettings::defaultExcludedBundleIDs());
    EXPECT_EQ(settings->userExceptions(), AppSettings::defaultSeededExceptions());
    EXPECT_EQ(settings->totalConversions(), 0);
    EXPECT_EQ(settings->sessionConversions(), 0);
    EXPECT_FALSE(savedAnything());
    EXPECT_TRUE(std::filesystem::is_directory(paths.configFile.parent_path()));
    EXPECT_FALSE(std::filesystem::exists(paths.autostartFile));
    EXPECT_TRUE(log.messages().empty());
}

TEST_F(AppSettingsTest, LoadsTheFileThenTheSecondCopyThenDefaults) {
    auto fromFile = PersistedConfig::defaults();
    fromFile.totalConversions = 11;
    auto fromCopy = PersistedConfig::defaults();
    fromCopy.totalConversions = 22;
    const std::string lackingOneKey = R"({"autoSwitchEnabled":false})";
    const std::string wrongCaseHotkey = [] {
        auto text = encodeConfig(PersistedConfig::defaults());
        const auto at = text.find("\"optionSpace\"");
        return text.replace(at, 13, "\"OptionSpace\"");
    }();

    const struct {
        std::optional<std::string> file;
        std::optional<std::string> copy;
        std::int64_t expectedTotal;
    } cases[] = {
        {encodeConfig(fromFile), encodeConfig(fromCopy), 11},
        {std::nullopt, encodeConfig(fromCopy), 22},
        {lackingOneKey, encodeConfig(fromCopy), 22},
        {wrongCaseHotkey, encodeConfig(fromCopy), 22},
        {"", encodeConfig(fromCopy), 22},
        {lackingOneKey, wrongCaseHotkey, 0},
        {lackingOneKey, std::nullopt, 0},
    };
    for (const auto& c : cases) {
        std::filesystem::remove(paths.configFile);
        std::filesystem::remove(paths.secondCopyFile);
        if (c.file) {
            writeFile(paths.configFile, *c.file);
        }
        if (c.copy) {
            writeFile(paths.secondCopyFile, *c.copy);
        }
        auto settings = open();
        EXPECT_EQ(settings->totalConversions(), c.expectedTotal)
            << c.file.value_or("(no file)") << " / " << c.copy.value_or("(no copy)");
        // Loading leaves both files as they were.
        EXPECT_EQ(std::filesystem::exists(paths.configFile), c.file.has_value());
        EXPECT_EQ(std::filesystem::exists(paths.secondCopyFile), c.copy.has_value());
        if (c.file) {
            EXPECT_EQ(readFile(paths.configFile), *c.file);
        }
    }
}

TEST_F(AppSettingsTest, LoadingNeitherSavesNotifiesNorTouchesAutostart) {
    auto stored = PersistedConfig::defaults();
    stored.launchAtLogin = true;
    stored.showInDock = true;
    stored.userExceptions = {"Ёлка"};
    writeFile(paths.configFile, encodeConfig(stored));

    auto settings = open();
    EXPECT_TRUE(settings->launchAtLogin());
    EXPECT_TRUE(settings->showInDock());
    EXPECT_FALSE(std::filesystem::exists(paths.secondCopyFile));
    EXPECT_FALSE(std::filesystem::exists(paths.autostartFile));
    EXPECT_TRUE(notified.empty());
    EXPECT_EQ(dockPolicyCalls, 0);
    EXPECT_TRUE(log.messages().empty());
    EXPECT_TRUE(detection::contains(settings->userExceptionSet(), "ёлка"));
}

TEST_F(AppSettingsTest, EverySetterSavesBothCopiesAndNotifies) {
    using Check = std::function<bool(const PersistedConfig&)>;
    const struct {
        const char* name;
        std::function<void(AppSettings&)> set;
        Setting setting;
        Check stored;
    } cases[] = {
        {"autoSwitchEnabled", [](AppSettings& s) { s.setAutoSwitchEnabled(false); },
         Setting::autoSwitchEnabled, [](const PersistedConfig& c) { return !c.autoSwitchEnabled; }},
        {"showSwitchHUD", [](AppSettings& s) { s.setShowSwitchHUD(false); }, Setting::showSwitchHUD,
         [](const PersistedConfig& c) { return !c.showSwitchHUD; }},
        {"playSound", [](AppSettings& s) { s.setPlaySound(true); }, Setting::playSound,
         [](const PersistedConfig& c) { return c.playSound; }},
        {"doubleShiftEnabled", [](AppSettings& s) { s.setDoubleShiftEnabled(false); },
         Setting::doubleShiftEnabled,
         [](const PersistedConfig& c) { return !c.doubleShiftEnabled; }},
        {"escUndoEnabled", [](AppSettings& s) { s.setEscUndoEnabled(false); },
         Setting::escUndoEnabled, [](const PersistedConfig& c) { return !c.escUndoEnabled; }},
        {"autoCheckUpdates", [](AppSettings& s) { s.setAutoCheckUpdates(false); },
         Setting::autoCheckUpdates, [](const PersistedConfig& c) { return !c.autoCheckUpdates; }},
        {"autoInstallUpdates", [](AppSettings& s) { s.setAutoInstallUpdates(false); },
         Setting::autoInstallUpdates,
         [](const PersistedConfig& c) { return !c.autoInstallUpdates; }},
        {"secondaryHotkey", [](AppSettings& s) { s.setSecondaryHotkey(SecondaryHotkey::optionR); },
         Setting::secondaryHotkey,
         [](const PersistedConfig& c) { return c.secondaryHotkey == SecondaryHotkey::optionR; }},
        {"excludedBundleIDs", [](AppSettings& s) { s.setExcludedBundleIDs({"kitty"}); },
         Setting::excludedBundleIDs,
         [](const PersistedConfig& c) { return c.excludedBundleIDs == Strings{"kitty"}; }},
        {"userExceptions", [](AppSettings& s) { s.setUserExceptions({"ок"}); },
         Setting::userExceptions,
         [](const PersistedConfig& c) { return c.userExceptions == Strings{"ок"}; }},
        {"totalConversions", [](AppSettings& s) { s.setTotalConversions(42); },
         Setting::totalConversions,
         [](const PersistedConfig& c) { return c.totalConversions == 42; }},
        {"lastLayoutCyr", [](AppSettings& s) { s.setLastLayoutCyr("xkb:ru"); },
         Setting::lastLayoutCyr,
         [](const PersistedConfig& c) { return c.lastLayoutCyr == "xkb:ru"; }},
        {"lastLayoutLat", [](AppSettings& s) { s.setLastLayoutLat("xkb:us"); },
         Setting::lastLayoutLat,
         [](const PersistedConfig& c) { return c.lastLayoutLat == "xkb:us"; }},
        // The same value as before still saves.
        {"unchanged playSound", [](AppSettings& s) { s.setPlaySound(false); }, Setting::playSound,
         [](const PersistedConfig& c) { return c == PersistedConfig::defaults(); }},
    };
    for (const auto& c : cases) {
        std::filesystem::remove(paths.configFile);
        std::filesystem::remove(paths.secondCopyFile);
        notified.clear();
        auto settings = open();
        c.set(*settings);
        EXPECT_EQ(notified, std::vector<Setting>{c.setting}) << c.name;
        EXPECT_TRUE(c.stored(reloaded())) << c.name;
        EXPECT_EQ(readFile(paths.secondCopyFile), readFile(paths.configFile)) << c.name;
    }
    EXPECT_TRUE(log.messages().empty());
}

TEST_F(AppSettingsTest, ShowInDockSavesAndReportsEvenWhenUnchanged) {
    auto settings = open();
    settings->setShowInDock(false);
    EXPECT_TRUE(savedAnything());
    EXPECT_EQ(dockPolicyCalls, 1);
    settings->setShowInDock(true);
    EXPECT_EQ(dockPolicyCalls, 2);
    EXPECT_TRUE(reloaded().showInDock);
    EXPECT_EQ(notified, (std::vector<Setting>{Setting::showInDock, Setting::showInDock}));
}

TEST_F(AppSettingsTest, AddUserException) {
    const struct {
        const char* word;
        Strings expected; // the list afterwards, starting from the defaults
        Strings logged;
    } cases[] = {
        {" ВК \n", {"вк", "тг", "vk", "tg"}, {}},
        {"Vk", {"вк", "тг", "vk", "tg"}, {}},
        {"Привет", {"привет", "вк", "тг", "vk", "tg"}, {"исключения: добавлено «привет»"}},
        {"\u00A0\tQZ Tool\u3000\r\n",
         {"qz tool", "вк", "тг", "vk", "tg"},
         {"исключения: добавлено «qz tool»"}},
        {"", {"вк", "тг", "vk", "tg"}, {}},
        {" \t\n\u2003", {"вк", "тг", "vk", "tg"}, {}},
    };
    for (const auto& c : cases) {
        std::filesystem::remove(paths.configFile);
        std::filesystem::remove(paths.secondCopyFile);
        log.log().clear();
        notified.clear();
        auto settings = open();
        settings->addUserException(c.word);
        EXPECT_EQ(settings->userExceptions(), c.expected) << c.word;
        EXPECT_EQ(log.messages(), c.logged) << c.word;
        const bool changed = !c.logged.empty();
        EXPECT_EQ(savedAnything(), changed) << c.word;
        EXPECT_EQ(notified.size(), changed ? 1u : 0u) << c.word;
        if (changed) {
            EXPECT_EQ(reloaded().userExceptions, c.expected) << c.word;
        }
    }
}

TEST_F(AppSettingsTest, RemoveUserExceptionIgnoresCaseAndAlwaysSaves) {
    auto settings = open();
    settings->setUserExceptions({"vk", "Тест", "VK", "tg", "Vk"});
    std::filesystem::remove(paths.configFile);

    settings->removeUserException("VK");
    EXPECT_EQ(settings->userExceptions(), (Strings{"Тест", "tg"}));
    EXPECT_EQ(reloaded().userExceptions, (Strings{"Тест", "tg"}));

    settings->removeUserException("ТЕСТ");
    EXPECT_EQ(settings->userExceptions(), (Strings{"tg"}));

    std::filesystem::remove(paths.configFile);
    settings->removeUserException("absent");
    EXPECT_EQ(settings->userExceptions(), (Strings{"tg"}));
    EXPECT_TRUE(std::filesystem::exists(paths.configFile));

    settings->removeUserException(" tg "); // not trimmed
    EXPECT_EQ(settings->userExceptions(), (Strings{"tg"}));
    EXPECT_TRUE(log.messages().empty());
}

TEST_F(AppSettingsTest, ToggleExcludedBundle) {
    auto settings = open();
    auto expected = AppSettings::defaultExcludedBundleIDs();

    settings->toggleExcludedBundle("com.apple.Terminal");
    expected.erase(expected.begin());
    EXPECT_EQ(settings->excludedBundleIDs(), expected);
    EXPECT_EQ(reloaded().excludedBundleIDs, expected);

    settings->toggleExcludedBundle("com.apple.Terminal");
    expected.push_back("com.apple.Terminal");
    EXPECT_EQ(settings->excludedBundleIDs(), expected);

    settings->toggleExcludedBundle("COM.APPLE.TERMINAL");
    expected.push_back("COM.APPLE.TERMINAL");
    EXPECT_EQ(settings->excludedBundleIDs(), expected);
    EXPECT_EQ(reloaded().excludedBundleIDs, expected);
    EXPECT_TRUE(settings->excludedBundleSet().contains("COM.APPLE.TERMINAL"));
    EXPECT_TRUE(settings->excludedBundleSet().contains("com.apple.Terminal"));

    settings->toggleExcludedBundle("");
    EXPECT_EQ(settings->excludedBundleIDs(), expected);

    EXPECT_EQ(log.messages(), (Strings{
                                  "приложения: удалено из исключений com.apple.Terminal",
                                  "приложения: добавлено в исключения com.apple.Terminal",
                                  "приложения: добавлено в исключения COM.APPLE.TERMINAL",
                              }));
}

TEST_F(AppSettingsTest, ToggleRemovesEveryDuplicate) {
    auto settings = open();
    settings->setExcludedBundleIDs({"kitty", "org.gnome.Terminal", "kitty"});
    settings->toggleExcludedBundle("kitty");
    EXPECT_EQ(settings->excludedBundleIDs(), (Strings{"org.gnome.Terminal"}));
}

TEST_F(AppSettingsTest, RecordConversionPersistsTheTotalOnly) {
    {
        auto settings = open();
        settings->recordConversion();
        settings->recordConversion();
        EXPECT_EQ(settings->sessionConversions(), 2);
        EXPECT_EQ(settings->totalConversions(), 2);
        EXPECT_EQ(notified,
                  (std::vector<Setting>{Setting::sessionConversions, Setting::totalConversions,
                                        Setting::sessionConversions, Setting::totalConversions}));
    }
    auto next = open();
    EXPECT_EQ(next->sessionConversions(), 0);
    EXPECT_EQ(next->totalConversions(), 2);
}

TEST_F(AppSettingsTest, UserExceptionSetIsLowerCased) {
    auto settings = open();
    settings->setUserExceptions({"ВК", "Tg", "ёЖ"});
    EXPECT_EQ(settings->userExceptionSet(), (detection::StringSet{"вк", "tg", "ёж"}));
}

TEST_F(AppSettingsTest, LaunchAtLoginWritesAndRemovesTheAutostartEntry) {
    const std::string exe = "/opt/QZ \"beta\"/bin/qz reraduvu";
    auto settings = open(exe);
    const std::string file = paths.autostartFile.string();

    settings->setLaunchAtLogin(true);
    const std::string entry = readFile(paths.autostartFile);
    EXPECT_EQ(entry.rfind("[Desktop Entry]\nType=Application\nName=QZ Reraduvu\n", 0), 0u) << entry;
    EXPECT_NE(entry.find("\nExec=\"/opt/QZ \\\\\"beta\\\\\"/bin/qz reraduvu\"\n"),
              std::string::npos)
        << entry;
    EXPECT_NE(entry.find("\nX-GNOME-Autostart-enabled=true\nTerminal=false\nNoDisplay=true\n"),
              std::string::npos);
    EXPECT_NE(entry.find("# forge.qz.reraduvu\n"), std::string::npos);
    EXPECT_TRUE(reloaded().launchAtLogin);

    writeFile(paths.autostartFile, "edited by hand");
    settings->setLaunchAtLogin(true);
    EXPECT_EQ(readFile(paths.autostartFile), entry);

    settings->setLaunchAtLogin(false);
    EXPECT_FALSE(std::filesystem::exists(paths.autostartFile));
    settings->setLaunchAtLogin(false);

    const std::string written = "launchAgent: записан " + file + " -> " + exe;
    EXPECT_EQ(log.messages(), (Strings{written, written, "launchAgent: удалён " + file}));
    EXPECT_EQ(notified, std::vector<Setting>(4, Setting::launchAtLogin));
}

TEST_F(AppSettingsTest, StartRewritesAnAutostartEntryThatNamesAnotherInstallation) {
    open("/usr/bin/qz-reraduvu")->setLaunchAtLogin(true);
    const std::string moved = "/home/u/.local/opt/qz-reraduvu/bin/qz-reraduvu";
    auto settings = open(moved);
    settings->refreshLaunchAgent();
    const std::string entry = readFile(paths.autostartFile);
    EXPECT_NE(entry.find("\nExec=\"" + moved + "\"\n"), std::string::npos) << entry;
    log.log().clear();
    settings->refreshLaunchAgent(); // already right: left alone
    EXPECT_TRUE(log.messages().empty());

    settings->setLaunchAtLogin(false);
    open(moved)->refreshLaunchAgent(); // off: nothing written
    EXPECT_FALSE(std::filesystem::exists(paths.autostartFile));
}

TEST_F(AppSettingsTest, LaunchAtLoginFallsBackToTheInstalledPathAndLogsAFailedWrite) {
    writeFile(temp / "blocker", "x");
    paths.autostartFile = temp / "blocker/forge.qz.reraduvu.desktop";
    auto settings = open("");
    settings->setLaunchAtLogin(true);
    EXPECT_FALSE(std::filesystem::exists(paths.autostartFile));
    EXPECT_EQ(log.messages(), (Strings{"launchAgent: записан " + paths.autostartFile.string() +
                                       " -> /usr/bin/qz-reraduvu"}));
    EXPECT_TRUE(reloaded().launchAtLogin);
}

TEST_F(AppSettingsTest, UnwritableLocationsAreIgnored) {
    writeFile(temp / "blocker", "x");
    paths.configFile = temp / "blocker/config.json";
    paths.secondCopyFile = temp / "blocker/copy";
    auto settings = open();
    settings->setPlaySound(true);
    settings->addUserException("слово");
    EXPECT_TRUE(settings->playSound());
    EXPECT_EQ(settings->userExceptions().front(), "слово");
}

TEST_F(AppSettingsTest, AHandEditWhileRunningIsKeptByTheNextSave) {
    auto settings = open();
    settings->setPlaySound(true);

    auto edited = reloaded();
    edited.autoSwitchEnabled = false;
    edited.excludedBundleIDs = {"kitty"};
    writeFile(paths.configFile, encodeConfig(edited));
    notified.clear();

    settings->setShowSwitchHUD(false);
    const auto saved = reloaded();
    EXPECT_FALSE(saved.autoSwitchEnabled);
    EXPECT_EQ(saved.excludedBundleIDs, Strings{"kitty"});
    EXPECT_FALSE(saved.showSwitchHUD);
    EXPECT_TRUE(saved.playSound);
    EXPECT_FALSE(settings->autoSwitchEnabled());
    EXPECT_EQ(notified, (std::vector<Setting>{Setting::autoSwitchEnabled,
                                              Setting::excludedBundleIDs, Setting::showSwitchHUD}));

    // The lists' own operations merge too.
    edited = reloaded();
    edited.userExceptions = {"докер"};
    writeFile(paths.configFile, encodeConfig(edited));
    settings->addUserException("figma");
    EXPECT_EQ(reloaded().userExceptions, (Strings{"figma", "докер"}));

    // A half-written edit is not taken: the values in force are saved.
    writeFile(paths.configFile, "{\"autoSwitchEnabled\":tr");
    EXPECT_FALSE(settings->reloadIfChangedOnDisk());
    settings->setPlaySound(false);
    EXPECT_EQ(reloaded().userExceptions, (Strings{"figma", "докер"}));
    EXPECT_FALSE(reloaded().playSound);
    // Its own saves are not mistaken for edits.
    EXPECT_FALSE(settings->reloadIfChangedOnDisk());

    // Edited values have the effects of an assignment.
    edited = reloaded();
    edited.launchAtLogin = true;
    edited.showInDock = true;
    writeFile(paths.configFile, encodeConfig(edited));
    EXPECT_TRUE(settings->reloadIfChangedOnDisk());
    EXPECT_TRUE(std::filesystem::exists(paths.autostartFile));
    EXPECT_EQ(dockPolicyCalls, 1);
}

TEST_F(AppSettingsTest, UpdateEndpointsTakeTheEnvironmentFirst) {
    auto settings = open();
    settings->setUpdateServerURL("https://mirror.example/");
    const struct {
        std::optional<std::string> url, key;
        std::string wantUrl, wantKey;
    } cases[] = {
        {std::nullopt, std::nullopt, "https://mirror.example/", ""},
        {"http://127.0.0.1:8080/", "AAAA", "http://127.0.0.1:8080/", "AAAA"},
        {"", "", "https://mirror.example/", ""},
    };
    for (const auto& c : cases) {
        ScopedEnv url("QZ_RERADUVU_UPDATE_URL", c.url);
        ScopedEnv key("QZ_RERADUVU_UPDATE_KEY", c.key);
        EXPECT_EQ(settings->updateServerURL(), c.wantUrl);
        EXPECT_EQ(settings->updatePublicKey(), c.wantKey);
        EXPECT_EQ(settings->value(Setting::updateServerURL), SettingValue(c.wantUrl));
    }
    // The override is never written into the file.
    ScopedEnv url("QZ_RERADUVU_UPDATE_URL", "http://127.0.0.1:8080/");
    settings->setPlaySound(true);
    EXPECT_EQ(reloaded().updateServerURL, "https://mirror.example/");
}

TEST_F(AppSettingsTest, SettingsByIdBehaveAsTheNamedSetters) {
    auto settings = open();
    settings->setValue(Setting::launchAtLogin, true);
    EXPECT_TRUE(std::filesystem::exists(paths.autostartFile));
    settings->setValue(Setting::showInDock, true);
    EXPECT_EQ(dockPolicyCalls, 1);
    settings->setValue(Setting::secondaryHotkey, SecondaryHotkey::disabled);
    EXPECT_EQ(settings->secondaryHotkey(), SecondaryHotkey::disabled);
    settings->setValue(Setting::excludedBundleIDs, Strings{"kitty"});
    EXPECT_EQ(reloaded().excludedBundleIDs, Strings{"kitty"});
    EXPECT_EQ(settings->value(Setting::playSound), SettingValue(false));
    settings->recordConversion();
    EXPECT_EQ(settings->value(Setting::sessionConversions), SettingValue(std::int64_t{1}));

    // A value of the wrong type, or a setting that cannot be set, changes nothing.
    notified.clear();
    settings->setValue(Setting::playSound, std::string("yes"));
    settings->setValue(Setting::sessionConversions, std::int64_t{5});
    EXPECT_TRUE(notified.empty());
    EXPECT_FALSE(settings->playSound());
    EXPECT_EQ(settings->sessionConversions(), 1);
}

TEST(DesktopEntry, ExecArgumentQuoting) {
    const struct {
        const char* path;
        const char* value;
    } cases[] = {
        {"/usr/bin/qz-reraduvu", R"("/usr/bin/qz-reraduvu")"},
        {"/opt/my app/qz", R"("/opt/my app/qz")"},
        {R"(/opt/a"b)", R"("/opt/a\\"b")"},
        {"/opt/a`b$c", R"("/opt/a\\`b\\$c")"},
        {R"(/opt/a\b)", R"("/opt/a\\\\b")"},
        {"/opt/100%/qz", R"("/opt/100%%/qz")"},
        {"/opt/line\nbreak", R"("/opt/line\nbreak")"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(desktopExecArgument(c.path), c.value) << c.path;
    }
}

TEST(SettingsPaths, FromEnvironment) {
    {
        ScopedEnv home("HOME", "/home/u");
        ScopedEnv config("XDG_CONFIG_HOME", std::nullopt);
        ScopedEnv data("XDG_DATA_HOME", std::nullopt);
        ScopedEnv a("QZ_RERADUVU_CONFIG_DIR", std::nullopt);
        ScopedEnv b("QZ_RERADUVU_SECOND_COPY_DIR", std::nullopt);
        ScopedEnv c("QZ_RERADUVU_AUTOSTART_DIR", std::nullopt);
        const auto paths = SettingsPaths::fromEnvironment();
        EXPECT_EQ(paths.configFile, "/home/u/.config/QZ Reraduvu/config.json");
        EXPECT_EQ(paths.secondCopyFile, "/home/u/.local/share/QZ Reraduvu/qz_reraduvu_config");
        EXPECT_EQ(paths.autostartFile, "/home/u/.config/autostart/forge.qz.reraduvu.desktop");
    }
    {
        ScopedEnv home("HOME", "/home/u");
        ScopedEnv config("XDG_CONFIG_HOME", "/xdg/config");
        ScopedEnv data("XDG_DATA_HOME", "relative/is/ignored");
        ScopedEnv a("QZ_RERADUVU_CONFIG_DIR", std::nullopt);
        ScopedEnv b("QZ_RERADUVU_SECOND_COPY_DIR", std::nullopt);
        ScopedEnv c("QZ_RERADUVU_AUTOSTART_DIR", std::nullopt);
        const auto paths = SettingsPaths::fromEnvironment();
        EXPECT_EQ(paths.configFile, "/xdg/config/QZ Reraduvu/config.json");
        EXPECT_EQ(paths.secondCopyFile, "/home/u/.local/share/QZ Reraduvu/qz_reraduvu_config");
        EXPECT_EQ(paths.autostartFile, "/xdg/config/autostart/forge.qz.reraduvu.desktop");
    }
    {
        ScopedEnv config("XDG_CONFIG_HOME", "/xdg/config");
        ScopedEnv a("QZ_RERADUVU_CONFIG_DIR", "/t/cfg");
        ScopedEnv b("QZ_RERADUVU_SECOND_COPY_DIR", "/t/copy");
        ScopedEnv c("QZ_RERADUVU_AUTOSTART_DIR", "/t/auto");
        const auto paths = SettingsPaths::fromEnvironment();
        EXPECT_EQ(paths.configFile, "/t/cfg/config.json");
        EXPECT_EQ(paths.secondCopyFile, "/t/copy/qz_reraduvu_config");
        EXPECT_EQ(paths.autostartFile, "/t/auto/forge.qz.reraduvu.desktop");
    }
    {
        // Without HOME the password database still knows the home directory.
        ScopedEnv home("HOME", std::nullopt);
        ScopedEnv config("XDG_CONFIG_HOME", std::nullopt);
        ScopedEnv a("QZ_RERADUVU_CONFIG_DIR", std::nullopt);
        const auto paths = SettingsPaths::fromEnvironment();
        EXPECT_TRUE(paths.configFile.is_absolute()) << paths.configFile;
        EXPECT_EQ(paths.configFile.filename(), "config.json");
    }
}

} // namespace
} // namespace qz::settings
