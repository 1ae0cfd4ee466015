#include "platform/wayland/WaylandServices.h"

#include "log/Log.h"
#include "platform/wayland/SessionLock.h"
#include "platform/wayland/WaylandAccessibility.h"
#include "platform/wayland/WaylandSelection.h"
#include "platform/wayland/WaylandServicesConnection.h"
#include "platform/wayland/WaylandWorkspace.h"
#include "platform/x11/AccessibilitySwitch.h"
#include "platform/x11/AtSpiAccessibility.h"
#include "platform/x11/SoundPlayer.h"

namespace qz::platform::wayland {
namespace {

class Services final : public WaylandServices {
  public:
    Services(MainQueue& mainQueue, const TextFieldFacts& textField, std::function<bool()> grabHeld,
             const std::filesystem::path& resourcesDir, const std::string& socket)
        : connection_(mainQueue, socket), lock_(connection_.toplevels()),
          // No foreign keyboard grabs to watch on Wayland: the lock is ours to tell.
          atSpi_(nullptr), accessibility_(textField, atSpi_, std::move(grabHeld),
                                          [this] { return lock_.isLocked(); }),
          selection_(textField, connection_.primarySelection(), connection_.toplevels()),
          workspace_(connection_.toplevels()), sound_(resourcesDir) {
        if (!connection_.isConnected()) {
            qzLog("wayland: нет соединения для служб: приложение впереди и блокировка неизвестны");
        } else if (!connection_.toplevels().isKnown()) {
            qzLog("wayland: композитор не сообщает окна (zwlr_foreign_toplevel_manager_v1): "
                  "приложение впереди и блокировка экрана неизвестны");
        }
        // As on X11: Qt and Chromium show a password field's role only while it is on.
        accessibilitySwitch_.enable();
        atSpi_.start();
    }
    ~Services() override {
        atSpi_.stop();
        accessibilitySwitch_.restore();
    }

    Accessibility& accessibility() override { return accessibility_; }
    SelectionSource& selection() override { return selection_; }
    Workspace& workspace() override { return workspace_; }
    Sound& sound() override { return sound_; }
    bool isLocked() const override { return lock_.isLocked(); }

  private:
    x11::AccessibilitySwitch accessibilitySwitch_;
    WaylandServicesConnection connection_;
    SessionLock lock_;
    x11::AtSpiAccessibility atSpi_;
    WaylandAccessibility accessibility_;
    WaylandSelection selection_;
    WaylandWorkspace workspace_;
    x11::SoundPlayer sound_; // plays through a child process: no X needed
};

} // namespace

std::unique_ptr<WaylandServices> openWaylandServices(MainQueue& mainQueue,
                                                     const TextFieldFacts& textField,
                                                     std::function<bool()> grabHeld,
                                                     const std::filesystem::path& resourcesDir,
                                                     const std::string& socket) {
    return std::make_unique<Services>(mainQueue, textField, std::move(grabHeld), resourcesDir,
                                      socket);
}

} // namespace qz::platform::wayland
