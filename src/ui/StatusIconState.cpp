#include "ui/StatusIconState.h"

namespace qz::ui {

MenubarIconState statusIconState(const StatusInputs& inputs) {
    if (!inputs.trusted || !inputs.tapActive) {
        return MenubarIconState::needsPermission;
    }
    if (inputs.paused || !inputs.autoSwitchEnabled) {
        return MenubarIconState::paused;
    }
    return MenubarIconState::active;
}

StatusIconController::StatusIconController(platform::MainQueue& queue,
                                           std::function<StatusInputs()> read,
                                           std::function<void(MenubarIconState)> show)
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
        show_(MenubarIconState::flash);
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
