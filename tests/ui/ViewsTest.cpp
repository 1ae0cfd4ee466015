// The views rendered on a private X display (software Qt Quick), saved as
// screenshots for a human to compare with the design; a view that does not
// load or renders nothing fails.

#include "logsettings/TestSupport.h"
#include "settings/AppSettings.h"
#include "ui/Brand.h"
#include "ui/PopoverModel.h"
#include "ui/PopoverWindow.h"
#include "ui/SettingsModel.h"
#include "ui/SettingsWindow.h"
#include "ui/SwitchHudView.h"
#include "ui/ThemeWatcher.h"
#include "ui/TrayIcon.h"
#include "ui/UpdateModel.h"
#include "x11/XvfbSession.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QPalette>
#include <QQuickItem>
#include <QScreen>
#include <QSet>
#include <QWindow>
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace qz::ui {
namespace {

QString shotDir() {
    const char* dir = std::getenv("QZ_SCREENSHOT_DIR");
    const QString path = dir != nullptr ? QString::fromUtf8(dir) : QStringLiteral(QZ_SHOT_DIR);
    QDir().mkpath(path);
    return path;
}

void spin(int ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
}

// What the screen shows in the rectangle, saved under name.
QImage shoot(const QRect& rect, const QString& name) {
    QImage image = QGuiApplication::primaryScreen()
                       ->grabWindow(0, rect.x(), rect.y(), rect.width(), rect.height())
                       .toImage();
    image.save(shotDir() + QLatin1Char('/') + name + QStringLiteral(".png"));
    return image;
}

// The window type and transient-for properties as the window manager sees them.
std::string xprop(WId window) {
    const std::string cmd =
        "xprop -id " + std::to_string(window) + " _NET_WM_WINDOW_TYPE WM_TRANSIENT_FOR";
    std::string out;
    if (FILE* pipe = ::popen(cmd.c_str(), "r")) {
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) {
            out += buffer;
        }
        ::pclose(pipe);
    }
    return out;
}

int distinctColours(const QImage& image) {
    QSet<QRgb> seen;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            seen.insert(image.pixel(x, y));
        }
    }
    return int(seen.size());
}

bool hasColourNear(const QImage& image, const QColor& c, int tolerance = 12) {
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor p = image.pixelColor(x, y);
            if (std::abs(p.red() - c.red()) <= tolerance &&
                std::abs(p.green() - c.green()) <= tolerance &&
                std::abs(p.blue() - c.blue()) <= tolerance) {
                return true;
            }
        }
    }
    return false;
}

class ViewsTest : public ::testing::Test {
  protected:
    BrandPalette palette{false};
};

TEST_F(ViewsTest, SwitchHudForAConversionAndAnUndo) {
    SwitchHudView view(palette);
    ASSERT_TRUE(view.isLoaded()) << view.errors().toStdString();
    struct Case {
        const char* name;
        SwitchHudState state;
        BrandColor track;
    };
    const Case cases[] = {
        {"hud-conversion",
         {true, true, "EN → RU", "ghbdtn → привет", false, 1.0},
         BrandColor::brand},
        {"hud-undo",
         {false, false, "Отменено · в исключения", "привет → ghbdtn", true, 1.0},
         BrandColor::warn},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        view.update(c.state);
        view.placeAndRaise();
        spin(600);
        const QRect frame = view.window().geometry();
        EXPECT_EQ(frame.size(), QSize(280, 84));
        EXPECT_EQ(frame.top(), 6); // under the top edge of the screen (no panels here)
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        EXPECT_LE(std::abs(frame.center().x() - screen.center().x()), 1);
        const QImage shot = shoot(frame, QString::fromUtf8(c.name));
        EXPECT_GT(distinctColours(shot), 20) << "rendered empty";
        EXPECT_TRUE(hasColourNear(shot, QZBrand::color(c.track, false)));
        EXPECT_TRUE(hasColourNear(shot, QColor(Qt::white), 2)); // the knob, the body
        EXPECT_FALSE(view.window().isActive());
    }
    view.remove();
    spin(100);
    EXPECT_FALSE(view.window().isVisible());
}

