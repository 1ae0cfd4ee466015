// The settings window's rules without Qt: the installed applications read from
// .desktop entries under the identifiers the X11 backend reports, the names shown
// for excluded identifiers, the add-word rule, the update controls and the
// permission card's explanation.

#include "ui/SettingsRules.h"

#include "logsettings/TestSupport.h"
#include "ui/InstalledApplications.h"
#include "ui/UpdateStatusSource.h"

#include <gtest/gtest.h>

namespace qz::ui {
namespace {

using qz::testing::TempDir;
using qz::testing::writeFile;

TEST(InstalledApplicationsTest, ReadsEntriesUnderTheirWindowIdentifiers) {
    TempDir temp;
    const auto user = temp / "home/applications";
    const auto system = temp / "usr/applications";
    writeFile(system / "org.gnome.TextEditor.desktop",
              "[Desktop Entry]\nType=Application\nName=Text Editor\nName[ru]=Текстовый "
              "редактор\nExec=gnome-text-editor\n");
    writeFile(system / "xterm.desktop", "# comment\n[Desktop Entry]\nName = XTerm\n"
                                        "Type=Application\nStartupWMClass=XTerm\n"
                                        "[Desktop Action New]\nName=Other\n");
    writeFile(system / "kde4/okular.desktop", "[Desktop Entry]\nType=Application\nName=Okular\n");
    writeFile(system / "helper.desktop",
              "[Desktop Entry]\nType=Application\nName=Helper\nNoDisplay=true\n");
    writeFile(system / "link.desktop", "[Desktop Entry]\nType=Link\nName=Site\nURL=http://x\n");
    writeFile(system / "noname.desktop", "[Desktop Entry]\nType=Application\n");
    writeFile(system / "notes.txt", "[Desktop Entry]\nType=Application\nName=Notes\n");
    // The user's own entry hides the system's one of the same id.
    writeFile(user / "xterm.desktop",
              "[Desktop Entry]\nType=Application\nName=My XTerm\nStartupWMClass=XTerm\n");

    const auto apps = installedApplications({user, system});
    std::vector<std::string> names;
    for (const auto& a : apps) {
        names.push_back(a.name + "|" + a.desktopId + "|" + (a.hidden ? "hidden" : "shown"));
    }
    EXPECT_EQ(names, (std::vector<std::string>{"Helper|helper|hidden", "My XTerm|xterm|shown",
                                               "Okular|kde4-okular|shown",
                                               "Текстовый редактор|org.gnome.TextEditor|shown"}));
    const auto xterm = std::find_if(apps.begin(), apps.end(),
                                    [](const auto& a) { return a.desktopId == "xterm"; });
    ASSERT_NE(xterm, apps.end());
    EXPECT_EQ(xterm->windowIds(), (std::vector<std::string>{"xterm", "XTerm"}));
    EXPECT_EQ(apps.back().windowIds(), std::vector<std::string>{"org.gnome.TextEditor"});

    const struct {
        const char* id;
        const char* name;
    } cases[] = {
        {"org.gnome.TextEditor", "Текстовый редактор"},
        {"XTerm", "My XTerm"}, // by WM_CLASS
        {"helper", "Helper"},  // hidden entries are still named
        {"com.todesktop.230313mzl4w4u92", "230313mzl4w4u92"},
        {"kitty", "kitty"},
        {"org.example.", "example"}, // empty pieces dropped
        {"...", "..."},
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(appDisplayName(c.id, apps), c.name) << c.id;
    }
}

TEST(InstalledApplicationsTest, DirectoriesFollowTheXdgVariables) {
    using qz::testing::ScopedEnv;
    {
        ScopedEnv home("HOME", "/home/u");
        ScopedEnv dataHome("XDG_DATA_HOME", std::nullopt);
        ScopedEnv dataDirs("XDG_DATA_DIRS", std::nullopt);
        EXPECT_EQ(applicationDirectories(),
                  (std::vector<std::filesystem::path>{"/home/u/.local/share/applications",
                                                      "/usr/local/share/applications",
                                                      "/usr/share/applications"}));
    }
    {
        ScopedEnv dataHome("XDG_DATA_HOME", "/d");
        ScopedEnv dataDirs("XDG_DATA_DIRS", "/a::relative:/b/");
        EXPECT_EQ(applicationDirectories(),
                  (std::vector<std::filesystem::path>{"/d/applications", "/a/applications",
                                                      "/b/applications"}));
    }
}

TEST(SettingsRulesTest, TabsWordsAndVersion) {
    EXPECT_EQ(settingsTabTitle(SettingsTab::general), "Основные");
    EXPECT_EQ(settingsTabTitle(SettingsTab::apps), "Исключения");
    EXPECT_EQ(settingsTabTitle(SettingsTab::dictionary), "Словарь");
    EXPECT_EQ(settingsTabTitle(SettingsTab::about), "О программе");
    for (const char* blank : {"", "   ", "\t\n", "\u00A0\u2003"}) {
        EXPECT_FALSE(canAddWord(blank)) << blank;
    }
    for (const char* word : {"figma", "  вк ", "1"}) {
        EXPECT_TRUE(canAddWord(word)) << word;
    }
    EXPECT_EQ(aboutVersionLine("0.1.0", "x86_64"), "Версия 0.1.0 · Linux x86_64");
}

class ScriptedUpdates : public UpdateStatusSource {
  public:
    std::optional<UpdateOffer> offer;
    bool checking = false, installing = false, installable = true;
    std::optional<UpdateOffer> availableUpdate() const override { return offer; }
    bool canInstall() const override { return installable; }
    bool isChecking() const override { return checking; }
    bool isInstalling() const override { return installing; }
    std::string statusMessage() const override { return {}; }
    std::string runningVersion() const override { return "0.1.0"; }
    void checkForUpdates(bool) override {}
    void installAvailableUpdate(bool) override {}
};

TEST(SettingsRulesTest, UpdateControls) {
    struct Case {
        std::optional<UpdateOffer> offer;
        bool checking, installing;
        const char* button;
        bool prominent, enabled, installEnabled;
        bool installable = true;
    };
    const UpdateOffer offer{"1.4.0", "Быстрее"};
    const Case cases[] = {
        {std::nullopt, false, false, "Проверить обновления", false, true, true},
        {std::nullopt, true, false, "Проверяю…", false, false, true},
        {offer, true, false, "Установить v1.4.0", true, true, true},
        {offer, false, true, "Устанавливаю…", true, false, false},
        // Installed by the package manager: the offer is shown, the About button checks again.
        {offer, false, false, "Проверить обновления", false, true, true, false},
    };
    for (const auto& c : cases) {
        ScriptedUpdates source;
        source.offer = c.offer;
        source.checking = c.checking;
        source.installing = c.installing;
        source.installable = c.installable;
        const auto controls = updateControls(source);
        EXPECT_EQ(controls.aboutButton, c.button);
        EXPECT_EQ(controls.aboutButtonProminent, c.prominent) << c.button;
        EXPECT_EQ(controls.aboutButtonEnabled, c.enabled) << c.button;
        EXPECT_EQ(controls.installEnabled, c.installEnabled) << c.button;
        EXPECT_EQ(controls.showsOffer, c.offer.has_value()) << c.button;
        EXPECT_EQ(controls.installShown, c.installable) << c.button;
        EXPECT_EQ(controls.runningTitle, "v0.1.0");
    }
    ScriptedUpdates source;
    source.offer = offer;
    EXPECT_EQ(updateControls(source).offerTitle, "Доступно обновление v1.4.0");

    NoUpdateSource none("0.1.0");
    int notified = 0;
    none.setObserver([&] { ++notified; });
    none.checkForUpdates(false);
    EXPECT_EQ(notified, 0);
    EXPECT_EQ(none.statusMessage(), "");
    none.checkForUpdates(true);
    EXPECT_EQ(notified, 1);
    EXPECT_FALSE(none.statusMessage().empty());
}

TEST(SettingsRulesTest, PermissionExplanationSaysWhatIsMissing) {
    const auto problem = [](bool noDisplay, bool wayland, std::vector<std::string> missing) {
        InputAccessProblem p;
        p.noDisplay = noDisplay;
        p.waylandSession = wayland;
        p.missingExtensions = std::move(missing);
        return p;
    };
    const struct {
        InputAccessProblem problem;
        const char* mentions;
    } cases[] = {
        {{}, "доступ к клавиатуре сеанса X11"},
        {problem(true, true, {}), "Нет связи с дисплеем X11"},
        {problem(false, true, {"RECORD"}), "сеанс Wayland"},
        {problem(false, false, {"RECORD"}), "не поддерживает расширение RECORD: без него"},
        {problem(false, false, {"XTEST", "XInputExtension"}),
         "не поддерживает расширения XTEST, XInputExtension: без них"},
    };
    for (const auto& c : cases) {
        const auto text = permissionExplanation(c.problem);
        EXPECT_NE(text.find(c.mentions), std::string::npos) << text;
        EXPECT_EQ(permissionTitle(c.problem, false), "Нет доступа к вводу");
    }
}

TEST(SettingsRulesTest, WaylandSessionsAreToldWhatIsReachedAndWhatToDo) {
    const auto limited = [](WaylandLimit limit, const char* desktop, bool x11Windows) {
        InputAccessProblem p;
        p.waylandSession = true;
        p.waylandLimit = limit;
        p.desktop = desktop;
        p.x11Windows = x11Windows;
        return p;
    };
    const struct {
        InputAccessProblem problem;
        std::vector<const char*> mentions;
    } cases[] = {
        {limited(WaylandLimit::noInputMethod, "ubuntu:GNOME", true),
         {"GNOME в сеансе Wayland", "только в окнах X11 (XWayland)", "раскладку после",
          "«GNOME на Xorg»"}},
        {limited(WaylandLimit::noInputMethod, "KDE", false),
         {"KDE Plasma в сеансе Wayland", "не исправляет ничего", "«Виртуальная клавиатура»",
          "Место одно"}},
        {limited(WaylandLimit::noInputMethod, "weston", true),
         {"(«weston»)", "только в окнах X11", "сеанс X11 или композитор на wlroots"}},
        {limited(WaylandLimit::noInputMethod, "", true), {"Композитор этого сеанса Wayland не"}},
        {limited(WaylandLimit::inputMethodRefused, "sway", true),
         {"занял другой (fcitx5, IBus)", "только в окнах X11", "Закройте другой метод ввода"}},
        {limited(WaylandLimit::noWaylandDisplay, "GNOME", true),
         {"WAYLAND_DISPLAY", "только в окнах X11", "меню приложений"}},
    };
    for (const auto& c : cases) {
        const auto text = permissionExplanation(c.problem);
        for (const char* part : c.mentions) {
            EXPECT_NE(text.find(part), std::string::npos) << part << " in: " << text;
        }
        // The words that fit another desktop are not there.
        if (c.problem.desktop != "KDE") {
            EXPECT_EQ(text.find("Plasma"), std::string::npos) << text;
        }
        // Running for the X11 windows: a partial reach, not a missing access.
        EXPECT_EQ(permissionTitle(c.problem, true), "Исправление не во всех окнах");
        EXPECT_EQ(permissionTitle(c.problem, false), "Нет доступа к вводу");
    }
}

} // namespace
} // namespace qz::ui
