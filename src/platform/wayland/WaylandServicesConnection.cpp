#include "platform/wayland/WaylandServicesConnection.h"

#include "log/Log.h"
#include "wlr-data-control-unstable-v1-client-protocol.h"
#include "wlr-foreign-toplevel-management-unstable-v1-client-protocol.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <wayland-client.h>

namespace qz::platform::wayland {

struct WaylandServicesConnection::Registry {
    static void global(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
                       std::uint32_t version) {
        auto& self = *static_cast<WaylandServicesConnection*>(data);
        if (std::strcmp(interface, wl_seat_interface.name) == 0 && self.seat_ == nullptr) {
            // The first seat: the one the input method serves on a single-seat desktop.
            self.seat_ =
                static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
        } else if (std::strcmp(interface, zwlr_foreign_toplevel_manager_v1_interface.name) == 0) {
            self.toplevels_->attach(static_cast<zwlr_foreign_toplevel_manager_v1*>(
                wl_registry_bind(registry, name, &zwlr_foreign_toplevel_manager_v1_interface,
                                 std::min(version, 3u))));
        } else if (std::strcmp(interface, zwlr_data_control_manager_v1_interface.name) == 0 &&
                   version >= 2) {
            // Version 2 brings the primary selection.
            self.dataControl_ = static_cast<zwlr_data_control_manager_v1*>(
                wl_registry_bind(registry, name, &zwlr_data_control_manager_v1_interface, 2));
        }
    }
    static void globalRemove(void*, wl_registry*, std::uint32_t) {}
    static constexpr wl_registry_listener listener{global, globalRemove};
};

WaylandServicesConnection::WaylandServicesConnection(MainQueue& mainQueue,
                                                     const std::string& socket)
    : mainQueue_(mainQueue) {
    display_ = wl_display_connect(socket.empty() ? nullptr : socket.c_str());
    if (display_ == nullptr) {
        return;
    }
    primary_ = std::make_unique<PrimarySelectionTracker>(
        display_, [toplevels = toplevels_.get()] { return toplevels->activationCount(); });
    registry_ = wl_display_get_registry(display_);
    wl_registry_add_listener(registry_, &Registry::listener, this);
    if (wl_display_roundtrip(display_) < 0) {
        lost();
        return;
    }
    if (dataControl_ != nullptr && seat_ != nullptr) {
        primary_->attach(std::exchange(dataControl_, nullptr), seat_);
    }
    // The windows and selection the compositor sends on binding.
    if (wl_display_roundtrip(display_) < 0) {
        lost();
        return;
    }
    toplevels_->markSynced();
    watch_ = mainQueue_.watchReadable(
        wl_display_get_fd(display_), [this] { serve(); },
        [display = display_] {
            if (wl_display_prepare_read(display) != 0) {
                return true;
            }
            wl_display_cancel_read(display);
            return false;
        });
}

WaylandServicesConnection::~WaylandServicesConnection() {
    watch_.reset();
    // Every proxy goes before the display it belongs to.
    toplevels_.reset();
    primary_.reset();
    if (dataControl_ != nullptr) {
        zwlr_data_control_manager_v1_destroy(dataControl_);
    }
    if (seat_ != nullptr) {
        wl_seat_destroy(seat_);
    }
    if (registry_ != nullptr) {
        wl_registry_destroy(registry_);
    }
    if (display_ != nullptr) {
        wl_display_disconnect(display_);
    }
}

void WaylandServicesConnection::serve() {
    if (display_ == nullptr || watch_ == nullptr) {
        return;
    }
    while (wl_display_prepare_read(display_) != 0) {
        if (wl_display_dispatch_pending(display_) < 0) {
            lost();
            return;
        }
    }
    wl_display_flush(display_);
    if (wl_display_read_events(display_) < 0 || wl_display_dispatch_pending(display_) < 0) {
        lost();
        return;
    }
    wl_display_flush(display_);
}

void WaylandServicesConnection::lost() {
    qzLog("wayland: соединение служб с композитором потеряно");
    // Posted: the watch may be the caller.
    mainQueue_.post([watch = std::shared_ptr<FdWatch>(std::move(watch_))] {});
    toplevels_->forget();
}

} // namespace qz::platform::wayland
