#include "platform/x11/X11Clipboard.h"

#include "platform/x11/X11SelectionTransfer.h"
#include "platform/x11/X11WorkspaceDisplay.h"

#include <X11/Xatom.h>
#include <X11/extensions/Xfixes.h>
#include <algorithm>
#include <array>
#include <chrono>
#include <memory>
#include <mutex>
#include <string_view>
#include <utility>

namespace qz::platform::x11 {
namespace {

using Clock = std::chrono::steady_clock;

// Protocol targets: answered by whoever owns the clipboard, never copied.
constexpr std::array<std::string_view, 8> protocolTargets = {
    "TARGETS", "MULTIPLE",         "TIMESTAMP",       "SAVE_TARGETS",
    "TEXT",    "INSERT_SELECTION", "INSERT_PROPERTY", "DELETE"};
constexpr std::size_t maxTargetsBytes = 64 * 1024;
constexpr std::chrono::milliseconds serverTimeTimeout{100};

std::string latin1ToUtf8(std::string_view latin1) {
    std::string out;
    out.reserve(latin1.size());
    for (const char c : latin1) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80) {
            out += c;
        } else {
            out += static_cast<char>(0xC0 | (byte >> 6));
            out += static_cast<char>(0x80 | (byte & 0x3F));
        }
    }
    return out;
}

Clock::time_point earlier(Clock::time_point a, Clock::time_point b) {
    return std::min(a, b);
}

} // namespace

class X11Clipboard::State {
  public:
    State(MainQueue& mainQueue, const std::string& displayName);
    ~State();

    bool isConnected() const { return display_ != nullptr; }
    std::vector<ClipboardItem> snapshot();
    std::int64_t changeCount();
    std::optional<std::string> plainText();
    void clear();
    void write(const std::vector<ClipboardItem>& items);
    bool ownsClipboard();

  private:
    using Representations = std::vector<std::pair<std::string, std::string>>;

    void pump();
    void handle(const XEvent& event);
    void serve(const XSelectionRequestEvent& request);
    bool serveTarget(const XSelectionRequestEvent& request, Atom property);
    void takeOwnership(Representations representations);
    Time serverTime();
    std::optional<std::string> convertText(std::chrono::milliseconds timeout);
    std::optional<std::string> ownText() const;
    std::string atomName(Atom atom);

    MainQueue& mainQueue_;
    DisplayPtr display_;
    Window window_ = None;
    int fixesEventBase_ = 0;
    bool hasFixes_ = false;
    Atom clipboard_ = None;
    Atom targets_ = None;
    Atom timestamp_ = None;
    Atom utf8_ = None;
    Atom text_ = None;
    std::size_t maxServeBytes_ = 0;
    std::unique_ptr<X11SelectionTransfer> transfer_;

    std::mutex mutex_;
    std::int64_t changeCount_ = 0;
    bool owning_ = false;
    Time ownedSince_ = CurrentTime;
    Representations served_;
    std::unique_ptr<FdWatch> watch_; // last: stops callbacks before the rest goes
};

X11Clipboard::State::State(MainQueue& mainQueue, const std::string& displayName)
    : mainQueue_(mainQueue), display_(openQuietDisplay(displayName)) {
    if (!display_) {
        return;
    }
    Display* d = display_.get();
    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;
    attributes.event_mask = PropertyChangeMask;
    window_ = XCreateWindow(d, DefaultRootWindow(d), -10, -10, 1, 1, 0, CopyFromParent, InputOnly,
                            CopyFromParent, CWOverrideRedirect | CWEventMask, &attributes);
    clipboard_ = XInternAtom(d, "CLIPBOARD", False);
    targets_ = XInternAtom(d, "TARGETS", False);
    timestamp_ = XInternAtom(d, "TIMESTAMP", False);
    utf8_ = XInternAtom(d, "UTF8_STRING", False);
    text_ = XInternAtom(d, "TEXT", False);
    int fixesErrorBase = 0;
    hasFixes_ = XFixesQueryExtension(d, &fixesEventBase_, &fixesErrorBase) != 0;
    if (hasFixes_) {
        XFixesSelectSelectionInput(d, window_, clipboard_,
                                   XFixesSetSelectionOwnerNotifyMask |
                                       XFixesSelectionWindowDestroyNotifyMask |
                                       XFixesSelectionClientCloseNotifyMask);
    }
    // What one ChangeProperty request can carry; larger targets would need INCR.
    const long maxRequest =
        XExtendedMaxRequestSize(d) > 0 ? XExtendedMaxRequestSize(d) : XMaxRequestSize(d);
    maxServeBytes_ =
        std::min<std::size_t>(static_cast<std::size_t>(maxRequest) * 4 - 1024, maxTargetBytes);
    transfer_ =
        std::make_unique<X11SelectionTransfer>(d, window_, [this](const XEvent& e) { handle(e); });
    XFlush(d);
    watch_ = mainQueue_.watchReadable(ConnectionNumber(d), [this] {
        std::lock_guard lock(mutex_);
        pump();
    });
}

