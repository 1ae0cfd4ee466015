#include "settings/AppSettings.h"

#include "TestSupport.h"
#include "fakes/RecordingLog.h"
#include "settings/DesktopEntry.h"

#include <algorithm>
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
        observing.push_back(
            settings->onTaskbarEntryChanged.subscribe([this] { ++dockPolicyCalls; }));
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
    EXPECT_EQ(settings->secondaryHotkey(), SecondaryHotkey::altSpace);
    EXPECT_EQ(settings->excludedApps(), AppSettings::defaultExcludedApps());
    EXPECT_EQ(settings->userExceptions(), AppSettings::defaultSeededExceptions());
    EXPECT_EQ(settings->totalConversions(), 0);
    EXPECT_EQ(settings->sessionConversions(), 0);
    EXPECT_FALSE(savedAnything());
    EXPECT_TRUE(std::filesystem::is_directory(paths.configFile.parent_path()));
    EXPECT_FALSE(std::filesystem::exists(paths.autostartFile));
    EXPECT_TRUE(log.messages().empty());
}

// The files kept aside beside the given one ("<name>.bad-<time>"), with their contents.
std::vector<std::string> keptAside(const std::filesystem::path& file) {
    std::vector<std::string> contents;
    for (const auto& entry : std::filesystem::directory_iterator(file.parent_path())) {
        if (entry.path().filename().string().starts_with(file.filename().string() + ".bad-")) {
            contents.push_back(readFile(entry.path()));
        }
    }
    return contents;
}

bool logged(const std::vector<std::string>& messages, const std::string& part) {
    return std::any_of(messages.begin(), messages.end(),
                       [&](const std::string& m) { return m.find(part) != std::string::npos; });
}

TEST_F(AppSettingsTest, LoadsTheFileThenTheSecondCopyThenDefaults) {
    auto fromFile = PersistedConfig::defaults();
    fromFile.totalConversions = 11;
    auto fromCopy = PersistedConfig::defaults();
    fromCopy.totalConversions = 22;
    const std::string fileText = encodeConfig(fromFile);
    const std::string lackingOneKey = R"({"totalConversions":11})";
    const std::string wrongCaseHotkey = [&] {
        auto text = fileText;
        const std::string stored = "\"altSpace\"";
        return text.replace(text.find(stored), stored.size(), "\"AltSpace\"");
    }();
    const std::string trailingComma = fileText.substr(0, fileText.size() - 1) + ",}";

    const struct {
        std::optional<std::string> file;
        std::optional<std::string> copy;
        std::int64_t expectedTotal;
        bool fileKeptAside;
    } cases[] = {
        {fileText, encodeConfig(fromCopy), 11, false},
        {std::nullopt, encodeConfig(fromCopy), 22, false},
        // What decodes is used; the rest takes its default.
        {lackingOneKey, encodeConfig(fromCopy), 11, false},
        {wrongCaseHotkey, encodeConfig(fromCopy), 11, false},
        // Unreadable as JSON: the copy, else the defaults, and the file is kept.
        {"", encodeConfig(fromCopy), 22, true},
        {trailingComma, encodeConfig(fromCopy), 22, true},
        {trailingComma, "[]", 0, true},
        {"{", std::nullopt, 0, true},
    };
    for (const auto& c : cases) {
        std::filesystem::remove_all(paths.configFile.parent_path());
        std::filesystem::remove_all(paths.secondCopyFile.parent_path());
        if (c.file) {
            writeFile(paths.configFile, *c.file);
        }
        if (c.copy) {
            writeFile(paths.secondCopyFile, *c.copy);
        }
        auto settings = open();
        const std::string label = c.file.value_or("(no file)") + " / " + c.copy.value_or("(none)");
        EXPECT_EQ(settings->totalConversions(), c.expectedTotal) << label;
        // Loading leaves both files as they were.
        EXPECT_EQ(std::filesystem::exists(paths.configFile), c.file.has_value());
        EXPECT_EQ(std::filesystem::exists(paths.secondCopyFile), c.copy.has_value());
        if (c.file) {
            EXPECT_EQ(readFile(paths.configFile), *c.file);
            EXPECT_EQ(keptAside(paths.configFile), c.fileKeptAside ? Strings{*c.file} : Strings{})
                << label;
        }
        EXPECT_EQ(settings->loadNotice().empty(), !c.fileKeptAside) << label;
    }
}

