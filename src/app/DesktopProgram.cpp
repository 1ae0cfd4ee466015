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

#include <chrono>
#include <future>
#include <memory>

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
      synthQueue_("forge.qz.reraduvu.synth") {}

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
    };

    engine_->start();
    if (!data.isLoaded()) {
        qzLog("app: языковые данные не загружены — исправление выключено");
    }
    if (!desktop_->accessibility().isTrusted()) {
        qzLog("app: доступа к вводу пока нет");
    }
    return true;
}

void DesktopProgram::stop() {
    if (stopped_ || !engine_) {
        return;
    }
    stopped_ = true;
    // A typing job under way finishes first (it releases every key it pressed), while
    // the objects it uses still exist; the hook then lets go of any keys it holds.
    auto drained = std::make_shared<std::promise<void>>();
    auto finished = drained->get_future();
    synthQueue_.async([drained] { drained->set_value(); });
    if (finished.wait_for(std::chrono::seconds(2)) != std::future_status::ready) {
        qzLog("app: набор текста не закончился за 2 с");
    }
    engine_->stop();
    engine::Engine::installShared(nullptr);
    qzLog("app: завершение работы");
}

void DesktopProgram::bringForward() {
    // Nothing to show yet: the program has no window of its own so far.
    qzLog("app: повторный запуск — программа уже работает");
}

} // namespace qz::app
