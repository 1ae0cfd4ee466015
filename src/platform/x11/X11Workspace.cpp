/*
 * Follows the active window on a connection of its own and turns it into an application id and
 * name. A property change on the root window wakes the main queue, which drains the events,
 * rereads the active window and posts a notice to the observers; a direct query takes the same
 * reading and can cause the same notice. Both paths meet in the last active window seen, which
 * filters out repeats and stands in while the window manager reports none. Posted tasks hold a
 * weak reference to a flag owned by the state, so one that runs after destruction does nothing.
 */
#include "platform/x11/X11Workspace.h"

#include "platform/x11/X11WorkspaceDisplay.h"
#include "platform/x11/X11WorkspaceWindows.h"

#include <mutex>

namespace qz::platform::x11 {
namespace {

// Longer titles are documents or pages, not the application's name.
constexpr std::size_t maxNameBytes = 40;

std::string withoutDesktopSuffix(std::string id) {
    constexpr std::string_view suffix = ".desktop";
    // Strictly longer, so an id that is nothing but the suffix stays as it is and the result is
    // not emptied. "org.kde.konsole.desktop" has 23 bytes and loses 8, leaving "org.kde.konsole".
    if (id.size() > suffix.size() && id.ends_with(suffix)) {
        id.resize(id.size() - suffix.size());
    }
    return id;
}

} // namespace

class X11Workspace::State {
  public:
    State(MainQueue& mainQueue, const std::string& displayName);
    ~State();

    bool isConnected() const { return display_ != nullptr; }
    std::optional<Application> frontmostApplication();
    Subscription observeActivation(std::function<void()> observer) {
        return observers_.subscribe(std::move(observer));
    }

  private:
    std::optional<Application> applicationOf(Window window);
    void drainEvents();
    std::optional<Window> activeWindow();
    std::optional<Window> netActiveWindow();
    void noteActive(Window window);

