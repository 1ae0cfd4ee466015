/*
 * Claims the CLIPBOARD selection over a display connection of its own and answers requests for it
 * from a background thread. The constructor takes the selection and then starts serve(), which
 * passes each request to answer(). Data above the chunk limit is only announced there and queued
 * in transfers_; continueTransfer() sends one piece each time the requestor deletes the property.
 * The connection is used by one thread at a time: the constructor first, then the serving thread,
 * then the destructor once it has joined that thread.
 */
#include "x11/services/ClipboardPeers.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <algorithm>
#include <atomic>
#include <poll.h>
#include <thread>

namespace qz::testing {
namespace {

// The window is never mapped; it exists to be the selection's owner, so an input-only one is
// enough.
Window makeWindow(Display* d) {
    XSetWindowAttributes attributes{};
    attributes.event_mask = PropertyChangeMask;
    return XCreateWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, CopyFromParent, InputOnly,
                         CopyFromParent, CWEventMask, &attributes);
}

std::string atomName(Display* d, Atom atom) {
    char* name = XGetAtomName(d, atom);
    std::string out = name != nullptr ? name : "";
    XFree(name);
    return out;
}

// Sees only what is still in the socket, not events Xlib has already read into its queue, so
// serve() empties the queue before waiting here.
bool waitReadable(Display* d, int ms) {
    pollfd fd{ConnectionNumber(d), POLLIN, 0};
    return ::poll(&fd, 1, ms) > 0;
}

} // namespace

class ClipboardOwner::State {
  public:
    State(const std::string& display, Targets targets, std::size_t incrChunk);
    ~State();
    bool owns() const { return owns_; }

  private:
    // One INCR transfer; sent counts the bytes already written. Finished entries stay in the list
    // and are skipped, so a requestor can use the same property again.
    struct Transfer {
        Window requestor;
        Atom property;
        Atom type;
        std::string data;
        std::size_t sent = 0;
        bool finished = false;
    };
    void serve();
    void answer(const XSelectionRequestEvent& request);
    void continueTransfer(const XPropertyEvent& event);

    Display* display_ = nullptr;
    Window window_ = None;
    Targets targets_;
    std::size_t incrChunk_;
    std::vector<Transfer> transfers_;
    std::atomic<bool> owns_{false};
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

ClipboardOwner::ClipboardOwner(const std::string& display, Targets targets, std::size_t incrChunk)
    : state_(std::make_unique<State>(display, std::move(targets), incrChunk)) {}
// Defined here, where State is complete, because unique_ptr has to be able to delete it.
ClipboardOwner::~ClipboardOwner() = default;
bool ClipboardOwner::owns() const {
    return state_->owns();
}

ClipboardOwner::State::State(const std::string& display, Targets targets, std::size_t incrChunk)
    : display_(XOpenDisplay(display.c_str())), targets_(std::move(targets)), incrChunk_(incrChunk) {
    if (display_ == nullptr) {
        return;
    }
    window_ = makeWindow(display_);
    const Atom clipboard = XInternAtom(display_, "CLIPBOARD", False);
    XSetSelectionOwner(display_, clipboard, window_, CurrentTime);
    // XSetSelectionOwner has no reply, so asking for the owner shows whether the claim took
    // effect.
    owns_ = XGetSelectionOwner(display_, clipboard) == window_;
    thread_ = std::thread([this] { serve(); });
}

ClipboardOwner::State::~State() {
    // An idle serve() wakes about every 20 ms to look at this flag, which keeps the join short.
    stopping_ = true;
    if (thread_.joinable()) {
        thread_.join();
    }
    if (display_ != nullptr) {
        XDestroyWindow(display_, window_);
        XCloseDisplay(display_);
    }
}

void ClipboardOwner::State::serve() {
    while (!stopping_) {
        while (XPending(display_) > 0) {
            XEvent event;
            XNextEvent(display_, &event);
            if (event.type == SelectionRequest) {
                answer(event.xselectionrequest);
            } else if (event.type == SelectionClear) {
                // Another client took the selection. The loop goes on, so transfers already begun
                // can still finish.
                owns_ = false;
            } else if (event.type == PropertyNotify && event.xproperty.state == PropertyDelete) {
                // Writing a chunk raises PropertyNotify as well, with state PropertyNewValue;
                // reacting to that would overwrite the chunk before the requestor had read it.
                continueTransfer(event.xproperty);
            }
        }
        waitReadable(display_, 20);
    }
}

void ClipboardOwner::State::answer(const XSelectionRequestEvent& request) {
    XEvent reply{};
    reply.xselection.type = SelectionNotify;
    reply.xselection.requestor = request.requestor;
    reply.xselection.selection = request.selection;
    reply.xselection.target = request.target;
    reply.xselection.time = request.time;
    // None means refused, and it stays that way for a target that is not offered.
    reply.xselection.property = None;
    const std::string target = atomName(display_, request.target);
    if (target == "TARGETS") {
        // Xlib takes format 32 data as an array of long, even where long has 64 bits. TARGETS
        // lists itself first, so two offered targets give three atoms.
        std::vector<long> atoms = {static_cast<long>(request.target)};
        for (const auto& [name, data] : targets_) {
            atoms.push_back(static_cast<long>(XInternAtom(display_, name.c_str(), False)));
        }
        XChangeProperty(display_, request.requestor, request.property, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(atoms.data()),
                        static_cast<int>(atoms.size()));
        reply.xselection.property = request.property;
    } else if (const auto it = std::find_if(targets_.begin(), targets_.end(),
                                            [&](const auto& t) { return t.first == target; });
               it != targets_.end()) {
        const std::string& data = it->second;
        if (incrChunk_ > 0 && data.size() > incrChunk_) {
            // Has to precede the INCR property: its deletion is the signal for the first chunk and
            // would otherwise go unreported.
            XSelectInput(display_, request.requestor, PropertyChangeMask);
            const long size = static_cast<long>(data.size());
            XChangeProperty(display_, request.requestor, request.property,
                            XInternAtom(display_, "INCR", False), 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(&size), 1);
            transfers_.push_back({request.requestor, request.property, request.target, data});
        } else {
            XChangeProperty(display_, request.requestor, request.property, request.target, 8,
                            PropModeReplace, reinterpret_cast<const unsigned char*>(data.data()),
                            static_cast<int>(data.size()));
        }
        reply.xselection.property = request.property;
    }
    XSendEvent(display_, request.requestor, False, NoEventMask, &reply);
    XFlush(display_);
}

void ClipboardOwner::State::continueTransfer(const XPropertyEvent& event) {
    for (auto& t : transfers_) {
        if (t.finished || t.requestor != event.window || t.property != event.atom) {
            continue;
        }
        // With 10 bytes and chunks of 4, successive deletions send 4, 4, 2 and finally 0 bytes.
        const std::size_t n = std::min(incrChunk_, t.data.size() - t.sent);
        XChangeProperty(display_, t.requestor, t.property, t.type, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(t.data.data() + t.sent),
                        static_cast<int>(n));
        t.sent += n;
        t.finished = n == 0; // the zero-length chunk ends it
        XFlush(display_);
        return;
    }
}

} // namespace qz::testing
