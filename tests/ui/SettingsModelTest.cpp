// The settings window's model: every setting as a property the views read and
// write through the settings store (saved at once, with its effects), the lists'
// actions and the installed applications offered for exclusion. QML runs here
// without a display.

#include "ui/SettingsModel.h"

#include "logsettings/TestSupport.h"
#include "settings/AppSettings.h"
#include "settings/SettingFields.h"

#include <QCoreApplication>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <gtest/gtest.h>
#include <memory>

namespace qz::ui {
namespace {

using qz::testing::readFile;
using qz::testing::TempDir;
using qz::testing::writeFile;
using settings::Setting;
using Strings = std::vector<std::string>;

class SettingsModelTest : public ::testing::Test {
  protected:
    SettingsModelTest() {
        paths.configFile = temp / "config/config.json";
        paths.secondCopyFile = temp / "data/copy";
        paths.autostartFile = temp / "autostart/forge.qz.reraduvu.desktop";
        store = std::make_unique<settings::AppSettings>(paths, "/usr/bin/qz-reraduvu");
        writeFile(temp / "apps/org.gnome.TextEditor.desktop",
                  "[Desktop Entry]\nType=Application\nName=Текстовый редактор\n");
        writeFile(temp / "apps/xterm.desktop",
                  "[Desktop Entry]\nType=Application\nName=XTerm\nStartupWMClass=XTerm\n");
        SettingsFacts facts{"0.1.0", "x86_64", temp / "NOTICES.txt", "", {temp / "apps"}};
        model = std::make_unique<SettingsModel>(*store, facts, SettingsActions{});
        // As the composition root wires it.
        following = store->onChange.subscribe([this](Setting s) { model->settingChanged(s); });
        engine.rootContext()->setContextProperty(QStringLiteral("settings"), model.get());
    }

    // Runs one line of QML with `settings` in scope.
    void run(const char* statement) {
        QQmlComponent component(&engine);
        component.setData(QByteArray("import QtQuick\nItem { Component.onCompleted: { ") +
                              statement + " } }",
                          QUrl());
        std::unique_ptr<QObject> object(component.create());
        ASSERT_TRUE(object) << component.errorString().toStdString();
    }
    settings::PersistedConfig saved() const {
        return settings::decodeConfig(readFile(paths.configFile))
            .value_or(settings::PersistedConfig{});
    }
    QVariant get(const char* key) const { return model->value(QString::fromUtf8(key)); }

