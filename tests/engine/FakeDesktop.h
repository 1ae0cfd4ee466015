#pragma once

// The whole engine over a fake desktop in virtual time: a text field that
// shows what the user would see, US and Russian layouts, and a typist that
// presses physical keys the way a person does.

#include "detection/LayoutData.h"
#include "engine/Engine.h"
#include "fakes/FakeAccessibility.h"
#include "fakes/FakeDesktopServices.h"
#include "fakes/FakeInputHook.h"
#include "fakes/FakeInputSources.h"
#include "fakes/FakeKeyTranslator.h"
#include "fakes/FakeSelectionSource.h"
#include "fakes/FakeSyntheticKeyboard.h"
#include "fakes/FakeTextField.h"
#include "fakes/RecordingLog.h"
#include "fakes/VirtualTime.h"
#include "layouts/DynamicKeymap.h"
#include "layouts/LayoutManager.h"
#include "logsettings/TestSupport.h"
#include "privacy/SecureInputPolicy.h"
#include "replacement/TextReplacer.h"
#include "settings/AppSettings.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qz::testing {

class FakeDesktop {
  public:
    // Typing speed of the typist: time between two key presses.
    static constexpr double keyInterval = 0.125; // exact in binary, so windows are exact

    explicit FakeDesktop(const detection::LayoutData& data = detection::LayoutData::shared());
    ~FakeDesktop();

    // Builds the engine and starts it, as the program does at launch.
    void start();
    engine::Engine& engine() { return *engine_; }
    settings::AppSettings& settings() { return *settings_; }
    layouts::LayoutManager& layout() { return *layout_; }

    // The typist. Each press lets keyInterval of virtual time pass afterwards.
    // Returns true when the engine dropped the key.
    bool press(platform::KeyCode key, platform::ModifierFlags modifiers = 0);
    // Presses the keys that type this text on the active layout.
    void type(const std::string& text);
    // Presses the keys that type this text on the given layout, whatever layout is active.
    void typeKeysOf(const std::string& layoutId, const std::string& text);
    // A Shift press and release with nothing in between.
    void tapShift(platform::KeyCode shiftKey = KEY_LEFTSHIFT);
    void click();
    void wait(double seconds) { time.advance(seconds); }

    // Whether every character of the text has a key on that layout.
    bool canType(const std::string& layoutId, const std::string& text) const;

    std::string activeLayout() const;
    // Wall time the engine took to answer the last key press (benchmarks).
    double lastKeyDownSeconds() const { return lastKeyDownSeconds_; }
    bool lastPressDropped() const { return lastPressDropped_; }
    // Keys the engine asked to drop although the hook had not grabbed them.
    const std::vector<platform::KeyCode>& impossibleDrops() const { return impossibleDrops_; }
    // The hook held the last key press; it comes when the replacement is typed.
    bool lastPressHeld() const { return lastPressHeld_; }

    fakes::VirtualTime time;
    fakes::FakeTextField field;
    fakes::FakeInputHook hook;
    fakes::FakeSyntheticKeyboard keyboard{field};
    fakes::FakeInputSources sources = fakes::FakeInputSources::usRu();
    fakes::FakeKeyTranslator translator;
    fakes::FakeAccessibility accessibility{field};
    fakes::FakeSelectionSource selection;
    fakes::FakeWorkspace workspace;
    fakes::FakeSound sound;
    fakes::FakeSwitchHud hud;
    fakes::ScopedRecordingLog log;
    TempDir home;

  private:
    struct KeyStroke {
        platform::KeyCode key;
        bool shift;
    };
    std::optional<KeyStroke> keyFor(const std::string& layoutId,
                                    const std::string& character) const;
    bool deliver(platform::KeyCode key, platform::ModifierFlags modifiers);
    void pressForCharacter(const std::string& layoutId, const std::string& character);
    void showOnScreen(platform::KeyCode key, platform::ModifierFlags modifiers,
                      const std::string& chars);

    const detection::LayoutData& data_;
    std::unique_ptr<settings::AppSettings> settings_;
    std::unique_ptr<layouts::DynamicKeymap> keymap_;
    std::unique_ptr<layouts::LayoutManager> layout_;
    std::unique_ptr<privacy::SecureInputPolicy> policy_;
    std::unique_ptr<replacement::TextReplacer> replacer_;
    std::unique_ptr<engine::Engine> engine_;
    platform::Subscription layoutChanges_;
    platform::Subscription activations_;
    bool lastPressDropped_ = false;
    std::vector<platform::KeyCode> impossibleDrops_;
    bool lastPressHeld_ = false;
    double lastKeyDownSeconds_ = 0;
};

} // namespace qz::testing
