#pragma once

// What each key types in each layout on Wayland: the xkbcommon translator fed the
// grab's keymap (a copy of it, rebuilt when the grab's changes), with the layout ids
// WaylandInputSources gives. Used on the main thread.

#include "platform/KeyTranslator.h"
#include "platform/wayland/KeyboardFacts.h"
#include "platform/wayland/WaylandInputSourcesKeymap.h"
#include "platform/wayland/WaylandInputSourcesNames.h"
#include "platform/x11/XkbKeyTranslator.h"

#include <memory>

namespace qz::platform::wayland {

class WaylandKeyTranslator : public platform::KeyTranslator {
  public:
    explicit WaylandKeyTranslator(
        KeyboardFacts& facts,
        std::shared_ptr<const LayoutDescriptions> descriptions = LayoutDescriptions::system());

    platform::TranslatedKey translate(const std::string& sourceId, platform::KeyCode keyCode,
                                      bool shift, std::uint32_t deadKeyState) override;
    // From the keymap alone: Wayland does not tell the keyboard model.
    bool hasKey102nd() override;

  private:
    void refresh();

    KeyboardFacts& facts_;
    std::shared_ptr<const LayoutDescriptions> descriptions_;
    GrabKeymapCopy keymap_;
    x11::XkbKeyTranslator translator_;
};

} // namespace qz::platform::wayland
