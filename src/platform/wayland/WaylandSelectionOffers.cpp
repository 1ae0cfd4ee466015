#include "platform/wayland/WaylandSelectionOffers.h"

#include "wlr-data-control-unstable-v1-client-protocol.h"

#include <algorithm>
#include <utility>
#include <wayland-client.h>

namespace qz::platform::wayland {

struct PrimarySelectionTracker::Listener {
    static PrimarySelectionTracker& self(void* data) {
        return *static_cast<PrimarySelectionTracker*>(data);
    }

    static void mimeType(void* data, zwlr_data_control_offer_v1* offer, const char* type) {
        auto& tracker = self(data);
        const std::lock_guard lock(tracker.mutex_);
        if (const auto it = tracker.offers_.find(offer); it != tracker.offers_.end()) {
            it->second.emplace_back(type);
        }
    }
    static constexpr zwlr_data_control_offer_v1_listener offer{mimeType};

    static void dataOffer(void* data, zwlr_data_control_device_v1*,
                          zwlr_data_control_offer_v1* offer) {
        auto& tracker = self(data);
        {
            const std::lock_guard lock(tracker.mutex_);
            tracker.offers_.emplace(offer, std::vector<std::string>{});
        }
        zwlr_data_control_offer_v1_add_listener(offer, &Listener::offer, data);
    }
    // The clipboard is not ours to read: its offers are let go at once.
    static void selection(void* data, zwlr_data_control_device_v1*,
                          zwlr_data_control_offer_v1* offer) {
        if (offer != nullptr) {
            self(data).dropOffer(offer);
        }
    }
    static void finished(void* data, zwlr_data_control_device_v1*) { self(data).forget(); }
    static void primarySelection(void* data, zwlr_data_control_device_v1*,
                                 zwlr_data_control_offer_v1* offer) {
        auto& tracker = self(data);
        zwlr_data_control_offer_v1* old = nullptr;
        const std::uint64_t epoch = tracker.epoch_ ? tracker.epoch_() : 0;
        {
            const std::lock_guard lock(tracker.mutex_);
            old = std::exchange(tracker.primary_, offer);
            tracker.primaryEpoch_ = epoch;
        }
        if (old != nullptr && old != offer) {
            tracker.dropOffer(old);
        }
    }
    static constexpr zwlr_data_control_device_v1_listener device{dataOffer, selection, finished,
                                                                 primarySelection};
};

PrimarySelectionTracker::~PrimarySelectionTracker() {
    forget();
    if (manager_ != nullptr) {
        zwlr_data_control_manager_v1_destroy(manager_);
    }
}

void PrimarySelectionTracker::attach(zwlr_data_control_manager_v1* manager, wl_seat* seat) {
    manager_ = manager;
    device_ = zwlr_data_control_manager_v1_get_data_device(manager, seat);
    zwlr_data_control_device_v1_add_listener(device_, &Listener::device, this);
}

void PrimarySelectionTracker::forget() {
    std::map<zwlr_data_control_offer_v1*, std::vector<std::string>> offers;
    {
        const std::lock_guard lock(mutex_);
        offers.swap(offers_);
        primary_ = nullptr;
    }
    for (const auto& entry : offers) {
        zwlr_data_control_offer_v1_destroy(entry.first);
    }
    if (device_ != nullptr) {
        zwlr_data_control_device_v1_destroy(device_);
        device_ = nullptr;
    }
}

bool PrimarySelectionTracker::isAvailable() const {
    return device_ != nullptr;
}

void PrimarySelectionTracker::dropOffer(zwlr_data_control_offer_v1* offer) {
    {
        const std::lock_guard lock(mutex_);
        offers_.erase(offer);
    }
    zwlr_data_control_offer_v1_destroy(offer);
}

bool PrimarySelectionTracker::receive(const std::vector<std::string>& mimeTypes,
                                      std::uint64_t epoch, int writeFd) {
    // Held while the request is sent: the serving thread may not destroy the offer meanwhile.
    const std::lock_guard lock(mutex_);
    if (primary_ == nullptr || primaryEpoch_ != epoch) {
        return false;
    }
    const auto it = offers_.find(primary_);
    if (it == offers_.end()) {
        return false;
    }
    const auto& offered = it->second;
    for (const auto& type : mimeTypes) {
        if (std::find(offered.begin(), offered.end(), type) != offered.end()) {
            zwlr_data_control_offer_v1_receive(primary_, type.c_str(), writeFd);
            wl_display_flush(display_);
            return true;
        }
    }
    return false;
}

} // namespace qz::platform::wayland
