#pragma once

// Asks a selection's owner for one target and reads the answer (ICCCM conversion,
// including the incremental INCR protocol), waiting on our own connection with a
// deadline. Events that are not part of the transfer go to a handler, so a caller
// that also owns selections keeps serving them meanwhile.

#include <X11/Xlib.h>
#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace qz::platform::x11 {

struct SelectionData {
    Atom type = None;
    int format = 0;
    std::string bytes;                // format 8
    std::vector<unsigned long> longs; // format 32 (e.g. TARGETS)
};

class X11SelectionTransfer {
  public:
    using Clock = std::chrono::steady_clock;
    using EventHandler = std::function<void(const XEvent&)>;

    // The requestor window must select PropertyChangeMask (for INCR).
    X11SelectionTransfer(Display* display, Window requestor, EventHandler otherEvents);

    // None when the owner refuses, does not answer in time, or sends more than maxBytes.
    std::optional<SelectionData> convert(Atom selection, Atom target, Clock::time_point deadline,
                                         std::size_t maxBytes);

    // Waits for the first event that matches; others go to the handler. None on timeout.
    std::optional<XEvent> waitFor(const std::function<bool(const XEvent&)>& matches,
                                  Clock::time_point deadline);

  private:
    std::optional<SelectionData> readIncremental(Clock::time_point deadline, std::size_t maxBytes);

    Display* display_;
    Window requestor_;
    EventHandler otherEvents_;
    Atom property_;
    Atom incr_;
};

} // namespace qz::platform::x11
