#pragma once

// Turns key presses into conversions: the key intake, the word-boundary
// correction, manual conversion and the Esc undo. Runs on the main thread.

#include "engine/KeyRouter.h"
#include "engine/KeystrokeBuffer.h"
#include "engine/LastConversionRecord.h"
#include "platform/Accessibility.h"
#include "platform/Clock.h"
#include "platform/InputHook.h"
#include "platform/Lifetime.h"
#include "platform/MainQueue.h"
#include "platform/Sound.h"
#include "platform/Subscription.h"
#include "platform/SwitchHud.h"
#include "platform/Workspace.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace qz::detection {
class LayoutData;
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
namespace qz::settings {
class AppSettings;
}

namespace qz::engine {

struct EngineServices {
    platform::Clock& clock;
    platform::MainQueue& mainQueue;
    platform::InputHook& inputHook;
    platform::Workspace& workspace;
    platform::Accessibility& accessibility;
    platform::Sound& sound;
    platform::SwitchHud& hud;
    layouts::LayoutManager& layout;
    layouts::DynamicKeymap& dynamicKeymap;
    replacement::TextReplacer& replacer;
    privacy::SecureInputPolicy& policy;
    settings::AppSettings& settings;
    const detection::LayoutData& data;
};

// The observable properties, for the views.
enum class EngineProperty { isTapActive, isPaused, lastConversion, frontmostApp };

class Engine {
  public:
    static constexpr double muteTimeout = 1.2;
    static constexpr double muteReleaseDelay = 0.035;
    static constexpr double watchdogPeriod = 2.5;
    static constexpr double undoWindow = 3.5;
    static constexpr double escapeReleaseMargin = 0.1;
    static constexpr double idleBeforeAnyKey = 9999;

    explicit Engine(EngineServices services);
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    void start();
    void stop();
    void setPaused(bool paused);
    void updateFrontmostApp();
    bool isFrontmostExcluded() const;
    // True drops the key event.
    bool handleKeyDown(const std::string& chars, platform::KeyCode keyCode,
                       platform::ModifierFlags flags);
    void handleMouseOrAppChange();
    // The screen got text the engine did not see (a held key repeating): the word being
    // typed is unknown until the next boundary.
    void forgetCurrentWord();
    void handleManualHotkey();
    void triggerDemoHUD();
    double secondsSinceLastKeystroke() const;

    bool isTapActive() const { return isTapActive_; }
    bool isPaused() const { return isPaused_; }
    const std::optional<LastConversionRecord>& lastConversion() const { return lastConversion_; }
    const std::string& frontmostAppName() const { return frontmostAppName_; }
    const std::string& frontmostAppId() const { return frontmostAppId_; }
    const KeystrokeBuffer& buffer() const { return buffer_; }
    KeyRouter& keyRouter() { return keyRouter_; }
    bool isMuted() const { return muted_; }
    const std::optional<LastConversionRecord>& lastAutoRecord() const { return lastAutoRecord_; }

    // Observed through subscriptions that end when dropped.
    platform::Observers<> onFlashStatusIcon;
    platform::Observers<> onStatusChange;
    platform::Observers<EngineProperty> onChange;

  private:
    // How a record that Esc may undo came about, beyond its fields.
    struct UndoOrigin {
        bool endedWithReturn = false; // the replacement pressed Return after the word
        bool fromCurrentWord = false; // a manual conversion of the word at the caret
    };

    bool handleWordBoundary(const std::string& boundary, platform::KeyCode keyCode,
                            platform::ModifierFlags flags);
    void noteKeyWhileMuted(const std::string& chars, platform::KeyCode keyCode,
                           platform::ModifierFlags flags);
    void convertSelection(const std::string& text,
                          std::function<bool(const std::string&)> writeBack);
    bool manualConversionAllowed();
    // False when the buffer holds no word to convert; the last finished word is not
    // converted when the request came after a line break typed behind it.
    bool convertBufferWord(bool lastWordBehindLineBreak);
    bool detectManualDirection(const std::string& text);
    void performEscUndo(const LastConversionRecord& record, UndoOrigin origin);

    bool releaseExpiredMute();
    void enterMuted();
    // Mutes and asks the hook to hold the user's keys until the replacement is typed.
    void enterMutedHoldingKeys();
    void endMuted(std::uint64_t job);
    // Ends the mute once the replacement is typed, then runs afterwards (the announcement:
    // the HUD, the sound and the tray's flash would keep the window server busy while it
    // takes the replacement in, and a replacement that was not typed shows nothing).
    std::function<void()> mutedCompletion(std::function<void()> afterwards = {});
    void conversionNotTyped(std::uint64_t job, bool toCyrillic);
    void setUndoRecord(std::optional<LastConversionRecord> record, UndoOrigin origin);
    void clearUndoRecord() { setUndoRecord(std::nullopt, UndoOrigin{}); }
    void publishConversion(LastConversionRecord record);
    void announce(bool toCyrillic, const std::string& from, const std::string& to, bool isUndo);
    void watchdogTick();
    void notify(EngineProperty property);
    void statusChanged();
    bool isValidTarget(std::string_view candidate, bool toCyrillic) const;

    EngineServices s_;
    KeystrokeBuffer buffer_;
    KeyRouter keyRouter_;
    bool isTapActive_ = false;
    bool isPaused_ = false;
    std::optional<LastConversionRecord> lastConversion_;
    std::string frontmostAppName_;
    std::string frontmostAppId_;
    bool muted_ = false;
    double mutedAt_ = 0;
    platform::Timer watchdogTimer_;
    std::optional<LastConversionRecord> lastAutoRecord_;
    UndoOrigin lastAutoOrigin_;
    platform::Timer undoExpiry_;
    platform::Timer muteRelease_;
    std::uint64_t muteJob_ = 0; // names the replacement that muted the engine last
    double lastKeystrokeAt_ = 0;
    bool wordStartMissed_ = false;       // the current word began while we were typing
    bool replacementDone_ = false;       // the muting replacement has been typed completely
    bool replacementToCyrillic_ = false; // the muting replacement's direction
    bool manualReadPending_ = false;     // a manual conversion waits for the selection read
    bool keysHeld_ = false;              // the hook holds the user's keys until it is typed
    std::uint64_t focusChanges_ = 0;     // clicks and application switches so far
    platform::LifetimeToken lifetime_;
};

} // namespace qz::engine
