#include "platform/wayland/WaylandInputMethod.h"

#include "log/Log.h"
#include "platform/wayland/WaylandInputMethodConnection.h"

#include <utility>

namespace qz::platform::wayland {

WaylandInputMethod::WaylandInputMethod(MainQueue& mainQueue, Clock& clock, KeyboardFacts& keyboard,
                                       TextFieldFacts& textField, InputMethodEndpoint endpoint)
    : mainQueue_(mainQueue), clock_(clock), keyboard_(keyboard), textField_(textField),
      endpoint_(endpoint), receiver_(std::make_shared<InputMethodReceiver*>(nullptr)) {}

WaylandInputMethod::~WaylandInputMethod() {
    stop();
}

bool WaylandInputMethod::start(std::string& error) {
    if (connection_) {
        return true;
    }
    ConnectionPorts ports;
    ports.mainQueue = &mainQueue_;
    ports.clock = &clock_;
    ports.keyboard = &keyboard_;
    ports.textField = &textField_;
    ports.receiver = receiver_;
    ports.endpoint = endpoint_;
    endpoint_.socketFd = -1; // adopted by the first connection
    ports.lost = [this] {
        active_ = false;
        if (onLost_) {
            onLost_();
        }
    };
    auto connection = std::make_unique<Connection>(std::move(ports));
    if (!connection->open(error)) {
        return false;
    }
    connection_ = std::move(connection);
    active_ = true;
    connection_->run();
    return true;
}

void WaylandInputMethod::stop() {
    if (connection_) {
        connection_->shutdown();
        connection_.reset();
    }
    active_ = false;
}

void WaylandInputMethod::setReceiver(InputMethodReceiver* receiver) {
    *receiver_ = receiver;
}

std::uint64_t WaylandInputMethod::lastSentPress() const {
    return connection_ ? connection_->lastSentPress() : 0;
}

void WaylandInputMethod::answer(const KeyPipeline::Delivery& delivery, Verdict verdict) {
    post([id = delivery.id, round = delivery.round, verdict](Connection& c) {
        c.answer(id, round, verdict);
    });
}

void WaylandInputMethod::releaseHeld() {
    post([](Connection& c) { c.releaseHeld(); });
}

void WaylandInputMethod::type(std::uint64_t fence, std::vector<TypedAction> actions) {
    post([fence, actions = std::move(actions)](Connection& c) mutable {
        c.type(fence, std::move(actions));
    });
}

void WaylandInputMethod::assumeGroup(std::uint32_t group) {
    post([group](Connection& c) { c.assumeGroup(group); });
}

void WaylandInputMethod::post(std::function<void(Connection&)> command) {
    if (connection_) {
        connection_->post(std::move(command));
    }
}

} // namespace qz::platform::wayland
