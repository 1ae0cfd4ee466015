#include "platform/x11/X11SelectionTransfer.h"

#include "platform/x11/X11WorkspaceWindows.h"

#include <poll.h>

namespace qz::platform::x11 {

X11SelectionTransfer::X11SelectionTransfer(Display* display, Window requestor,
                                           EventHandler otherEvents)
    : display_(display), requestor_(requestor), otherEvents_(std::move(otherEvents)),
      property_(XInternAtom(display, "QZ_SELECTION_TRANSFER", False)),
      incr_(XInternAtom(display, "INCR", False)) {}

std::optional<XEvent>
X11SelectionTransfer::waitFor(const std::function<bool(const XEvent&)>& matches,
                              Clock::time_point deadline) {
    for (;;) {
        while (XPending(display_) > 0) {
            XEvent event;
            XNextEvent(display_, &event);
            if (matches(event)) {
                return event;
            }
            if (otherEvents_) {
                otherEvents_(event);
            }
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) {
            return std::nullopt;
        }
        pollfd fd{ConnectionNumber(display_), POLLIN, 0};
        ::poll(&fd, 1, static_cast<int>(left.count()) + 1);
    }
}

std::optional<SelectionData> X11SelectionTransfer::convert(Atom selection, Atom target,
                                                           Clock::time_point deadline,
                                                           std::size_t maxBytes) {
    XDeleteProperty(display_, requestor_, property_);
    XConvertSelection(display_, selection, target, property_, requestor_, CurrentTime);
    XFlush(display_);
    const auto notify = waitFor(
        [&](const XEvent& e) {
            return e.type == SelectionNotify && e.xselection.requestor == requestor_ &&
                   e.xselection.selection == selection && e.xselection.target == target;
        },
        deadline);
    if (!notify || notify->xselection.property == None) {
        return std::nullopt;
    }
    auto property = readProperty(display_, requestor_, property_, true, maxBytes);
    if (!property) {
        XDeleteProperty(display_, requestor_, property_);
        return std::nullopt;
    }
    if (property->type == incr_) {
        XFlush(display_); // the deletion tells the owner to send the first chunk
        return readIncremental(deadline, maxBytes);
    }
    return SelectionData{property->type, property->format, std::move(property->bytes),
                         std::move(property->longs)};
}

std::optional<SelectionData> X11SelectionTransfer::readIncremental(Clock::time_point deadline,
                                                                   std::size_t maxBytes) {
    SelectionData data;
    for (;;) {
        const auto chunkReady = waitFor(
            [&](const XEvent& e) {
                return e.type == PropertyNotify && e.xproperty.window == requestor_ &&
                       e.xproperty.atom == property_ && e.xproperty.state == PropertyNewValue;
            },
            deadline);
        if (!chunkReady) {
            return std::nullopt;
        }
        auto chunk = readProperty(display_, requestor_, property_, true, maxBytes);
        XFlush(display_);
        if (!chunk) {
            return std::nullopt;
        }
        if (chunk->bytes.empty() && chunk->longs.empty()) {
            return data; // a zero-length chunk ends the transfer
        }
        data.type = chunk->type;
        data.format = chunk->format;
        if (data.bytes.size() + chunk->bytes.size() > maxBytes) {
            return std::nullopt;
        }
        data.bytes += chunk->bytes;
        data.longs.insert(data.longs.end(), chunk->longs.begin(), chunk->longs.end());
    }
}

} // namespace qz::platform::x11
