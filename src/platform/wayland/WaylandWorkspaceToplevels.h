#pragma once

// The compositor's list of application windows (zwlr_foreign_toplevel_manager_v1): each
// window's app_id and whether it is the activated one. Events arrive on the thread that
// serves the connection (the main thread); the answers are read from any.

#include "platform/Subscription.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>

struct zwlr_foreign_toplevel_manager_v1;
struct zwlr_foreign_toplevel_handle_v1;

namespace qz::platform::wayland {

class ToplevelTracker {
  public:
    ToplevelTracker() = default;
    ~ToplevelTracker();
    ToplevelTracker(const ToplevelTracker&) = delete;
    ToplevelTracker& operator=(const ToplevelTracker&) = delete;

    // Takes the bound manager; listens from now on.
    void attach(zwlr_foreign_toplevel_manager_v1* manager);
    // The first list of windows has arrived (after a round trip).
    void markSynced();
    // The connection is gone: nothing is known any more.
    void forget();

    // The compositor offers the list and its first answer is in.
    bool isKnown() const;
    // The app_id of the activated window; none when no window is activated or it has no
    // app_id, and when the list is not known.
    std::optional<std::string> activeAppId() const;
    // Known, and no window has the keyboard.
    bool noneActivated() const;
    // Counts each change of the activated window (to none as well).
    std::uint64_t activationCount() const;

    // Called on the serving thread after the activated window changed.
    Subscription observeActivation(std::function<void()> observer);

  private:
    struct Window {
        std::string appId;
        std::string pendingAppId;
        bool activated = false;
        bool pendingActivated = false;
    };
    struct Listener;
    friend struct Listener;

    void added(zwlr_foreign_toplevel_handle_v1* handle);
    void done(zwlr_foreign_toplevel_handle_v1* handle);
    void closed(zwlr_foreign_toplevel_handle_v1* handle);
    // Under the mutex: the window last activated that still is, else another activated one.
    void settleActiveLocked();
    void notifyIfChanged(bool changed);

    zwlr_foreign_toplevel_manager_v1* manager_ = nullptr;
    mutable std::mutex mutex_;
    std::map<zwlr_foreign_toplevel_handle_v1*, Window> windows_;
    zwlr_foreign_toplevel_handle_v1* active_ = nullptr;
    bool known_ = false;
    std::uint64_t activations_ = 0;
    Observers<> observers_;
};

} // namespace qz::platform::wayland
