#pragma once

// The keyboard layouts on Wayland: the groups of the keymap the input method's grab
// received, named as on X11 ("xkb:us", "xkb:ru(phonetic)"); the active one is the
// grab's group. Switching goes through the compositor (CompositorLayouts); the grab
// then reports the new group. Used on the main thread.

#include "platform/InputSources.h"
#include "platform/wayland/CompositorLayouts.h"
#include "platform/wayland/KeyboardFacts.h"
#include "platform/wayland/WaylandInputSourcesKeymap.h"
#include "platform/wayland/WaylandInputSourcesNames.h"

#include <memory>

namespace qz::platform::wayland {

class WaylandInputSources : public platform::InputSources {
  public:
    // Without a compositor adapter (nullptr) the layouts are known but cannot be selected.
    WaylandInputSources(
        KeyboardFacts& facts, std::unique_ptr<CompositorLayouts> compositor,
        std::shared_ptr<const LayoutDescriptions> descriptions = LayoutDescriptions::system());
    ~WaylandInputSources() override;

    std::vector<platform::InputSource> enabledKeyboardSources() override;
    std::optional<platform::InputSource> current() override;
    int select(const std::string& id) override;
    platform::Subscription observeChanges(std::function<void()> observer) override;

    // select() statuses besides InputSources::switchingUnsupported.
    static constexpr int unknownSource = 2;
    static constexpr int refused = 3;

  private:
    // Re-reads the layouts when the grab's keymap changed.
    void refresh();
    void onFactsChanged();
    // What observers last heard of: the layouts and the group.
    std::string state() const;

    KeyboardFacts& facts_;
    std::unique_ptr<CompositorLayouts> compositor_;
    std::shared_ptr<const LayoutDescriptions> descriptions_;
    GrabKeymapCopy keymap_;
    std::vector<platform::InputSource> sources_;
    std::string fingerprint_;
    std::string notifiedState_;
    platform::Observers<> observers_;
    platform::Subscription factsSubscription_;
};

} // namespace qz::platform::wayland
