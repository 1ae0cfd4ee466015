#include "ui/StatusIconState.h"

namespace qz::ui {

TrayIconState statusIconState(const StatusInputs& inputs) {
    if (!inputs.trusted || !inputs.tapActive) {
        return TrayIconState::needsPermission;
    }
    if (inputs.paused || !inputs.autoSwitchEnabled) {
        return TrayIconState::paused;
    }
    return TrayIconState::active;
}

StatusIconController::StatusIconController(platform::MainQueue& queue,
                                           std::function<StatusInputs()> read,
                                           std::function<void(TrayIconState)> show)
    : queue_(queue), read_(std::move(read)), show_(std::move(show)) {}

void StatusIconController::refresh() {
    if (isFlashing_) {
        return;
    }
    show_(statusIconState(read_()));
}

void StatusIconController::flash() {
    queue_.post(lifetime_.guard([this] {
        flashEnd_.cancel();
        isFlashing_ = true;
        show_(TrayIconState::flash);
        flashEnd_ = queue_.after(flashDuration, lifetime_.guard([this] {
            isFlashing_ = false;
            refresh();
        }));
    }));
}

void StatusIconController::startPeriodicRefresh() {
    refreshTimer_ = queue_.every(refreshPeriod, lifetime_.guard([this] { refresh(); }));
}

} // namespace qz::ui