class OfferedUpdate : public UpdateStatusSource {
  public:
    bool offering = true;
    bool installable = true;
    void setOffering(bool on, bool canInstallIt = true) {
        offering = on;
        installable = canInstallIt;
        notifyChanged();
    }
    bool canInstall() const override { return installable; }
    std::optional<UpdateOffer> availableUpdate() const override {
        if (!offering) {
            return std::nullopt;
        }
        return UpdateOffer{"0.2.0", "Окно настроек и поиск приложений для исключений."};
    }
    bool isChecking() const override { return false; }
    bool isInstalling() const override { return false; }
    std::string statusMessage() const override {
        return offering ? "Найдена новая версия 0.2.0" : "";
    }
    std::string runningVersion() const override { return "0.1.0"; }
    void checkForUpdates(bool) override {}
    void installAvailableUpdate(bool) override {}
};

PopoverFacts activeFacts() {
    PopoverFacts f;
    f.trusted = true;
    f.tapActive = true;
    f.frontmostName = "Текстовый редактор";
    f.frontmostId = "org.gnome.TextEditor";
    return f;
}

TEST_F(ViewsTest, PopoverInItsMainStates) {
    qz::testing::TempDir temp;
    settings::SettingsPaths paths{temp / "config.json", temp / "copy", temp / "autostart"};
    settings::AppSettings store(paths, "/usr/bin/qz-reraduvu");
    for (int i = 0; i < 3; ++i) {
        store.recordConversion();
    }
    SettingsModel settingsModel(store, {}, {});
    const auto watch =
        store.onChange.subscribe([&](settings::Setting s) { settingsModel.settingChanged(s); });
    int retries = 0;
    PopoverActions actions;
    actions.retryInputAccess = [&] { ++retries; };
    PopoverModel model(palette, store, std::move(actions));
    OfferedUpdate offer;
    offer.offering = false;
    UpdateModel updates(offer);
    PopoverWindow popover(palette, model, settingsModel, updates);
    ASSERT_TRUE(popover.isLoaded()) << popover.errors().toStdString();
    struct Case {
        const char* name;
        PopoverFacts facts;
        const char* badge;
        bool offer = false;
        bool installable = true;
        bool permission = false;
    };
    std::vector<Case> cases;
    cases.push_back({"popover-active", activeFacts(), "Активен"});
    auto paused = activeFacts();
    paused.paused = true;
    cases.push_back({"popover-paused", paused, "Пауза"});
    auto noAccess = activeFacts();
    noAccess.tapActive = false;
    noAccess.permissionReason = "Расширение XInput2 недоступно на этом X-сервере.";
    cases.push_back({"popover-no-permission", noAccess, "Нет доступа", false, true, true});
    // A Wayland session without an input method for us: running, for the X11 windows only.
    auto partial = activeFacts();
    partial.partialReach = true;
    partial.permissionTitle = "Исправление не во всех окнах";
    partial.permissionReason = "GNOME в сеансе Wayland не даёт программам видеть клавиши "
                               "других окон и набирать в них.";
    cases.push_back({"popover-wayland-partial", partial, "Активен"});
    auto excluded = activeFacts();
    excluded.frontmostExcluded = true;
    cases.push_back({"popover-excluded", excluded, "Исключено"});
    auto withLast = activeFacts();
    withLast.lastConversion = PopoverFacts::Conversion{"ghbdtn", "привет", true};
    cases.push_back({"popover-last-conversion", withLast, "Активен"});
    auto notice = activeFacts();
    notice.settingsNotice = "Файл настроек config.json не прочитан (не разобран как объект "
                            "JSON) и сохранён как config.json.bad-20261218-061500.";
    cases.push_back({"popover-settings-notice", notice, "Активен"});
    cases.push_back({"popover-update", activeFacts(), "Активен", true});
    // Installed by the package manager: the offer without the install button.
    cases.push_back({"popover-update-package", activeFacts(), "Активен", true, false});

    // Its switches are the settings' own properties, both ways.
    auto* root = popover.window().rootObject();
    const std::pair<const char*, settings::Setting> switches[] = {
        {"autoSwitch", settings::Setting::autoSwitchEnabled},
        {"showHud", settings::Setting::showSwitchHUD},
        {"playSound", settings::Setting::playSound}};
    for (const auto& [name, setting] : switches) {
        SCOPED_TRACE(name);
        auto* item = root->findChild<QQuickItem*>(QString::fromUtf8(name));
        ASSERT_NE(item, nullptr);
        const bool before = item->property("checked").toBool();
        EXPECT_EQ(std::get<bool>(store.value(setting)), before);
        QMetaObject::invokeMethod(item, "toggled", Q_ARG(bool, !before));
        EXPECT_EQ(std::get<bool>(store.value(setting)), !before);
        EXPECT_EQ(item->property("checked").toBool(), !before);
        QMetaObject::invokeMethod(item, "toggled", Q_ARG(bool, before));
    }
    EXPECT_FALSE(store.playSound());
    store.set(&settings::PersistedConfig::playSound, true);
    EXPECT_TRUE(
        root->findChild<QQuickItem*>(QStringLiteral("playSound"))->property("checked").toBool());
    store.set(&settings::PersistedConfig::playSound, false);

    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        model.setFacts(c.facts);
        offer.setOffering(c.offer, c.installable);
        EXPECT_EQ(model.badgeText().toStdString(), c.badge);
        EXPECT_EQ(model.sessionText(), QStringLiteral("Исправлений за сессию: 3"));
        popover.show(QRect(1200, 0, 24, 24));
        spin(400);
        const QRect frame = popover.window().geometry();
        EXPECT_EQ(frame.width(), 356);
        EXPECT_GE(frame.height(), 240);
        EXPECT_EQ(frame.top(), 8);
        EXPECT_EQ(frame.right() + 1, QGuiApplication::primaryScreen()->geometry().width() - 10);
        const QImage shot = shoot(frame, QString::fromUtf8(c.name));
        EXPECT_GT(distinctColours(shot), 40) << "rendered empty";
        EXPECT_TRUE(hasColourNear(shot, model.badgeBackground(), 3));
        if (c.offer) {
            EXPECT_TRUE(hasColourNear(shot, QZBrand::color(BrandColor::brandSoft, false), 2));
            const auto* install = popover.window().rootObject()->findChild<QQuickItem*>(
                QStringLiteral("installButton"));
            ASSERT_NE(install, nullptr);
            EXPECT_EQ(install->isVisible(), c.installable);
        }
        // The card's button tries the input hook again and leaves the panel open on the
        // outcome.
        const auto* retry = popover.window().rootObject()->findChild<QQuickItem*>(
            QStringLiteral("retryInputButton"));
        ASSERT_NE(retry, nullptr);
        EXPECT_EQ(retry->isVisible(), c.permission);
        const auto* card =
            popover.window().rootObject()->findChild<QQuickItem*>(QStringLiteral("permissionCard"));
        ASSERT_NE(card, nullptr);
        EXPECT_EQ(card->isVisible(), c.permission || c.facts.partialReach);
        if (c.permission) {
            QMetaObject::invokeMethod(const_cast<QQuickItem*>(retry), "clicked");
            spin(50);
            EXPECT_EQ(retries, 1);
            EXPECT_TRUE(popover.isVisible());
        }
        popover.dismiss();
        spin(50);
    }
}

