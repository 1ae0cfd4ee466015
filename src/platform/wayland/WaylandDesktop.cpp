// The desktop on a wlroots compositor, built around the input method; the other
// services have a connection of their own on the main thread.

#include "platform/wayland/WaylandDesktop.h"

#include "log/Log.h"
#include "platform/wayland/CompositorLayouts.h"
#include "platform/wayland/KeyboardFacts.h"
#include "platform/wayland/KwinSessionBus.h"
#include "platform/wayland/TextFieldFacts.h"
#include "platform/wayland/WaylandInputHook.h"
#include "platform/wayland/WaylandInputMethod.h"
#include "platform/wayland/WaylandInputSources.h"
#include "platform/wayland/WaylandKeyTranslator.h"
#include "platform/wayland/WaylandKeyboard.h"
#include "platform/wayland/WaylandServices.h"

namespace qz::platform::wayland {
namespace {

class Desktop final : public platform::Desktop {
  public:
    Desktop(MainQueue& mainQueue, Clock& clock, const std::filesystem::path& resourcesDir,
            InputMethodEndpoint endpoint)
        : keyboardFacts_(mainQueue),
          inputMethod_(mainQueue, clock, keyboardFacts_, textField_, endpoint),
          hook_(inputMethod_, mainQueue),
          // Nothing is typed while a locker has the keyboard: the grab still gets its keys.
          keyboard_(keyboardFacts_,
                    {[this] { return inputMethod_.isActive() && !services_->isLocked(); },
                     [this] { return inputMethod_.replacementFence(); },
                     [this](std::uint64_t fence, std::vector<TypedAction> actions) {
                         inputMethod_.type(fence, std::move(actions));
                     }}),
          kwinBus_(endpoint.protocol == InputMethodProtocol::kwin ? startKwinBus() : nullptr),
          sources_(keyboardFacts_,
                   kwinBus_ ? kwinLayouts() : compositorLayoutsFrom(processEnvironment())),
          translator_(keyboardFacts_),
          services_(openWaylandServices(
              mainQueue, textField_, [this] { return inputMethod_.isActive(); }, resourcesDir)) {}

    bool start(std::string& error, std::function<void()> onLost) {
        inputMethod_.setOnLost(std::move(onLost));
        return inputMethod_.start(error);
    }

    InputHook& inputHook() override { return hook_; }
    SyntheticKeyboard& keyboard() override { return keyboard_; }
    InputSources& inputSources() override { return sources_; }
    KeyTranslator& keyTranslator() override { return translator_; }
    Accessibility& accessibility() override { return services_->accessibility(); }
    SelectionSource& selection() override { return services_->selection(); }
    Workspace& workspace() override { return services_->workspace(); }
    Sound& sound() override { return services_->sound(); }

  private:
    std::unique_ptr<KwinSessionBus> startKwinBus() {
        auto bus = std::make_unique<KwinSessionBus>();
        // Switched by a shortcut or by us: the next key is read on the new layout.
        if (!bus->start({}, {[this](unsigned index) { inputMethod_.assumeGroup(index); }})) {
            return nullptr;
        }
        return bus;
    }
    std::unique_ptr<CompositorLayouts> kwinLayouts() {
        return std::make_unique<KwinLayouts>(
            [bus = kwinBus_.get()](unsigned index) {
                return bus->setLayout(index, compositorReplyTimeout);
            },
            [this](unsigned index) { inputMethod_.assumeGroup(index); });
    }

    KeyboardFacts keyboardFacts_;
    TextFieldFacts textField_;
    WaylandInputMethod inputMethod_;
    WaylandInputHook hook_;
    WaylandKeyboard keyboard_;
    std::unique_ptr<KwinSessionBus> kwinBus_;
    WaylandInputSources sources_;
    WaylandKeyTranslator translator_;
    std::unique_ptr<WaylandServices> services_;
};

} // namespace

std::unique_ptr<platform::Desktop> openWaylandDesktop(MainQueue& mainQueue, Clock& clock,
                                                      const std::filesystem::path& resourcesDir,
                                                      std::string& error,
                                                      std::function<void()> onCompositorLost,
                                                      InputMethodEndpoint endpoint) {
    auto desktop = std::make_unique<Desktop>(mainQueue, clock, resourcesDir, endpoint);
    if (!desktop->start(error, std::move(onCompositorLost))) {
        return nullptr;
    }
    return desktop;
}

} // namespace qz::platform::wayland
