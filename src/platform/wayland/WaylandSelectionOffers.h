#pragma once

// The seat's primary selection as a data-control client sees it
// (zwlr_data_control_manager_v1, version 2): the offer of the current primary selection
// and its MIME types. Events arrive on the thread that serves the connection; receive()
// may be called from any.

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

struct wl_display;
struct wl_seat;
struct zwlr_data_control_manager_v1;
struct zwlr_data_control_device_v1;
struct zwlr_data_control_offer_v1;

namespace qz::platform::wayland {

class PrimarySelectionTracker {
  public:
    // epoch: a counter read when a selection arrives (the window activations), told back
    // by receive().
    PrimarySelectionTracker(wl_display* display, std::function<std::uint64_t()> epoch)
        : display_(display), epoch_(std::move(epoch)) {}
    ~PrimarySelectionTracker();
    PrimarySelectionTracker(const PrimarySelectionTracker&) = delete;
    PrimarySelectionTracker& operator=(const PrimarySelectionTracker&) = delete;

    // Takes the bound manager (version 2 or later) and listens to the seat's device.
    void attach(zwlr_data_control_manager_v1* manager, wl_seat* seat);
    void forget();

    bool isAvailable() const;
    // Asks the owner to write the current primary selection, as the first of these MIME
    // types it offers, into writeFd (which stays the caller's to close). False when there
    // is none, it was set in another epoch, or it offers no such type.
    bool receive(const std::vector<std::string>& mimeTypes, std::uint64_t epoch, int writeFd);

  private:
    struct Listener;
    friend struct Listener;

    void dropOffer(zwlr_data_control_offer_v1* offer);

    wl_display* display_;
    std::function<std::uint64_t()> epoch_;
    zwlr_data_control_manager_v1* manager_ = nullptr;
    zwlr_data_control_device_v1* device_ = nullptr;
    mutable std::mutex mutex_;
    std::map<zwlr_data_control_offer_v1*, std::vector<std::string>> offers_;
    zwlr_data_control_offer_v1* primary_ = nullptr;
    std::uint64_t primaryEpoch_ = 0;
};

} // namespace qz::platform::wayland
