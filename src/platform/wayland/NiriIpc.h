#pragma once

// niri's socket ($NIRI_SOCKET): one JSON request per line,
// {"Action":{"SwitchLayout":{"layout":{"Index":N}}}}, answered by one line,
// {"Ok":"Handled"} or {"Err":"..."}.

#include "platform/wayland/CompositorLayouts.h"

namespace qz::platform::wayland {

class NiriIpc : public CompositorLayouts {
  public:
    NiriIpc(std::string socketPath, std::chrono::milliseconds timeout);

    std::string_view name() const override { return "niri"; }
    bool switchTo(unsigned index) override;

  private:
    std::string socketPath_;
    std::chrono::milliseconds timeout_;
};

} // namespace qz::platform::wayland
