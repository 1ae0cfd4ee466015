#pragma once

// What the indicator shown after each conversion says, and when it appears,
// fades and leaves. No Qt: the window is behind HudSurface, time is the main
// queue's.

#include "platform/Lifetime.h"
#include "platform/MainQueue.h"
#include "platform/SwitchHud.h"

#include <functional>
#include <string>
#include <string_view>

namespace qz::ui {

struct SwitchHudState {
    bool isToCyrillic = true;
    bool knobAtRight = true;
    std::string directionText = "EN → RU";
    std::string previewText;
    bool isUndo = false;
    double opacity = 0.0;
};

// "from → to" with both words trimmed; only the start of `to` and "…" when the two are long
// together; empty when either word is blank.
std::string hudPreviewText(std::string_view fromWord, std::string_view toWord);

// The window that shows the state.
class HudSurface {
  public:
    virtual ~HudSurface() = default;
    virtual void update(const SwitchHudState& state) = 0;
    // Moves the window to the top centre of the screen under the pointer and raises it
    // without taking focus.
    virtual void placeAndRaise() = 0;
    // Takes the window off the screen.
    virtual void remove() = 0;
};

class SwitchHudPresenter : public platform::SwitchHud {
  public:
    static constexpr double knobDelay = 0.03;
    static constexpr double visibleFor = 1.15;
    static constexpr double fadeFor = 0.2;
    static constexpr std::size_t previewLimit = 29;
    static constexpr std::size_t previewKeep = 24;

    // makeSurface is called on the first show, on the main thread; the surface is kept.
    SwitchHudPresenter(platform::MainQueue& queue, std::function<HudSurface*()> makeSurface);

    // Any thread: the work is queued to the main thread.
    void show(bool toCyrillic, const std::string& fromWord, const std::string& toWord,
              bool isUndo) override;
    void hideNow();

    const SwitchHudState& state() const { return state_; }

  private:
    void showOnMain(bool toCyrillic, const std::string& fromWord, const std::string& toWord,
                    bool isUndo);
    void publish();

    platform::MainQueue& queue_;
    std::function<HudSurface*()> makeSurface_;
    HudSurface* surface_ = nullptr;
    SwitchHudState state_;
    platform::Timer hideTimer_;
    platform::Timer removeTimer_;
    platform::LifetimeToken lifetime_;
};

} // namespace qz::ui
