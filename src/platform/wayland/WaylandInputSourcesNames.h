#pragma once

// The layout names behind the descriptions a keymap carries. A Wayland client gets
// the compositor's keymap as text, whose layouts are named only by their description
// ("English (US)", "Russian (phonetic)"); xkeyboard-config's rules catalogue
// (rules/evdev.xml) lists each layout and variant with that same description, so it
// leads back to "us" and "ru(phonetic)", the names the X11 backend builds its ids from.

#include "platform/InputSources.h"
#include "platform/x11/XkbRulesNames.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>
#include <xkbcommon/xkbcommon.h>

namespace qz::platform::wayland {

class LayoutDescriptions {
  public:
    // Reads the catalogue; an unreadable or broken file leaves it empty.
    explicit LayoutDescriptions(const std::filesystem::path& rulesXml);

    // The catalogue of the system's xkeyboard-config ($XKB_CONFIG_ROOT or
    // /usr/share/X11/xkb), read once.
    static std::shared_ptr<const LayoutDescriptions> system();

    std::optional<x11::LayoutName> find(const std::string& description) const;
    std::size_t size() const { return names_.size(); }

  private:
    std::unordered_map<std::string, x11::LayoutName> names_;
};

// One source per layout of the keymap, as the X11 backend describes them ("xkb:ru",
// "Russian", {"ru"}); a layout whose description is unknown gets "xkb:groupN".
std::vector<InputSource> describeGrabLayouts(xkb_keymap* keymap,
                                             const LayoutDescriptions& descriptions);

} // namespace qz::platform::wayland
