#pragma once

// Every setting as a bindable property for the views, derived from the one list of
// settings: the views read settings.playSound and write settings.playSound = true, which
// goes through the settings store (saved at once, with its effects). Also the lists'
// actions, the installed applications for the picker and the About page's facts.

#include "settings/AppSettings.h"
#include "ui/InstalledApplications.h"

#include <QQmlPropertyMap>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace qz::ui {

struct SettingsFacts {
    std::string version;               // the running version
    std::string architecture;          // "x86_64"
    std::filesystem::path noticesFile; // THIRD_PARTY_NOTICES.txt; may be missing
    std::string downloadPage;          // opened by the About page's link
    // Where .desktop entries are looked for (tests give their own).
    std::vector<std::filesystem::path> applicationDirectories;
};

struct SettingsActions {
    std::function<void()> demoHud; // "Проверить иконку Switch HUD"
    std::function<void(const std::string&)> openAddress; // the download page
    std::function<void()> closeWindow, quit;             // the main menu's Ctrl+W and Ctrl+Q
};

class SettingsModel : public QQmlPropertyMap {
    Q_OBJECT
  public:
    SettingsModel(settings::AppSettings& settings, SettingsFacts facts, SettingsActions actions,
                  QObject* parent = nullptr);

    // The store changed a setting: the property follows.
    void settingChanged(settings::Setting which);

    Q_INVOKABLE bool canAddWord(const QString& text) const;
    Q_INVOKABLE void addWord(const QString& text);
    Q_INVOKABLE void removeWord(const QString& word);
    Q_INVOKABLE void toggleExcluded(const QString& id);
    // Reads the .desktop entries again for the picker (installedApps).
    Q_INVOKABLE void refreshInstalledApps();
    // Excludes the picker's entry: its identifiers not yet in the list, appended in one save.
    Q_INVOKABLE void excludeApplication(int index);
    Q_INVOKABLE void demoHud();
    Q_INVOKABLE void openDownloadPage();
    Q_INVOKABLE void closeWindow();
    Q_INVOKABLE void quit();
    // The licence notices, or the built-in line when the file is missing.
    Q_INVOKABLE QString notices() const;

    const std::vector<InstalledApplication>& installed() const { return installed_; }

  protected:
    QVariant updateValue(const QString& key, const QVariant& input) override;

  private:
    void publish(settings::Setting which);
    void publishExcludedApps();

    settings::AppSettings& settings_;
    SettingsFacts facts_;
    SettingsActions actions_;
    std::vector<InstalledApplication> installed_;
    std::vector<InstalledApplication> pickable_;
};

} // namespace qz::ui
