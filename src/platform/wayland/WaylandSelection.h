#pragma once

// The selected text of the focused field: the focused text input's own selection where
// the application reports one, else the seat's primary selection read through
// data-control. GTK3 reports neither (measured on sway 1.7: the surrounding text keeps
// anchor = cursor after Shift+Home and Ctrl+A, and no primary selection is set): its
// selection is read through AT-SPI. The primary selection is taken only when it was set
// after the window in front was activated: Wayland does not say who owns it, and one left
// from another window is not this field's. Callable from any thread; waits briefly.

#include "platform/SelectionSource.h"
#include "platform/wayland/TextFieldFacts.h"
#include "platform/wayland/WaylandSelectionOffers.h"
#include "platform/wayland/WaylandWorkspaceToplevels.h"

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>

namespace qz::platform::wayland {

// Reads fd until end of file; none when it takes longer than timeout, grows past
// maxBytes or fails. Does not close fd.
std::optional<std::string> readAllWithin(int fd, std::chrono::milliseconds timeout,
                                         std::size_t maxBytes);

class WaylandSelection final : public SelectionSource {
  public:
    WaylandSelection(const TextFieldFacts& field, PrimarySelectionTracker& primary,
                     const ToplevelTracker& toplevels);

    std::optional<std::string> focusedSelection() override;

    static constexpr std::chrono::milliseconds timeout{100};
    static constexpr std::size_t maxBytes = 64 * 1024;

  private:
    std::optional<std::string> primarySinceActivation();

    const TextFieldFacts& field_;
    PrimarySelectionTracker& primary_;
    const ToplevelTracker& toplevels_;
};

} // namespace qz::platform::wayland