    MainQueue& mainQueue_;
    DisplayPtr display_;
    Atom netActiveWindow_ = None;
    std::mutex mutex_;
    // Guarded by mutex_ once the constructor is done. Holds the window as the window manager named
    // it, not the client window derived from it.
    Window lastActive_ = None;
    Observers<> observers_; // main thread
    // Keeps posted notifications from outliving this object.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    std::unique_ptr<FdWatch> watch_; // last: stops callbacks before the rest goes
};

// Without a connection the object stays usable but inert: no watch is set up and
// frontmostApplication() returns none.
X11Workspace::State::State(MainQueue& mainQueue, const std::string& displayName)
    : mainQueue_(mainQueue), display_(openQuietDisplay(displayName)) {
    if (!display_) {
        return;
    }
    Display* d = display_.get();
    netActiveWindow_ = XInternAtom(d, "_NET_ACTIVE_WINDOW", False);
    // Selected before the first read, so a change that falls between the two still arrives as an
    // event.
    XSelectInput(d, DefaultRootWindow(d), PropertyChangeMask);
    // Stored directly instead of through noteActive(): the window active at startup is a starting
    // point, not a change to report.
    if (const auto active = netActiveWindow()) {
        lastActive_ = *active;
    }
    XFlush(d);
    watch_ = mainQueue_.watchReadable(ConnectionNumber(d), [this] { drainEvents(); });
}

X11Workspace::State::~State() = default;

std::optional<Application> X11Workspace::State::frontmostApplication() {
    if (!display_) {
        return std::nullopt;
    }
    std::optional<Application> app;
    if (const auto window = activeWindow()) {
        app = applicationOf(*window);
    }
    // Our round trips may have queued events that will not wake the fd watch again.
    if (XEventsQueued(display_.get(), QueuedAlready) > 0) {
        mainQueue_.post([this, alive = std::weak_ptr<bool>(alive_)] {
            if (alive.lock()) {
                drainEvents();
            }
        });
    }
    return app;
}

// The first source that answers gives the id: the GTK id, then the KDE desktop file, then the
// WM_CLASS class. The window itself is asked for all three before its client leader is asked for
// any. With neither an id nor a name there is no application to report.
std::optional<Application> X11Workspace::State::applicationOf(Window window) {
    if (!display_) {
        return std::nullopt;
    }
    Display* d = display_.get();
    const auto leader = cardinalProperty(d, window, "WM_CLIENT_LEADER");
    const auto idOn = [&](Window w) -> std::optional<std::string> {
        if (auto id = textProperty(d, w, "_GTK_APPLICATION_ID")) {
            return id;
        }
        if (auto id = textProperty(d, w, "_KDE_NET_WM_DESKTOP_FILE")) {
            return withoutDesktopSuffix(*id);
        }
        return wmClassClass(d, w);
    };
    auto id = idOn(window);
    if (!id && leader) {
        id = idOn(*leader);
    }
    // The client leader (a hidden window of the application) carries the program's name;
    // the top-level window's own title is a document's.
    std::optional<std::string> name;
    if (leader && *leader != window) {
        name = textProperty(d, *leader, "_NET_WM_NAME");
        if (!name) {
            name = textProperty(d, *leader, "WM_NAME");
        }
        // The limit counts bytes, not characters. A leader title of 41 bytes is dropped, and the
        // window's class is used as the name instead.
        if (name && name->size() > maxNameBytes) {
            name.reset();
        }
    }
    if (!name) {
        name = wmClassClass(d, window);
    }
    if (!id && !name) {
        return std::nullopt;
    }
    // Each half can be missing alone. A window with only a GTK id gets that id as its name too,
    // while one with only a leader title gets an empty id.
    return Application{id.value_or(""), name.value_or(id.value_or(""))};
}

// None means the property is missing or malformed; a value of 0 means it exists but names no
// window. The callers treat the two differently, so keep them apart.
std::optional<Window> X11Workspace::State::netActiveWindow() {
    Display* d = display_.get();
    const auto property = readProperty(d, DefaultRootWindow(d), netActiveWindow_);
    if (!property || property->format != 32 || property->longs.empty()) {
        return std::nullopt;
    }
    return property->longs.front();
}

std::optional<Window> X11Workspace::State::activeWindow() {
    Display* d = display_.get();
    if (const auto active = netActiveWindow()) {
        if (*active != None) {
            // Records the raw value, as drainEvents() does. Storing the client window here would
            // make the two paths disagree and report changes that did not happen.
            noteActive(*active);
            return clientWindowOf(d, *active);
        }
        // Briefly 0 while the window manager switches: keep the last one.
        std::lock_guard lock(mutex_);
        if (lastActive_ != None) {
            return clientWindowOf(d, lastActive_);
        }
    }
    // Reached when the property is missing, or when it is 0 and no active window has been seen
    // yet.
    return focusedClientWindow(d);
}

// Compares and stores under one lock, so a change found both by a query and by the events is
// announced once. The lock is released before the task is posted.
void X11Workspace::State::noteActive(Window window) {
    {
        std::lock_guard lock(mutex_);
        if (window == lastActive_) {
            return;
        }
        lastActive_ = window;
    }
    // Posted, so the observers never run inside frontmostApplication().
    mainQueue_.post([this, alive = std::weak_ptr<bool>(alive_)] {
        if (alive.lock()) {
            observers_.notify();
        }
    });
}

void X11Workspace::State::drainEvents() {
    Display* d = display_.get();
    // Reading the property is a round trip that can queue further events: loop until none.
    while (XPending(d) > 0) {
        // A burst of changes is folded into one read: three property events in the queue cost one
        // round trip and give at most one notice.
        bool activeChanged = false;
        while (XPending(d) > 0) {
            XEvent event;
            XNextEvent(d, &event);
            if (event.type == PropertyNotify && event.xproperty.atom == netActiveWindow_) {
                activeChanged = true;
            }
        }
        if (activeChanged) {
            // A passing 0 is ignored, so a switch from a window to 0 and back to the same window
            // notifies nobody.
            if (const auto active = netActiveWindow(); active && *active != None) {
                noteActive(*active);
            }
        }
    }
}

X11Workspace::X11Workspace(MainQueue& mainQueue, const std::string& displayName)
    : state_(std::make_unique<State>(mainQueue, displayName)) {}

X11Workspace::~X11Workspace() = default;

bool X11Workspace::isConnected() const {
    return state_->isConnected();
}

std::optional<Application> X11Workspace::frontmostApplication() {
    return state_->frontmostApplication();
}

Subscription X11Workspace::observeActivation(std::function<void()> observer) {
    return state_->observeActivation(std::move(observer));
}

} // namespace qz::platform::x11
