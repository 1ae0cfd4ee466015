#pragma once

// Routes what the global input hook sees: key presses to the engine's intake,
// mouse presses to its reset, the extra hotkey and a double Shift to manual
// conversion. Our own synthetic events pass untouched.

#include "platform/Clock.h"
#include "platform/InputHook.h"
#include "platform/Lifetime.h"
#include "platform/MainQueue.h"

#include <optional>

namespace qz::settings {
class AppSettings;
}

namespace qz::engine {

class Engine;

class KeyRouter : public platform::InputHandler {
  public:
    static constexpr double doubleShiftMaxGap = 0.38;

    KeyRouter(Engine& handler, platform::InputHook& hook, settings::AppSettings& settings,
              platform::Clock& clock, platform::MainQueue& mainQueue);
    ~KeyRouter() override;

    // Installs the hook; true when it runs.
    bool start();
    void stop();
    // Switches a hook that the system disabled back on.
    void ensureEnabled();
    // Claims the extra hotkey chosen in the settings; false when another program holds it.
    bool syncHotkey();
    bool isInstalled() const { return installed_; }

    bool handleKeyDown(const platform::KeyEvent& event) override;
    void handleKeyUp(const platform::KeyEvent& event) override;
    void handleModifiersChanged(const platform::ModifierEvent& event) override;
    void handleMouseDown(bool ownSynthetic) override;
    void handleUnseenTyping() override;

  private:
    bool isSecondaryHotkey(const platform::KeyEvent& event) const;
    void queueManualConversion();

    Engine* handler_;
    platform::InputHook& hook_;
    settings::AppSettings& settings_;
    platform::Clock& clock_;
    platform::MainQueue& mainQueue_;
    bool installed_ = false;
    // A combination another program holds is not ours: pressing it does nothing here.
    bool hotkeyClaimed_ = false;
    bool shiftDownClean_ = false;
    double lastCleanShiftTapAt_ = 0;
    platform::LifetimeToken lifetime_;
};

} // namespace qz::engine
