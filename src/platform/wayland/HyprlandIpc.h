#pragma once

// Hyprland's request socket ($XDG_RUNTIME_DIR/hypr/<instance>/.socket.sock, before 0.40
// /tmp/hypr/<instance>/.socket.sock): "switchxkblayout all N" switches every keyboard;
// the answer is "ok", then the socket closes.

#include "platform/wayland/CompositorLayouts.h"

namespace qz::platform::wayland {

class HyprlandIpc : public CompositorLayouts {
  public:
    HyprlandIpc(std::string socketPath, std::chrono::milliseconds timeout);

    std::string_view name() const override { return "Hyprland"; }
    bool switchTo(unsigned index) override;

  private:
    std::string socketPath_;
    std::chrono::milliseconds timeout_;
};

// The request socket of this instance: the runtime directory's when it exists there,
// else the old /tmp one; none when the signature is not one plain path element.
std::optional<std::string> hyprlandSocketPath(const std::string& instanceSignature,
                                              const std::optional<std::string>& runtimeDir);

} // namespace qz::platform::wayland
