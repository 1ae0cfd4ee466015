#include "app/DesktopProgram.h"

#include "detection/DataFiles.h"
#include "detection/LayoutData.h"
#include "engine/Engine.h"
#include "layouts/DynamicKeymap.h"
#include "layouts/LayoutManager.h"
#include "layouts/SecureInputPolicy.h"
#include "layouts/TextReplacer.h"
#include "log/Log.h"
#include "platform/x11/X11Desktop.h"
#include "settings/AppSettings.h"
#include "ui/StatusIconState.h"
#include "ui/SwitchHudView.h"
#include "ui/TrayIcon.h"

namespace qz::app {
namespace {

std::filesystem::path resourcesDirectory() {
    for (const auto& dir : detection::LayoutData::defaultSearchDirectories()) {
        std::error_code ec;
        if (std::filesystem::is_directory(dir, ec)) {
            return dir;
        }
    }
    return {};
}

} // namespace

DesktopProgram::DesktopProgram(QObject& context, std::string executablePath)
    : executablePath_(std::move(executablePath)), mainQueue_(context),
      synthQueue_("forge.qz.reraduvu.synth"), palette_(ui::QZBrand::desktopIsDark()),
      hud_(mainQueue_, [this] { return hudView_.get(); }) {}

DesktopProgram::~DesktopProgram() {
    stop();
}

bool DesktopProgram::start(std::string& error) {
    desktop_ = platform::x11::openX11Desktop(mainQueue_, clock_, resourcesDirectory(), error);
    if (!desktop_) {
        return false;
    }
    settings_ = std::make_unique<settings::AppSettings>(settings::SettingsPaths::fromEnvironment(),
                                                        executablePath_);
    // Loaded now, not at the first key press.
    const detection::LayoutData& data = detection::LayoutData::shared();
    hudView_ = std::make_unique<ui::SwitchHudView>(palette_);
    if (!hudView_->isLoaded()) {
        qzLog("app: индикатор не загружен: " + hudView_->errors().toStdString());
        hudView_.reset();
    }

    keymap_ = std::make_unique<layouts::DynamicKeymap>(desktop_->inputSources(),
                                                       desktop_->keyTranslator());
    layout_ = std::make_unique<layouts::LayoutManager>(desktop_->inputSources(), *keymap_,
                                                       *settings_, mainQueue_);
    policy_ = std::make_unique<layouts::SecureInputPolicy>(desktop_->accessibility());
    replacer_ = std::make_unique<layouts::TextReplacer>(layouts::TextReplacerServices{
        desktop_->keyboard(), synthQueue_, mainQueue_, clock_, *policy_, desktop_->accessibility(),
        desktop_->clipboard(), nullptr});
    engine_ = std::make_unique<engine::Engine>(engine::EngineServices{
        clock_, mainQueue_, desktop_->inputHook(), desktop_->workspace(), desktop_->accessibility(),
        desktop_->sound(), hud_, *layout_, *keymap_, *replacer_, *policy_, *settings_, data});
    engine::Engine::installShared(engine_.get());

    desktop_->workspace().setActivationObserver([this] {
        engine_->updateFrontmostApp();
        engine_->handleMouseOrAppChange();
    });
    desktop_->inputSources().setChangeObserver([this] { layout_->noteExternalLayoutChange(); });
    settings_->onChange = [this](settings::Setting which) {
        if (which == settings::Setting::secondaryHotkey) {
            engine_->eventTap().syncHotkey();
        }
        if (which == settings::Setting::autoSwitchEnabled && statusIcon_) {
            statusIcon_->refresh();
        }
    };

    startStatusIcon();
    engine_->start();
    statusIcon_->refresh();
    if (!data.isLoaded()) {
        qzLog("app: языковые данные не загружены — исправление выключено");
    }
    if (!desktop_->accessibility().isTrusted()) {
        qzLog("app: доступа к вводу пока нет");
    }
    return true;
}

void DesktopProgram::startStatusIcon() {
    tray_ = std::make_unique<ui::TrayIcon>([this] { toggleMenuPanel(); });
    statusIcon_ = std::make_unique<ui::StatusIconController>(
        mainQueue_,
        [this] {
            return ui::StatusInputs{desktop_->accessibility().isTrusted(), engine_->isTapActive(),
                                    engine_->isPaused(), settings_->autoSwitchEnabled()};
        },
        [this](ui::MenubarIconState state) { tray_->setState(state); });
    if (!tray_->show()) {
        // Corrections go on without an icon; the icon appears if a tray starts later.
        qzLog("app: области уведомлений (трея) нет — иконка не показана");
    }
    statusIcon_->startPeriodicRefresh();
    engine_->onFlashStatusIcon = [this] { statusIcon_->flash(); };
    engine_->onStatusChange = [this] {
        mainQueue_.post([this] {
            if (statusIcon_) {
                statusIcon_->refresh();
            }
        });
    };
}

void DesktopProgram::toggleMenuPanel() {
    // The popover is not there yet: the click only brings the icon up to date.
    statusIcon_->refresh();
}

void DesktopProgram::stop() {
    if (stopped_ || !engine_) {
        return;
    }
    stopped_ = true;
    engine_->stop();
    if (hudView_) {
        hudView_->remove();
    }
    engine_->onFlashStatusIcon = nullptr;
    engine_->onStatusChange = nullptr;
    statusIcon_.reset();
    tray_.reset();
    engine::Engine::installShared(nullptr);
    qzLog("app: завершение работы");
}

void DesktopProgram::bringForward() {
    // Nothing to show yet: the program has no window of its own so far.
    qzLog("app: повторный запуск — программа уже работает");
}

} // namespace qz::app