// The user's exceptions and counter survive a file that is not quite right, its first save
// included; a file that cannot be read at all is kept aside and the user told.
TEST_F(AppSettingsTest, AFileNotQuiteRightKeepsTheUsersData) {
    auto users = PersistedConfig::defaults();
    users.userExceptions = {"figma", "qz"};
    users.totalConversions = 41;
    users.playSound = true;
    const std::string good = encodeConfig(users);
    const auto edited = [&](const std::string& from, const std::string& to) {
        auto text = good;
        return text.replace(text.find(from), from.size(), to);
    };
    const std::string trailingComma = good.substr(0, good.size() - 1) + ",}";
    const struct {
        std::string file;
        std::optional<std::string> copy;
        bool playSound;
        std::string logPart;
    } cases[] = {
        {edited("\"playSound\":true", "\"playSound\":\"yes\""), std::nullopt, false,
         "неверные значения playSound"},
        {edited("\"playSound\":true,", ""), std::nullopt, false, "нет ключей playSound"},
        {trailingComma, good, true, "сохранён как"},
    };
    for (const auto& c : cases) {
        std::filesystem::remove_all(paths.configFile.parent_path());
        std::filesystem::remove_all(paths.secondCopyFile.parent_path());
        log.log().clear();
        writeFile(paths.configFile, c.file);
        if (c.copy) {
            writeFile(paths.secondCopyFile, *c.copy);
        }
        {
            auto settings = open();
            EXPECT_EQ(settings->playSound(), c.playSound) << c.file;
            settings->recordConversion();
        }
        for (const auto& file : {paths.configFile, paths.secondCopyFile}) {
            const auto saved = decodeConfig(readFile(file));
            ASSERT_TRUE(saved.has_value()) << file;
            EXPECT_EQ(saved->userExceptions, users.userExceptions) << c.file;
            EXPECT_EQ(saved->totalConversions, 42) << c.file;
        }
        EXPECT_TRUE(logged(log.messages(), c.logPart)) << c.file;
    }

    // Neither copy readable: the defaults apply, and both are kept before being replaced.
    std::filesystem::remove_all(paths.configFile.parent_path());
    writeFile(paths.configFile, trailingComma);
    writeFile(paths.secondCopyFile, good.substr(0, 20));
    auto settings = open();
    EXPECT_EQ(settings->totalConversions(), 0);
    EXPECT_NE(settings->loadNotice().find("config.json.bad-"), std::string::npos)
        << settings->loadNotice();
    settings->recordConversion();
    EXPECT_EQ(keptAside(paths.configFile), Strings{trailingComma});
    EXPECT_EQ(keptAside(paths.secondCopyFile), Strings{good.substr(0, 20)});
    EXPECT_TRUE(logged(log.messages(), "взяты значения по умолчанию"));
}

TEST_F(AppSettingsTest, ASymbolicLinkedFileStaysALink) {
    const auto dotfiles = temp / "dotfiles";
    auto stored = PersistedConfig::defaults();
    stored.totalConversions = 5;
    writeFile(dotfiles / "qz.json", encodeConfig(stored));
    std::filesystem::create_directories(paths.configFile.parent_path());
    std::filesystem::create_symlink("../../dotfiles/qz.json", paths.configFile);

    auto settings = open();
    EXPECT_EQ(settings->totalConversions(), 5);
    settings->recordConversion();
    EXPECT_TRUE(std::filesystem::is_symlink(paths.configFile));
    EXPECT_EQ(decodeConfig(readFile(dotfiles / "qz.json"))->totalConversions, 6);
    // No temporary file is left in either directory.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dotfiles), {}), 1);
    EXPECT_EQ(
        std::distance(std::filesystem::directory_iterator(paths.configFile.parent_path()), {}), 1);
}