    TempDir temp;
    settings::SettingsPaths paths;
    std::unique_ptr<settings::AppSettings> store;
    std::unique_ptr<SettingsModel> model;
    platform::Subscription following;
    QQmlEngine engine;
};

TEST_F(SettingsModelTest, EverySettingIsAPropertyWithTheStoresValue) {
    settings::forEachSettingField([&](const auto& field) {
        EXPECT_TRUE(model->contains(QString::fromUtf8(field.key.data(), int(field.key.size()))))
            << field.key;
    });
    EXPECT_EQ(get("autoSwitchEnabled"), QVariant(true));
    EXPECT_EQ(get("playSound"), QVariant(false));
    EXPECT_EQ(get("secondaryHotkey"), QVariant(QStringLiteral("altSpace")));
    EXPECT_EQ(get("secondaryHotkeyIndex"), QVariant(0));
    EXPECT_EQ(get("hotkeyTitles").toStringList(),
              (QStringList{"Alt+Space", "Ctrl+Shift+L", "Alt+R", "Выключен"}));
    EXPECT_EQ(get("userExceptions").toStringList(), (QStringList{"вк", "тг", "vk", "tg"}));
    EXPECT_EQ(get("sessionConversions").toLongLong(), 0);
    EXPECT_EQ(get("versionLine").toString(), QStringLiteral("Версия 0.1.0 · Linux x86_64"));
    EXPECT_EQ(get("updateServerURL").toString(),
              QStringLiteral("https://updates.qz-reraduvu.forge/"));
}

TEST_F(SettingsModelTest, WritesFromTheViewGoThroughTheStore) {
    run("settings.playSound = true; settings.doubleShiftEnabled = false;"
        "settings.launchAtLogin = true; settings.secondaryHotkeyIndex = 3");
    EXPECT_TRUE(store->playSound());
    EXPECT_TRUE(saved().playSound);
    EXPECT_FALSE(saved().doubleShiftEnabled);
    EXPECT_EQ(saved().secondaryHotkey, settings::SecondaryHotkey::disabled);
    EXPECT_EQ(get("secondaryHotkey"), QVariant(QStringLiteral("disabled")));
    EXPECT_TRUE(std::filesystem::exists(paths.autostartFile)); // the store's effect ran
    EXPECT_EQ(get("playSound"), QVariant(true));

    // What does not fit, and what is not a setting, stays as it is.
    run("settings.secondaryHotkey = 'OptionSpace'; settings.secondaryHotkeyIndex = 9;"
        "settings.sessionConversions = 5; settings.totalConversions = 'many'");
    EXPECT_EQ(store->secondaryHotkey(), settings::SecondaryHotkey::disabled);
    EXPECT_EQ(get("secondaryHotkeyIndex"), QVariant(3));
    EXPECT_EQ(store->sessionConversions(), 0);
    EXPECT_EQ(get("sessionConversions").toLongLong(), 0);
    EXPECT_EQ(store->totalConversions(), 0);
}

TEST_F(SettingsModelTest, BindingsFollowTheStore) {
    QQmlComponent component(&engine);
    component.setData("import QtQuick\nItem { property bool sound: settings.playSound;"
                      " property int words: settings.userExceptions.length;"
                      " property int hotkey: settings.secondaryHotkeyIndex }",
                      QUrl());
    std::unique_ptr<QObject> view(component.create());
    ASSERT_TRUE(view) << component.errorString().toStdString();
    EXPECT_FALSE(view->property("sound").toBool());
    EXPECT_EQ(view->property("words").toInt(), 4);
    // Changed by others: the engine's Esc undo, a hand edit read back, the panel.
    store->set(&settings::PersistedConfig::playSound, true);
    store->addUserException("докер");
    store->set(&settings::PersistedConfig::secondaryHotkey, settings::SecondaryHotkey::altR);
    EXPECT_TRUE(view->property("sound").toBool());
    EXPECT_EQ(view->property("words").toInt(), 5);
    EXPECT_EQ(view->property("hotkey").toInt(), 2);
}

TEST_F(SettingsModelTest, TheListsActionsAndTheirRows) {
    run("settings.addWord('  Figma '); settings.addWord('вк'); settings.removeWord('TG')");
    EXPECT_EQ(store->userExceptions(), (Strings{"figma", "вк", "тг", "vk"}));
    EXPECT_EQ(get("userExceptions").toStringList(), (QStringList{"figma", "вк", "тг", "vk"}));
    EXPECT_TRUE(model->canAddWord(QStringLiteral(" x ")));
    EXPECT_FALSE(model->canAddWord(QStringLiteral("  ")));

    store->set(&settings::PersistedConfig::excludedApps,
               {"org.gnome.TextEditor", "com.todesktop.230313mzl4w4u92"});
    const auto rows = get("excludedAppRows").toList();
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].toMap().value("name").toString(), QStringLiteral("Текстовый редактор"));
    EXPECT_EQ(rows[1].toMap().value("name").toString(), QStringLiteral("230313mzl4w4u92"));
    EXPECT_EQ(rows[1].toMap().value("id").toString(),
              QStringLiteral("com.todesktop.230313mzl4w4u92"));
    run("settings.toggleExcluded('org.gnome.TextEditor')");
    EXPECT_EQ(get("excludedAppRows").toList().size(), 1);
}

TEST_F(SettingsModelTest, PickingAnInstalledApplicationExcludesItsWindowIdentifiers) {
    store->set(&settings::PersistedConfig::excludedApps, {"XTerm"});
    model->refreshInstalledApps();
    const auto offered = get("installedApps").toList();
    ASSERT_EQ(offered.size(), 2);
    EXPECT_EQ(offered[0].toMap().value("name").toString(), QStringLiteral("XTerm"));
    // XTerm's class is there already: only its desktop-file id is appended.
    model->excludeApplication(0);
    EXPECT_EQ(saved().excludedApps, (Strings{"XTerm", "xterm"}));
    // Picking it again changes nothing; an index out of range neither.
    std::filesystem::remove(paths.configFile);
    model->excludeApplication(0);
    model->excludeApplication(7);
    EXPECT_FALSE(std::filesystem::exists(paths.configFile));
    model->excludeApplication(1);
    EXPECT_EQ(store->excludedApps(), (Strings{"XTerm", "xterm", "org.gnome.TextEditor"}));
}

TEST_F(SettingsModelTest, NoticesFromTheFileOrTheBuiltInLine) {
    EXPECT_TRUE(model->notices().contains(QStringLiteral("MIT")));
    writeFile(temp / "NOTICES.txt", "Словари: лицензия CC BY-SA 4.0\n");
    EXPECT_EQ(model->notices(), QStringLiteral("Словари: лицензия CC BY-SA 4.0\n"));
}

} // namespace
} // namespace qz::ui

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
