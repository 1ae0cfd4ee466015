#pragma once

// The desktop services of a Wayland input-method session that do not need the input
// method's connection: accessibility (text-input facts, then AT-SPI), the session lock,
// the application in front, the selection and sounds. Built on the main thread.

#include "platform/Accessibility.h"
#include "platform/MainQueue.h"
#include "platform/SelectionSource.h"
#include "platform/Sound.h"
#include "platform/Workspace.h"
#include "platform/wayland/TextFieldFacts.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace qz::platform::wayland {

class WaylandServices {
  public:
    virtual ~WaylandServices() = default;
    virtual Accessibility& accessibility() = 0;
    virtual SelectionSource& selection() = 0;
    virtual Workspace& workspace() = 0;
    virtual Sound& sound() = 0;
    // A locker (or nothing but a panel surface) has the keyboard; any thread.
    virtual bool isLocked() const = 0;
};

// grabHeld: whether the input method holds its keyboard grab (any thread). Never null:
// without the compositor's window list and selection the services report "unknown".
std::unique_ptr<WaylandServices> openWaylandServices(MainQueue& mainQueue,
                                                     const TextFieldFacts& textField,
                                                     std::function<bool()> grabHeld,
                                                     const std::filesystem::path& resourcesDir,
                                                     const std::string& socket = {});

} // namespace qz::platform::wayland
