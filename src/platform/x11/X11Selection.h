#pragma once

// The PRIMARY selection (what is highlighted in most X applications), accepted only when
// its owner is the client that has the keyboard focus: a stale PRIMARY of another
// application is not the focused field's selection. A selection source for when
// accessibility gives none. Owns its own X connection; callable from any thread.

#include "platform/SelectionSource.h"

#include <chrono>
#include <memory>
#include <optional>
#include <string>

namespace qz::platform::x11 {

class X11Selection final : public SelectionSource {
  public:
    // displayName "" = $DISPLAY.
    explicit X11Selection(const std::string& displayName = {});
    ~X11Selection() override;
    X11Selection(const X11Selection&) = delete;
    X11Selection& operator=(const X11Selection&) = delete;

    bool isConnected() const;

    // The selected text as UTF-8; none when nothing is selected, the owner is another
    // client than the focused one, or it does not answer within the timeout.
    std::optional<std::string>
    focusedClientSelection(std::chrono::milliseconds timeout = std::chrono::milliseconds{100});
    std::optional<std::string> focusedSelection() override { return focusedClientSelection(); }

  private:
    class State; // keeps Xlib's macros out of this header
    std::unique_ptr<State> state_;
};

} // namespace qz::platform::x11