X11Clipboard::State::~State() {
    watch_.reset();
    if (display_) {
        XDestroyWindow(display_.get(), window_);
    }
}

std::vector<ClipboardItem> X11Clipboard::State::snapshot() {
    if (!display_) {
        return {};
    }
    std::lock_guard lock(mutex_);
    pump();
    if (owning_) {
        return served_.empty() ? std::vector<ClipboardItem>{}
                               : std::vector<ClipboardItem>{ClipboardItem{served_}};
    }
    Display* d = display_.get();
    if (XGetSelectionOwner(d, clipboard_) == None) {
        return {};
    }
    const auto deadline = Clock::now() + snapshotTimeout;
    const auto targets = transfer_->convert(
        clipboard_, targets_, earlier(Clock::now() + targetTimeout, deadline), maxTargetsBytes);
    Representations representations;
    if (targets && targets->format == 32) {
        for (const unsigned long target : targets->longs) {
            const std::string name = atomName(target);
            const bool known = std::any_of(representations.begin(), representations.end(),
                                           [&](const auto& r) { return r.first == name; });
            if (name.empty() || known ||
                std::find(protocolTargets.begin(), protocolTargets.end(), name) !=
                    protocolTargets.end()) {
                continue;
            }
            if (Clock::now() >= deadline) {
                break;
            }
            auto data =
                transfer_->convert(clipboard_, target,
                                   earlier(Clock::now() + targetTimeout, deadline), maxTargetBytes);
            // The item model has no room for 16- and 32-bit data; such targets are rare.
            if (data && data->format == 8) {
                representations.emplace_back(name, std::move(data->bytes));
            }
        }
    }
    pump();
    if (representations.empty()) {
        return {};
    }
    return {ClipboardItem{std::move(representations)}};
}

std::int64_t X11Clipboard::State::changeCount() {
    if (!display_) {
        return 0;
    }
    std::lock_guard lock(mutex_);
    pump();
    return changeCount_;
}

std::optional<std::string> X11Clipboard::State::plainText() {
    if (!display_) {
        return std::nullopt;
    }
    std::lock_guard lock(mutex_);
    pump();
    if (owning_) {
        return ownText();
    }
    auto text = convertText(targetTimeout);
    pump();
    return text;
}

void X11Clipboard::State::clear() {
    if (!display_) {
        return;
    }
    std::lock_guard lock(mutex_);
    pump();
    takeOwnership({});
    pump();
}

void X11Clipboard::State::write(const std::vector<ClipboardItem>& items) {
    if (!display_) {
        return;
    }
    // X has one item per selection: merge, the first representation of a type wins.
    Representations merged;
    for (const auto& item : items) {
        for (const auto& [type, data] : item.representations) {
            const bool known = std::any_of(merged.begin(), merged.end(),
                                           [&](const auto& r) { return r.first == type; });
            if (!known && !type.empty()) {
                merged.emplace_back(type, data);
            }
        }
    }
    std::lock_guard lock(mutex_);
    pump();
    takeOwnership(std::move(merged));
    pump();
}

bool X11Clipboard::State::ownsClipboard() {
    if (!display_) {
        return false;
    }
    std::lock_guard lock(mutex_);
    pump();
    return owning_;
}

void X11Clipboard::State::pump() {
    Display* d = display_.get();
    while (XPending(d) > 0) {
        XEvent event;
        XNextEvent(d, &event);
        handle(event);
    }
}

void X11Clipboard::State::handle(const XEvent& event) {
    if (hasFixes_ && event.type == fixesEventBase_ + XFixesSelectionNotify) {
        const auto& notify = reinterpret_cast<const XFixesSelectionNotifyEvent&>(event);
        if (notify.selection == clipboard_) {
            ++changeCount_;
        }
        return;
    }
    switch (event.type) {
    case SelectionRequest:
        serve(event.xselectionrequest);
        break;
    case SelectionClear:
        // A clear older than our latest ownership belongs to an earlier one.
        if (event.xselectionclear.selection == clipboard_ &&
            (ownedSince_ == CurrentTime || event.xselectionclear.time >= ownedSince_)) {
            owning_ = false;
            served_.clear();
        }
        break;
    default:
        break;
    }
}

void X11Clipboard::State::serve(const XSelectionRequestEvent& request) {
    Display* d = display_.get();
    XEvent reply{};
    reply.xselection.type = SelectionNotify;
    reply.xselection.display = d;
    reply.xselection.requestor = request.requestor;
    reply.xselection.selection = request.selection;
    reply.xselection.target = request.target;
    reply.xselection.time = request.time;
    reply.xselection.property = None;
    // Obsolete requestors leave the property None: use the target's name then.
    const Atom property = request.property != None ? request.property : request.target;
    const bool ours = owning_ && request.selection == clipboard_ && request.owner == window_ &&
                      (request.time == CurrentTime || request.time >= ownedSince_);
    if (ours && serveTarget(request, property)) {
        reply.xselection.property = property;
    }
    XSendEvent(d, request.requestor, False, NoEventMask, &reply);
    XFlush(d);
}

