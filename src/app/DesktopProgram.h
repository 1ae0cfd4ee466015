#pragma once

// The composition root: builds the log, the settings, the language data, the
// desktop's services (X11 or the Wayland input method), the layout subsystem, the engine and the
// updater, wires the observers of system events, and starts and stops the engine.

#include "app/BackendChoice.h"
#include "app/QtMainQueue.h"
#include "platform/SteadyClock.h"
#include "platform/Subscription.h"
#include "platform/ThreadSerialQueue.h"
#include "ui/Brand.h"
#include "ui/SwitchHudPresenter.h"

#include <QObject>
#include <QTimer>
#include <memory>
#include <string>
#include <vector>

namespace qz::detection {
class LayoutData;
}
namespace qz::engine {
class Engine;
}
namespace qz::layouts {
class DynamicKeymap;
class LayoutManager;
} // namespace qz::layouts
namespace qz::privacy {
class SecureInputPolicy;
}
namespace qz::replacement {
class TextReplacer;
}
namespace qz::platform {
class Desktop;
}
namespace qz::settings {
class AppSettings;
}
namespace qz::ui {
class PopoverModel;
class PopoverWindow;
class SettingsModel;
class SettingsWindow;
class ThemeWatcher;
class UpdateModel;
class StatusIconController;
class SwitchHudView;
class TrayIcon;
} // namespace qz::ui

namespace qz::app {

class DesktopProgram {
  public:
    DesktopProgram(QObject& context, std::string executablePath);
    ~DesktopProgram();

    // Opens the chosen backend (X11 for the XWayland windows when the compositor's input
    // method cannot be had) and starts the engine; false (with the reason) when none opens.
    bool start(const BackendChoice& choice, std::string& error);
    // The backend that runs (or was last tried) and what limits it.
    const BackendChoice& backend() const { return backend_; }
    // Stops the engine; the log line of the termination is written.
    void stop();
    // A second copy asked this one to come forward.
    void bringForward();
    // Sized and centred on the screen, in front; the same window every time.
    void openSettingsWindow();

  private:
    bool openDesktop(std::string& error);
    void startHud();
    void startStatusIcon();
    void startPopover();
    void startSettingsWindow();
    // The update check on its schedule, fed to the popover and the About page.
    void startUpdater();
    // A failed install the user asked for: the program comes forward with a modal alert.
    void presentUpdateAlert(const std::string& title, const std::string& text);
    // Hands the engine's and the settings' current values to the popover.
    void refreshPopover();
    // Left or right click on the tray icon.
    void toggleMenuPanel();

    std::string executablePath_;
    BackendChoice backend_;
    platform::SteadyClock clock_;
    QtMainQueue mainQueue_;
    platform::ThreadSerialQueue synthQueue_;
    ui::BrandPalette palette_;
    std::unique_ptr<ui::SwitchHudView> hudView_;
    ui::SwitchHudPresenter hud_;
    std::unique_ptr<settings::AppSettings> settings_;
    std::unique_ptr<platform::Desktop> desktop_;
    std::unique_ptr<layouts::DynamicKeymap> keymap_;
    std::unique_ptr<layouts::LayoutManager> layout_;
    std::unique_ptr<privacy::SecureInputPolicy> policy_;
    std::unique_ptr<replacement::TextReplacer> replacer_;
    std::unique_ptr<engine::Engine> engine_;
    std::unique_ptr<ui::TrayIcon> tray_;
    std::unique_ptr<ui::StatusIconController> statusIcon_;
    std::unique_ptr<ui::PopoverModel> popoverModel_;
    std::unique_ptr<ui::PopoverWindow> popover_;
    struct Updater;
    std::unique_ptr<Updater> updater_;
    std::unique_ptr<ui::UpdateModel> updateModel_;
    std::unique_ptr<ui::SettingsModel> settingsModel_;
    std::unique_ptr<ui::SettingsWindow> settingsWindow_;
    std::unique_ptr<ui::ThemeWatcher> themeWatcher_;
    std::unique_ptr<QTimer> configWatch_;
    std::vector<platform::Subscription> subscriptions_;
    bool stopped_ = false;
};

} // namespace qz::app
