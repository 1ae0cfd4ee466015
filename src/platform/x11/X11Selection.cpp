#include "platform/x11/X11Selection.h"

#include "platform/x11/X11SelectionTransfer.h"
#include "platform/x11/X11WorkspaceDisplay.h"

#include <X11/Xatom.h>
#include <mutex>
#include <xcb/xcb.h>

namespace qz::platform::x11 {
namespace {

constexpr std::size_t maxSelectionBytes = std::size_t{1} << 20;

// Every client's resource ids share the server's id mask; Xlib does not expose it.
unsigned long resourceIdMask(const std::string& displayName) {
    struct Disconnect {
        void operator()(xcb_connection_t* c) const { xcb_disconnect(c); }
    };
    const std::unique_ptr<xcb_connection_t, Disconnect> connection(
        xcb_connect(displayName.empty() ? nullptr : displayName.c_str(), nullptr));
    if (xcb_connection_has_error(connection.get()) != 0) {
        return 0;
    }
    return xcb_get_setup(connection.get())->resource_id_mask;
}

} // namespace

class X11Selection::State {
  public:
    explicit State(const std::string& displayName);
    ~State();

    bool isConnected() const { return display_ != nullptr; }
    std::optional<std::string> focusedClientSelection(std::chrono::milliseconds timeout);

  private:
    // Whether two windows were created by the same client connection.
    bool sameClient(Window a, Window b) const;

    DisplayPtr display_;
    Window window_ = None;
    unsigned long clientBits_ = 0; // the part of a window id that names its client
    std::unique_ptr<X11SelectionTransfer> transfer_;
    std::mutex mutex_;
};

X11Selection::State::State(const std::string& displayName)
    : display_(openQuietDisplay(displayName)) {
    if (!display_) {
        return;
    }
    const unsigned long mask = resourceIdMask(displayName);
    if (mask == 0) {
        display_.reset();
        return;
    }
    clientBits_ = ~mask;
    Display* d = display_.get();
    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;
    attributes.event_mask = PropertyChangeMask;
    window_ = XCreateWindow(d, DefaultRootWindow(d), -10, -10, 1, 1, 0, CopyFromParent, InputOnly,
                            CopyFromParent, CWOverrideRedirect | CWEventMask, &attributes);
    transfer_ = std::make_unique<X11SelectionTransfer>(d, window_, nullptr);
}

X11Selection::State::~State() {
    if (display_) {
        XDestroyWindow(display_.get(), window_);
    }
}

bool X11Selection::State::sameClient(Window a, Window b) const {
    return a != None && b != None && (a & clientBits_) == (b & clientBits_);
}

std::optional<std::string>
X11Selection::State::focusedClientSelection(std::chrono::milliseconds timeout) {
    if (!display_) {
        return std::nullopt;
    }
    std::lock_guard lock(mutex_);
    Display* d = display_.get();
    Window focus = None;
    int revert = 0;
    XGetInputFocus(d, &focus, &revert);
    const Window owner = XGetSelectionOwner(d, XA_PRIMARY);
    if (focus == PointerRoot || focus == DefaultRootWindow(d) || !sameClient(owner, focus)) {
        return std::nullopt;
    }
    const auto deadline = X11SelectionTransfer::Clock::now() + timeout;
    const Atom utf8 = XInternAtom(d, "UTF8_STRING", False);
    auto data = transfer_->convert(XA_PRIMARY, utf8, deadline, maxSelectionBytes);
    if (!data || data->format != 8 || data->bytes.empty()) {
        return std::nullopt;
    }
    return std::move(data->bytes);
}

X11Selection::X11Selection(const std::string& displayName)
    : state_(std::make_unique<State>(displayName)) {}

X11Selection::~X11Selection() = default;

bool X11Selection::isConnected() const {
    return state_->isConnected();
}

std::optional<std::string> X11Selection::focusedClientSelection(std::chrono::milliseconds timeout) {
    return state_->focusedClientSelection(timeout);
}

} // namespace qz::platform::x11
