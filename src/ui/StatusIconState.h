#pragma once

// Which icon the tray shows, and the short flash after each conversion that
// later conversions extend. No Qt: the timing runs on the injected main queue.

#include "platform/Lifetime.h"
#include "platform/MainQueue.h"

#include <functional>

namespace qz::ui {

enum class TrayIconState { active, paused, needsPermission, flash };

struct StatusInputs {
    bool trusted = false; // the input hook can be installed
    bool tapActive = false;
    bool paused = false;
    bool autoSwitchEnabled = true;
};

// The steady state: no hook means no access; paused or automatic correction off reads as paused.
TrayIconState statusIconState(const StatusInputs& inputs);

class StatusIconController {
  public:
    static constexpr double flashDuration = 0.65;
    static constexpr double refreshPeriod = 2.0;

    StatusIconController(platform::MainQueue& queue, std::function<StatusInputs()> read,
                         std::function<void(TrayIconState)> show);

    // Shows the steady state, unless a flash is on: the flash ends with its own refresh.
    void refresh();
    // Queued even on the main thread; only the last of overlapping flashes ends it.
    void flash();
    // Refreshes every refreshPeriod from now on.
    void startPeriodicRefresh();

    bool isFlashing() const { return isFlashing_; }

  private:
    platform::MainQueue& queue_;
    std::function<StatusInputs()> read_;
    std::function<void(TrayIconState)> show_;
    bool isFlashing_ = false;
    platform::Timer flashEnd_;
    platform::Timer refreshTimer_;
    platform::LifetimeToken lifetime_;
};

} // namespace qz::ui
