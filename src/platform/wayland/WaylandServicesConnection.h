#pragma once

// The desktop services' own Wayland connection (never the input method's): the list of
// application windows and the primary selection. Served on the main thread through
// MainQueue::watchReadable; the trackers it feeds answer from any thread.

#include "platform/MainQueue.h"
#include "platform/wayland/WaylandSelectionOffers.h"
#include "platform/wayland/WaylandWorkspaceToplevels.h"

#include <memory>
#include <string>

struct wl_display;
struct wl_registry;
struct wl_seat;
struct zwlr_data_control_manager_v1;

namespace qz::platform::wayland {

class WaylandServicesConnection {
  public:
    // socket "" = $WAYLAND_DISPLAY. Connects, binds and waits for the first answers (two
    // round trips); isConnected() tells whether that worked.
    WaylandServicesConnection(MainQueue& mainQueue, const std::string& socket = {});
    ~WaylandServicesConnection();
    WaylandServicesConnection(const WaylandServicesConnection&) = delete;
    WaylandServicesConnection& operator=(const WaylandServicesConnection&) = delete;

    bool isConnected() const { return display_ != nullptr; }

    ToplevelTracker& toplevels() { return *toplevels_; }
    PrimarySelectionTracker& primarySelection() { return *primary_; }

  private:
    struct Registry;
    void serve();
    void lost();

    MainQueue& mainQueue_;
    wl_display* display_ = nullptr;
    wl_registry* registry_ = nullptr;
    wl_seat* seat_ = nullptr;
    zwlr_data_control_manager_v1* dataControl_ = nullptr; // until attached
    std::unique_ptr<ToplevelTracker> toplevels_ = std::make_unique<ToplevelTracker>();
    std::unique_ptr<PrimarySelectionTracker> primary_;
    std::unique_ptr<FdWatch> watch_; // last: stops callbacks before the rest goes
};

} // namespace qz::platform::wayland