// Loading, looking up and adding stay bounded whatever size the file claims.
TEST_F(AppSettingsTest, LongListsAreCappedAndStayCorrect) {
    auto stored = PersistedConfig::defaults();
    for (std::size_t i = 0; i < ConfigLimits::maxUserExceptions + 50'000; ++i) {
        stored.userExceptions.push_back("Слово" + std::to_string(i));
    }
    writeFile(paths.configFile, encodeConfig(stored));
    auto settings = open();
    ASSERT_EQ(settings->userExceptions().size(), ConfigLimits::maxUserExceptions);
    EXPECT_EQ(settings->userExceptions()[4], "Слово0");
    EXPECT_EQ(settings->userExceptions().back(),
              "Слово" + std::to_string(ConfigLimits::maxUserExceptions - 5));
    EXPECT_EQ(settings->userExceptionSet().size(), ConfigLimits::maxUserExceptions);
    EXPECT_TRUE(detection::contains(settings->userExceptionSet(), "слово777"));
    EXPECT_TRUE(logged(log.messages(), "слишком длинные списки userExceptions"));

    // A full list takes no more words; a known word changes nothing either way.
    settings->addUserException("новое");
    settings->addUserException("СЛОВО5");
    EXPECT_EQ(settings->userExceptions().size(), ConfigLimits::maxUserExceptions);
    EXPECT_FALSE(detection::contains(settings->userExceptionSet(), "новое"));
    settings->removeUserException("слово5");
    settings->addUserException("новое");
    EXPECT_EQ(settings->userExceptions().front(), "новое");
    EXPECT_TRUE(detection::contains(settings->userExceptionSet(), "новое"));
    EXPECT_FALSE(detection::contains(settings->userExceptionSet(), "слово5"));

    // Whole lists assigned are cut the same way; so are the excluded applications.
    settings->set(&settings::PersistedConfig::userExceptions, stored.userExceptions);
    EXPECT_EQ(settings->userExceptions().size(), ConfigLimits::maxUserExceptions);
    Strings apps(ConfigLimits::maxExcludedApps + 1, "x");
    settings->set(&settings::PersistedConfig::excludedApps, apps);
    EXPECT_EQ(settings->excludedApps().size(), ConfigLimits::maxExcludedApps);
    settings->set(&settings::PersistedConfig::excludedApps,
                  Strings(ConfigLimits::maxExcludedApps, "x"));
    settings->toggleExcludedApp("kitty");
    EXPECT_EQ(settings->excludedApps().size(), ConfigLimits::maxExcludedApps);
    EXPECT_FALSE(settings->excludedAppSet().contains("kitty"));
}

TEST_F(AppSettingsTest, AnOversizedFileIsKeptAsideUnread) {
    auto copy = PersistedConfig::defaults();
    copy.totalConversions = 3;
    writeFile(paths.secondCopyFile, encodeConfig(copy));
    std::string huge = R"({"userExceptions":[)";
    while (huge.size() <= ConfigLimits::maxFileBytes) {
        huge += "\"abcdefghijklmnop\",";
    }
    huge += "\"z\"]}";
    writeFile(paths.configFile, huge);
    auto settings = open();
    EXPECT_EQ(settings->totalConversions(), 3);
    EXPECT_EQ(keptAside(paths.configFile).size(), 1u);
    EXPECT_TRUE(logged(log.messages(), "больше 8 МБ"));
}

