#pragma once

// sway's IPC ($SWAYSOCK, the i3 framing): "input type:keyboard xkb_switch_layout N"
// switches every keyboard, virtual ones included.

#include "platform/wayland/CompositorLayouts.h"

namespace qz::platform::wayland {

class SwayIpc : public CompositorLayouts {
  public:
    SwayIpc(std::string socketPath, std::chrono::milliseconds timeout);

    std::string_view name() const override { return "sway"; }
    bool switchTo(unsigned index) override;

  private:
    std::string socketPath_;
    std::chrono::milliseconds timeout_;
};

} // namespace qz::platform::wayland
