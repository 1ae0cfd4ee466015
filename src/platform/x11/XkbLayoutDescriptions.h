#pragma once

// Layout names read back from a keymap's group descriptions ("English (US)" → us,
// "Russian (phonetic)" → ru(phonetic)) through xkeyboard-config's layout registry: for
// keymaps that come without their rules names, as XWayland's does (its root window keeps
// "us" while the compositor's keymap has every layout of the session).

#include "platform/x11/XkbRulesNames.h"

#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

struct xkb_keymap;

namespace qz::platform::x11 {

// description → layout (and variant), from the text of a registry such as evdev.xml.
std::map<std::string, LayoutName, std::less<>> parseLayoutRegistry(std::string_view xml);

// $XKB_CONFIG_ROOT/rules/evdev.xml, else /usr/share/X11/xkb/rules/evdev.xml.
std::filesystem::path defaultLayoutRegistry();

// One name per group of the keymap; empty unless every group's description is listed.
std::vector<LayoutName>
layoutNamesByDescription(xkb_keymap* keymap,
                         const std::map<std::string, LayoutName, std::less<>>& registry);

// The same with the default registry, read once.
std::vector<LayoutName> layoutNamesByDescription(xkb_keymap* keymap);

} // namespace qz::platform::x11