TEST_F(AppSettingsTest, LoadingNeitherSavesNotifiesNorTouchesAutostart) {
    auto stored = PersistedConfig::defaults();
    stored.launchAtLogin = true;
    stored.showTaskbarEntry = true;
    stored.userExceptions = {"Ёлка"};
    writeFile(paths.configFile, encodeConfig(stored));

    auto settings = open();
    EXPECT_TRUE(settings->launchAtLogin());
    EXPECT_TRUE(settings->showTaskbarEntry());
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
        {"autoSwitchEnabled",
         [](AppSettings& s) { s.set(&settings::PersistedConfig::autoSwitchEnabled, false); },
         Setting::autoSwitchEnabled, [](const PersistedConfig& c) { return !c.autoSwitchEnabled; }},
        {"showSwitchHUD",
         [](AppSettings& s) { s.set(&settings::PersistedConfig::showSwitchHUD, false); },
         Setting::showSwitchHUD, [](const PersistedConfig& c) { return !c.showSwitchHUD; }},
        {"playSound", [](AppSettings& s) { s.set(&settings::PersistedConfig::playSound, true); },
         Setting::playSound, [](const PersistedConfig& c) { return c.playSound; }},
        {"doubleShiftEnabled",
         [](AppSettings& s) { s.set(&settings::PersistedConfig::doubleShiftEnabled, false); },
         Setting::doubleShiftEnabled,
         [](const PersistedConfig& c) { return !c.doubleShiftEnabled; }},
        {"escUndoEnabled",
         [](AppSettings& s) { s.set(&settings::PersistedConfig::escUndoEnabled, false); },
         Setting::escUndoEnabled, [](const PersistedConfig& c) { return !c.escUndoEnabled; }},
        {"autoCheckUpdates",
         [](AppSettings& s) { s.set(&settings::PersistedConfig::autoCheckUpdates, false); },
         Setting::autoCheckUpdates, [](const PersistedConfig& c) { return !c.autoCheckUpdates; }},
        {"autoInstallUpdates",
         [](AppSettings& s) { s.set(&settings::PersistedConfig::autoInstallUpdates, false); },
         Setting::autoInstallUpdates,
         [](const PersistedConfig& c) { return !c.autoInstallUpdates; }},
        {"secondaryHotkey",
         [](AppSettings& s) {
             s.set(&settings::PersistedConfig::secondaryHotkey, SecondaryHotkey::altR);
         },
         Setting::secondaryHotkey,
         [](const PersistedConfig& c) { return c.secondaryHotkey == SecondaryHotkey::altR; }},
        {"excludedApps",
         [](AppSettings& s) { s.set(&settings::PersistedConfig::excludedApps, {"kitty"}); },
         Setting::excludedApps,
         [](const PersistedConfig& c) { return c.excludedApps == Strings{"kitty"}; }},
        {"userExceptions",
         [](AppSettings& s) { s.set(&settings::PersistedConfig::userExceptions, {"ок"}); },
         Setting::userExceptions,
         [](const PersistedConfig& c) { return c.userExceptions == Strings{"ок"}; }},
        {"totalConversions",
         [](AppSettings& s) { s.set(&settings::PersistedConfig::totalConversions, 42); },
         Setting::totalConversions,
         [](const PersistedConfig& c) { return c.totalConversions == 42; }},
        {"lastLayoutCyr",
         [](AppSettings& s) { s.set(&settings::PersistedConfig::lastLayoutCyr, "xkb:ru"); },
         Setting::lastLayoutCyr,
         [](const PersistedConfig& c) { return c.lastLayoutCyr == "xkb:ru"; }},
        {"lastLayoutLat",
         [](AppSettings& s) { s.set(&settings::PersistedConfig::lastLayoutLat, "xkb:us"); },
         Setting::lastLayoutLat,
         [](const PersistedConfig& c) { return c.lastLayoutLat == "xkb:us"; }},
        // The same value as before still saves.
        {"unchanged playSound",
         [](AppSettings& s) { s.set(&settings::PersistedConfig::playSound, false); },
         Setting::playSound,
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

TEST_F(AppSettingsTest, ShowTaskbarEntrySavesAndReportsEvenWhenUnchanged) {
    auto settings = open();
    settings->set(&settings::PersistedConfig::showTaskbarEntry, false);
    EXPECT_TRUE(savedAnything());
    EXPECT_EQ(dockPolicyCalls, 1);
    settings->set(&settings::PersistedConfig::showTaskbarEntry, true);
    EXPECT_EQ(dockPolicyCalls, 2);
    EXPECT_TRUE(reloaded().showTaskbarEntry);
    EXPECT_EQ(notified,
              (std::vector<Setting>{Setting::showTaskbarEntry, Setting::showTaskbarEntry}));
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
    settings->set(&settings::PersistedConfig::userExceptions, {"vk", "Тест", "VK", "tg", "Vk"});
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

TEST_F(AppSettingsTest, ToggleExcludedApp) {
    auto settings = open();
    auto expected = AppSettings::defaultExcludedApps();

    settings->toggleExcludedApp("XTerm");
    expected.erase(expected.begin());
    EXPECT_EQ(settings->excludedApps(), expected);
    EXPECT_EQ(reloaded().excludedApps, expected);

    settings->toggleExcludedApp("XTerm");
    expected.push_back("XTerm");
    EXPECT_EQ(settings->excludedApps(), expected);

    settings->toggleExcludedApp("XTERM");
    expected.push_back("XTERM");
    EXPECT_EQ(settings->excludedApps(), expected);
    EXPECT_EQ(reloaded().excludedApps, expected);
    EXPECT_TRUE(settings->excludedAppSet().contains("XTERM"));
    EXPECT_TRUE(settings->excludedAppSet().contains("XTerm"));

    settings->toggleExcludedApp("");
    EXPECT_EQ(settings->excludedApps(), expected);

    EXPECT_EQ(log.messages(), (Strings{
                                  "приложения: удалено из исключений XTerm",
                                  "приложения: добавлено в исключения XTerm",
                                  "приложения: добавлено в исключения XTERM",
                              }));
}

TEST_F(AppSettingsTest, ToggleRemovesEveryDuplicate) {
    auto settings = open();
    settings->set(&settings::PersistedConfig::excludedApps,
                  {"kitty", "org.gnome.Terminal", "kitty"});
    settings->toggleExcludedApp("kitty");
    EXPECT_EQ(settings->excludedApps(), (Strings{"org.gnome.Terminal"}));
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
    settings->set(&settings::PersistedConfig::userExceptions, {"ВК", "Tg", "ёЖ"});
    EXPECT_EQ(settings->userExceptionSet(), (detection::StringSet{"вк", "tg", "ёж"}));
}

TEST_F(AppSettingsTest, LaunchAtLoginWritesAndRemovesTheAutostartEntry) {
    const std::string exe = "/opt/QZ \"beta\"/bin/qz reraduvu";
    auto settings = open(exe);
    const std::string file = paths.autostartFile.string();

    settings->set(&settings::PersistedConfig::launchAtLogin, true);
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
    settings->set(&settings::PersistedConfig::launchAtLogin, true);
    EXPECT_EQ(readFile(paths.autostartFile), entry);

    settings->set(&settings::PersistedConfig::launchAtLogin, false);
    EXPECT_FALSE(std::filesystem::exists(paths.autostartFile));
    settings->set(&settings::PersistedConfig::launchAtLogin, false);

    const std::string written = "autostart: записан " + file + " -> " + exe;
    EXPECT_EQ(log.messages(), (Strings{written, written, "autostart: удалён " + file}));
    EXPECT_EQ(notified, std::vector<Setting>(4, Setting::launchAtLogin));
}

TEST_F(AppSettingsTest, StartRewritesAnAutostartEntryThatNamesAnotherInstallation) {
    open("/usr/bin/qz-reraduvu")->set(&settings::PersistedConfig::launchAtLogin, true);
    const std::string moved = "/home/u/.local/opt/qz-reraduvu/bin/qz-reraduvu";
    auto settings = open(moved);
    settings->refreshAutostartEntry();
    const std::string entry = readFile(paths.autostartFile);
    EXPECT_NE(entry.find("\nExec=\"" + moved + "\"\n"), std::string::npos) << entry;
    log.log().clear();
    settings->refreshAutostartEntry(); // already right: left alone
    EXPECT_TRUE(log.messages().empty());

    settings->set(&settings::PersistedConfig::launchAtLogin, false);
    open(moved)->refreshAutostartEntry(); // off: nothing written
    EXPECT_FALSE(std::filesystem::exists(paths.autostartFile));
}

TEST_F(AppSettingsTest, LaunchAtLoginFallsBackToTheInstalledPathAndLogsAFailedWrite) {
    writeFile(temp / "blocker", "x");
    paths.autostartFile = temp / "blocker/forge.qz.reraduvu.desktop";
    auto settings = open("");
    settings->set(&settings::PersistedConfig::launchAtLogin, true);
    EXPECT_FALSE(std::filesystem::exists(paths.autostartFile));
    EXPECT_EQ(log.messages(), (Strings{"autostart: записан " + paths.autostartFile.string() +
                                       " -> /usr/bin/qz-reraduvu"}));
    EXPECT_TRUE(reloaded().launchAtLogin);
}

TEST_F(AppSettingsTest, UnwritableLocationsAreIgnored) {
    writeFile(temp / "blocker", "x");
    paths.configFile = temp / "blocker/config.json";
    paths.secondCopyFile = temp / "blocker/copy";
    auto settings = open();
    settings->set(&settings::PersistedConfig::playSound, true);
    settings->addUserException("слово");
    EXPECT_TRUE(settings->playSound());
    EXPECT_EQ(settings->userExceptions().front(), "слово");
}

TEST_F(AppSettingsTest, AHandEditWhileRunningIsKeptByTheNextSave) {
    auto settings = open();
    settings->set(&settings::PersistedConfig::playSound, true);

    auto edited = reloaded();
    edited.autoSwitchEnabled = false;
    edited.excludedApps = {"kitty"};
    writeFile(paths.configFile, encodeConfig(edited));
    notified.clear();

    settings->set(&settings::PersistedConfig::showSwitchHUD, false);
    const auto saved = reloaded();
    EXPECT_FALSE(saved.autoSwitchEnabled);
    EXPECT_EQ(saved.excludedApps, Strings{"kitty"});
    EXPECT_FALSE(saved.showSwitchHUD);
    EXPECT_TRUE(saved.playSound);
    EXPECT_FALSE(settings->autoSwitchEnabled());
    EXPECT_EQ(notified, (std::vector<Setting>{Setting::autoSwitchEnabled, Setting::excludedApps,
                                              Setting::showSwitchHUD}));

    // The lists' own operations merge too.
    edited = reloaded();
    edited.userExceptions = {"докер"};
    writeFile(paths.configFile, encodeConfig(edited));
    settings->addUserException("figma");
    EXPECT_EQ(reloaded().userExceptions, (Strings{"figma", "докер"}));

    // A half-written edit is not taken: the values in force are saved.
    writeFile(paths.configFile, "{\"autoSwitchEnabled\":tr");
    EXPECT_FALSE(settings->reloadIfChangedOnDisk());
    settings->set(&settings::PersistedConfig::playSound, false);
    EXPECT_EQ(reloaded().userExceptions, (Strings{"figma", "докер"}));
    EXPECT_FALSE(reloaded().playSound);
    // Its own saves are not mistaken for edits.
    EXPECT_FALSE(settings->reloadIfChangedOnDisk());

    // Edited values have the effects of an assignment.
    edited = reloaded();
    edited.launchAtLogin = true;
    edited.showTaskbarEntry = true;
    writeFile(paths.configFile, encodeConfig(edited));
    EXPECT_TRUE(settings->reloadIfChangedOnDisk());
    EXPECT_TRUE(std::filesystem::exists(paths.autostartFile));
    EXPECT_EQ(dockPolicyCalls, 1);
}

TEST_F(AppSettingsTest, UpdateEndpointsTakeTheEnvironmentFirst) {
    auto settings = open();
    settings->set(&settings::PersistedConfig::updateServerURL, "https://mirror.example/");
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
    settings->set(&settings::PersistedConfig::playSound, true);
    EXPECT_EQ(reloaded().updateServerURL, "https://mirror.example/");
}

TEST_F(AppSettingsTest, SettingsByIdBehaveAsTheNamedSetters) {
    auto settings = open();
    settings->setValue(Setting::launchAtLogin, true);
    EXPECT_TRUE(std::filesystem::exists(paths.autostartFile));
    settings->setValue(Setting::showTaskbarEntry, true);
    EXPECT_EQ(dockPolicyCalls, 1);
    settings->setValue(Setting::secondaryHotkey, SecondaryHotkey::disabled);
    EXPECT_EQ(settings->secondaryHotkey(), SecondaryHotkey::disabled);
    settings->setValue(Setting::excludedApps, Strings{"kitty"});
    EXPECT_EQ(reloaded().excludedApps, Strings{"kitty"});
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
