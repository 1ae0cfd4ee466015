#include "platform/wayland/WaylandWorkspaceToplevels.h"

#include "wlr-foreign-toplevel-management-unstable-v1-client-protocol.h"

namespace qz::platform::wayland {

struct ToplevelTracker::Listener {
    static ToplevelTracker& self(void* data) { return *static_cast<ToplevelTracker*>(data); }

    static void toplevel(void* data, zwlr_foreign_toplevel_manager_v1*,
                         zwlr_foreign_toplevel_handle_v1* handle) {
        self(data).added(handle);
    }
    static void finished(void* data, zwlr_foreign_toplevel_manager_v1* manager) {
        auto& tracker = self(data);
        zwlr_foreign_toplevel_manager_v1_destroy(manager);
        tracker.manager_ = nullptr;
        tracker.forget();
    }
    static void title(void*, zwlr_foreign_toplevel_handle_v1*, const char*) {}
    static void appId(void* data, zwlr_foreign_toplevel_handle_v1* handle, const char* id) {
        auto& tracker = self(data);
        const std::lock_guard lock(tracker.mutex_);
        if (const auto it = tracker.windows_.find(handle); it != tracker.windows_.end()) {
            it->second.pendingAppId = id != nullptr ? id : "";
        }
    }
    static void output(void*, zwlr_foreign_toplevel_handle_v1*, wl_output*) {}
    static void state(void* data, zwlr_foreign_toplevel_handle_v1* handle, wl_array* states) {
        bool activated = false;
        const auto* begin = static_cast<const std::uint32_t*>(states->data);
        for (std::size_t i = 0; i < states->size / sizeof(std::uint32_t); ++i) {
            activated = activated || begin[i] == ZWLR_FOREIGN_TOPLEVEL_HANDLE_V1_STATE_ACTIVATED;
        }
        auto& tracker = self(data);
        const std::lock_guard lock(tracker.mutex_);
        if (const auto it = tracker.windows_.find(handle); it != tracker.windows_.end()) {
            it->second.pendingActivated = activated;
        }
    }
    static void done(void* data, zwlr_foreign_toplevel_handle_v1* handle) {
        self(data).done(handle);
    }
    static void closed(void* data, zwlr_foreign_toplevel_handle_v1* handle) {
        self(data).closed(handle);
    }
    static void parent(void*, zwlr_foreign_toplevel_handle_v1*, zwlr_foreign_toplevel_handle_v1*) {}

    static constexpr zwlr_foreign_toplevel_manager_v1_listener manager{toplevel, finished};
    static constexpr zwlr_foreign_toplevel_handle_v1_listener handle{title, appId, output, output,
                                                                     state, done,  closed, parent};
};

ToplevelTracker::~ToplevelTracker() {
    forget();
    if (manager_ != nullptr) {
        zwlr_foreign_toplevel_manager_v1_destroy(manager_);
    }
}

void ToplevelTracker::attach(zwlr_foreign_toplevel_manager_v1* manager) {
    manager_ = manager;
    zwlr_foreign_toplevel_manager_v1_add_listener(manager, &Listener::manager, this);
}

void ToplevelTracker::markSynced() {
    const std::lock_guard lock(mutex_);
    known_ = manager_ != nullptr;
}

void ToplevelTracker::forget() {
    std::map<zwlr_foreign_toplevel_handle_v1*, Window> windows;
    {
        const std::lock_guard lock(mutex_);
        windows.swap(windows_);
        active_ = nullptr;
        known_ = false;
    }
    for (const auto& entry : windows) {
        zwlr_foreign_toplevel_handle_v1_destroy(entry.first);
    }
}

bool ToplevelTracker::isKnown() const {
    const std::lock_guard lock(mutex_);
    return known_;
}

std::optional<std::string> ToplevelTracker::activeAppId() const {
    const std::lock_guard lock(mutex_);
    if (!known_ || active_ == nullptr) {
        return std::nullopt;
    }
    const auto& id = windows_.at(active_).appId;
    if (id.empty()) {
        return std::nullopt;
    }
    return id;
}

bool ToplevelTracker::noneActivated() const {
    const std::lock_guard lock(mutex_);
    return known_ && active_ == nullptr;
}

std::uint64_t ToplevelTracker::activationCount() const {
    const std::lock_guard lock(mutex_);
    return activations_;
}

Subscription ToplevelTracker::observeActivation(std::function<void()> observer) {
    return observers_.subscribe(std::move(observer));
}

void ToplevelTracker::added(zwlr_foreign_toplevel_handle_v1* handle) {
    {
        const std::lock_guard lock(mutex_);
        windows_.emplace(handle, Window{});
    }
    zwlr_foreign_toplevel_handle_v1_add_listener(handle, &Listener::handle, this);
}

void ToplevelTracker::done(zwlr_foreign_toplevel_handle_v1* handle) {
    bool changed = false;
    {
        const std::lock_guard lock(mutex_);
        const auto it = windows_.find(handle);
        if (it == windows_.end()) {
            return;
        }
        auto& window = it->second;
        const auto before = active_;
        // Another application in front in the same window counts as a change too.
        const bool renamed = window.activated && window.appId != window.pendingAppId;
        const bool activatedNow = window.pendingActivated && !window.activated;
        window.appId = window.pendingAppId;
        window.activated = window.pendingActivated;
        if (activatedNow) {
            active_ = handle; // sway activates the new window before it deactivates the old
        }
        settleActiveLocked();
        changed = active_ != before || (renamed && active_ == handle);
    }
    notifyIfChanged(changed);
}

void ToplevelTracker::closed(zwlr_foreign_toplevel_handle_v1* handle) {
    bool changed = false;
    {
        const std::lock_guard lock(mutex_);
        const auto before = active_;
        windows_.erase(handle);
        if (active_ == handle) {
            active_ = nullptr;
        }
        settleActiveLocked();
        changed = active_ != before;
    }
    zwlr_foreign_toplevel_handle_v1_destroy(handle);
    notifyIfChanged(changed);
}

void ToplevelTracker::settleActiveLocked() {
    if (active_ != nullptr && windows_.at(active_).activated) {
        return;
    }
    active_ = nullptr;
    for (const auto& [handle, window] : windows_) {
        if (window.activated) {
            active_ = handle;
            return;
        }
    }
}

void ToplevelTracker::notifyIfChanged(bool changed) {
    if (!changed) {
        return;
    }
    {
        const std::lock_guard lock(mutex_);
        ++activations_;
    }
    observers_.notify();
}

} // namespace qz::platform::wayland
