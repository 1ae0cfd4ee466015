#pragma once

#include "platform/Subscription.h"

#include <functional>
#include <optional>
#include <string>

namespace qz::platform {

struct Application {
    std::string id;   // stable application identifier (empty when unknown)
    std::string name; // display name (empty when unknown)
};

// Applications of the session.
class Workspace {
  public:
    virtual ~Workspace() = default;
    // The application that has the focus; none when unknown.
    virtual std::optional<Application> frontmostApplication() = 0;
    // Called on the main thread whenever another application becomes frontmost, until
    // the subscription goes.
    virtual Subscription observeActivation(std::function<void()> observer) = 0;
};

} // namespace qz::platform