// A long personal list makes only the rows in view, whatever its length.
TEST_F(ViewsTest, TheDictionaryPageMakesOnlyTheRowsInView) {
    qz::testing::TempDir temp;
    settings::SettingsPaths paths{temp / "config.json", temp / "copy", temp / "autostart"};
    settings::AppSettings store(paths, "/usr/bin/qz-reraduvu");
    std::vector<std::string> words;
    for (int i = 0; i < 100'000; ++i) {
        words.push_back("слово" + std::to_string(i));
    }
    store.set(&settings::PersistedConfig::userExceptions, words);
    SettingsModel model(store, {}, {});
    OfferedUpdate offer;
    UpdateModel updates(offer);
    SettingsWindow window(palette, model, updates);
    ASSERT_TRUE(window.isLoaded()) << window.errors().toStdString();
    QQuickItem* root = window.window().rootObject();
    root->setProperty("selectedTab", 2);
    window.open();
    spin(300);
    auto* rows = root->findChild<QQuickItem*>(QStringLiteral("wordRows"));
    ASSERT_NE(rows, nullptr);
    EXPECT_EQ(rows->property("count").toInt(), 100'000);
    auto* content = qvariant_cast<QQuickItem*>(rows->property("contentItem"));
    ASSERT_NE(content, nullptr);
    EXPECT_GT(content->childItems().size(), 0);
    EXPECT_LT(content->childItems().size(), 100);
}

TEST_F(ViewsTest, SettingsWindowRendersEachPage) {
    qz::testing::TempDir temp;
    settings::SettingsPaths paths{temp / "config.json", temp / "copy", temp / "autostart"};
    settings::AppSettings store(paths, "/usr/bin/qz-reraduvu");
    store.set(&settings::PersistedConfig::excludedApps,
              {"org.gnome.TextEditor", "XTerm", "org.keepassxc.KeePassXC"});
    store.addUserException("докер");
    store.addUserException("figma");
    store.set(&settings::PersistedConfig::totalConversions, 1284);
    qz::testing::writeFile(temp / "apps/org.gnome.TextEditor.desktop",
                           "[Desktop Entry]\nType=Application\nName=Текстовый редактор\n");
    qz::testing::writeFile(temp / "apps/xterm.desktop", "[Desktop Entry]\nType=Application\n"
                                                        "Name=XTerm\nStartupWMClass=XTerm\n");
    qz::testing::writeFile(temp / "apps/org.mozilla.firefox.desktop",
                           "[Desktop Entry]\nType=Application\nName=Firefox\n");
    qz::testing::writeFile(temp / "NOTICES.txt",
                           "Языковые данные: частоты слов и триграмм, лицензия MIT.\n");
    SettingsFacts facts{"0.1.0", "x86_64", temp / "NOTICES.txt", "", {temp / "apps"}};
    SettingsModel model(store, facts, {});
    const auto following =
        store.onChange.subscribe([&](settings::Setting s) { model.settingChanged(s); });
    OfferedUpdate offer;
    UpdateModel updates(offer);
    SettingsWindow window(palette, model, updates);
    ASSERT_TRUE(window.isLoaded()) << window.errors().toStdString();
    QQuickItem* root = window.window().rootObject();

    const struct {
        const char* name;
        int tab;
        const char* page;
        bool dark;
    } cases[] = {
        {"settings-general", 0, "page-general", false},
        {"settings-apps", 1, "page-apps", false},
        {"settings-dictionary", 2, "page-dictionary", false},
        {"settings-about", 3, "page-about", false},
        {"settings-general-dark", 0, "page-general", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        palette.setDark(c.dark);
        root->setProperty("selectedTab", c.tab);
        window.open();
        spin(500);
        EXPECT_EQ(window.window().title().toStdString(), "Настройки QZ Reraduvu");
        const QRect frame = window.window().geometry();
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        EXPECT_EQ(frame.size(),
                  QSize(std::min(screen.width() - 32, 540), std::min(screen.height() - 64, 490)));
        EXPECT_LE(std::abs(frame.center().x() - screen.center().x()), 1);
        const auto* page = root->findChild<QQuickItem*>(QString::fromUtf8(c.page));
        ASSERT_NE(page, nullptr);
        EXPECT_TRUE(page->isVisible());
        EXPECT_GT(page->height(), 100);
        const QImage shot = shoot(frame, QString::fromUtf8(c.name));
        EXPECT_GT(distinctColours(shot), 40) << "rendered empty";
        EXPECT_TRUE(hasColourNear(shot, QZBrand::color(BrandColor::bg, c.dark), 2));
        EXPECT_TRUE(hasColourNear(shot, QZBrand::color(BrandColor::brandLight, c.dark), 8));
    }
    palette.setDark(false);

    // The application picker over the exclusions page.
    root->setProperty("selectedTab", 1);
    model.refreshInstalledApps();
    root->setProperty("pickerOpen", true);
    spin(400);
    const auto* list = root->findChild<QQuickItem*>(QStringLiteral("installedApps"));
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(list->isVisible());
    const QImage picker = shoot(window.window().geometry(), QStringLiteral("settings-apps-picker"));
    EXPECT_GT(distinctColours(picker), 40);
    root->setProperty("pickerOpen", false);

    // Without the taskbar entry it is a utility window transient for the program's group,
    // which taskbars leave out; with it, a normal window of its own.
    for (bool shown : {false, true, false}) {
        SCOPED_TRACE(shown);
        window.setTaskbarEntry(shown);
        spin(300);
        EXPECT_TRUE(window.isVisible());
        const std::string props = xprop(window.window().winId());
        EXPECT_EQ(props.find("_NET_WM_WINDOW_TYPE_UTILITY") == std::string::npos, shown) << props;
        EXPECT_EQ(props.find("WM_TRANSIENT_FOR(WINDOW)") == std::string::npos, shown) << props;
    }
    // Closing hides the same window; opening again shows it with its page.
    window.window().close();
    spin(100);
    EXPECT_FALSE(window.isVisible());
    window.open();
    spin(200);
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(root->property("selectedTab").toInt(), 1);
    window.window().hide();
}

TEST_F(ViewsTest, ThePaletteFollowsTheDesktopsTheme) {
    const QPalette original = QGuiApplication::palette();
    ThemeWatcher watcher(palette);
    int changes = 0;
    QObject::connect(&palette, &BrandPalette::changed, [&] { ++changes; });
    QPalette dark = original;
    dark.setColor(QPalette::Window, QColor(30, 30, 32));
    QGuiApplication::setPalette(dark);
    spin(50);
    EXPECT_TRUE(palette.dark());
    QPalette light = original;
    light.setColor(QPalette::Window, QColor(240, 240, 240));
    QGuiApplication::setPalette(light);
    spin(50);
    EXPECT_FALSE(palette.dark());
    EXPECT_EQ(changes, 2);
    QGuiApplication::setPalette(original);
}

TEST_F(ViewsTest, TrayIconSitsInTheTrayInEachState) {
    TrayIcon tray([] {});
    ASSERT_TRUE(tray.show()) << "no tray host";
    spin(800);
    const QRect where = tray.geometry();
    ASSERT_FALSE(where.isEmpty());
    const struct {
        TrayIconState state;
        const char* name;
        QColor outline;
    } cases[] = {
        {TrayIconState::active, "tray-active", QColor::fromRgbF(0.91f, 0.22f, 0.46f)},
        {TrayIconState::paused, "tray-paused", QColor()},
        {TrayIconState::needsPermission, "tray-needs-permission",
         QColor::fromRgbF(0.96f, 0.68f, 0.14f)},
        {TrayIconState::flash, "tray-flash", QColor::fromRgbF(0.16f, 0.78f, 0.38f)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        tray.setState(c.state);
        spin(300);
        const QImage shot = shoot(where, QString::fromUtf8(c.name));
        EXPECT_GT(distinctColours(shot), 3) << "rendered empty";
        if (c.outline.isValid()) {
            EXPECT_TRUE(hasColourNear(shot, c.outline, 30));
        }
    }
}

} // namespace
} // namespace qz::ui

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (GTEST_FLAG_GET(list_tests)) {
        return RUN_ALL_TESTS(); // test discovery at build time needs no display
    }
    qz::testing::XvfbSession x;
    if (!x.ok()) {
        std::fprintf(stderr, "no X display: %s\n", x.error().c_str());
        return 1;
    }
    ::setenv("DISPLAY", x.display().c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    ::setenv("QT_QUICK_BACKEND", "software", 1);
    const pid_t tray =
        x.spawn({"trayer", "--edge", "top", "--align", "right", "--widthtype", "request",
                 "--height", "24", "--transparent", "false", "--tint", "0xd8d8d8"});
    ::usleep(500 * 1000);
    int status = 0;
    {
        QApplication app(argc, argv);
        status = RUN_ALL_TESTS();
    }
    if (tray > 0) {
        x.end(tray);
    }
    return status;
}