bool X11Clipboard::State::serveTarget(const XSelectionRequestEvent& request, Atom property) {
    Display* d = display_.get();
    const auto find = [&](std::string_view type) {
        return std::find_if(served_.begin(), served_.end(),
                            [&](const auto& r) { return r.first == type; });
    };
    if (request.target == targets_) {
        std::vector<long> atoms = {static_cast<long>(targets_), static_cast<long>(timestamp_)};
        for (const auto& [type, data] : served_) {
            atoms.push_back(static_cast<long>(XInternAtom(d, type.c_str(), False)));
        }
        if (find("UTF8_STRING") != served_.end() || find("STRING") != served_.end()) {
            atoms.push_back(static_cast<long>(text_));
        }
        XChangeProperty(d, request.requestor, property, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(atoms.data()),
                        static_cast<int>(atoms.size()));
        return true;
    }
    if (request.target == timestamp_) {
        const long time = static_cast<long>(ownedSince_);
        XChangeProperty(d, request.requestor, property, XA_INTEGER, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&time), 1);
        return true;
    }
    Atom type = request.target;
    auto found = find(atomName(request.target));
    if (found == served_.end() && request.target == text_) {
        // TEXT lets the owner choose the encoding.
        found = find("UTF8_STRING");
        type = utf8_;
        if (found == served_.end()) {
            found = find("STRING");
            type = XA_STRING;
        }
    }
    if (found == served_.end() || found->second.size() > maxServeBytes_) {
        return false;
    }
    XChangeProperty(d, request.requestor, property, type, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(found->second.data()),
                    static_cast<int>(found->second.size()));
    return true;
}

void X11Clipboard::State::takeOwnership(Representations representations) {
    Display* d = display_.get();
    const Time time = serverTime();
    XSetSelectionOwner(d, clipboard_, window_, time);
    if (XGetSelectionOwner(d, clipboard_) != window_) {
        owning_ = false;
        served_.clear();
        return;
    }
    owning_ = true;
    ownedSince_ = time;
    served_ = std::move(representations);
}

Time X11Clipboard::State::serverTime() {
    // ICCCM: ownership needs a real timestamp; a zero-length append produces one.
    Display* d = display_.get();
    const Atom stamp = XInternAtom(d, "QZ_TIMESTAMP", False);
    XChangeProperty(d, window_, stamp, XA_INTEGER, 8, PropModeAppend, nullptr, 0);
    XFlush(d);
    const auto event = transfer_->waitFor(
        [&](const XEvent& e) {
            return e.type == PropertyNotify && e.xproperty.window == window_ &&
                   e.xproperty.atom == stamp;
        },
        Clock::now() + serverTimeTimeout);
    return event ? event->xproperty.time : CurrentTime;
}

std::optional<std::string> X11Clipboard::State::convertText(std::chrono::milliseconds timeout) {
    Display* d = display_.get();
    if (XGetSelectionOwner(d, clipboard_) == None) {
        return std::nullopt;
    }
    const auto deadline = Clock::now() + timeout;
    if (auto utf8 = transfer_->convert(clipboard_, utf8_, deadline, maxTargetBytes);
        utf8 && utf8->format == 8) {
        return std::move(utf8->bytes);
    }
    if (auto latin1 = transfer_->convert(clipboard_, XA_STRING, deadline, maxTargetBytes);
        latin1 && latin1->format == 8) {
        return latin1ToUtf8(latin1->bytes);
    }
    return std::nullopt;
}

std::optional<std::string> X11Clipboard::State::ownText() const {
    for (const auto& [type, data] : served_) {
        if (type == "UTF8_STRING" || type == "text/plain;charset=utf-8") {
            return data;
        }
    }
    for (const auto& [type, data] : served_) {
        if (type == "STRING") {
            return latin1ToUtf8(data);
        }
    }
    return std::nullopt;
}

std::string X11Clipboard::State::atomName(Atom atom) {
    XPtr<char> name(XGetAtomName(display_.get(), atom));
    return name ? std::string(name.get()) : std::string();
}

X11Clipboard::X11Clipboard(MainQueue& mainQueue, const std::string& displayName)
    : state_(std::make_unique<State>(mainQueue, displayName)),
      primary_(std::make_unique<X11Selection>(displayName)) {}

X11Clipboard::~X11Clipboard() = default;

bool X11Clipboard::isConnected() const {
    return state_->isConnected();
}
std::vector<ClipboardItem> X11Clipboard::snapshot() {
    return state_->snapshot();
}
std::int64_t X11Clipboard::changeCount() {
    return state_->changeCount();
}
std::optional<std::string> X11Clipboard::plainText() {
    return state_->plainText();
}
void X11Clipboard::clear() {
    state_->clear();
}
void X11Clipboard::write(const std::vector<ClipboardItem>& items) {
    state_->write(items);
}
std::optional<std::string> X11Clipboard::focusedSelection() {
    return primary_->focusedClientSelection();
}
bool X11Clipboard::ownsClipboard() {
    return state_->ownsClipboard();
}

} // namespace qz::platform::x11
