#pragma once

// What the engine knows about each layout (group) of a keymap: its identifier
// ("xkb:ru", "xkb:ru(phonetic)"), display name, languages and whether it types
// Latin letters.

#include "platform/InputSources.h"
#include "platform/x11/XkbRulesNames.h"

#include <string>
#include <string_view>
#include <vector>
#include <xkbcommon/xkbcommon.h>

namespace qz::platform::x11 {

std::string sourceIdOf(const LayoutName& name);
// Languages of a layout code: "us" and "gb" are English, "ua" Ukrainian, "gr" Greek…;
// a code without an entry stands for itself.
std::vector<std::string> languagesOf(std::string_view layoutCode);
// Every one of the 26 letter keys types an ASCII letter at the first level.
bool isAsciiCapable(xkb_keymap* keymap, xkb_layout_index_t layout);
// One source per layout of the keymap, in group order. Names are matched to groups by
// position; when their number differs from the keymap's, generic ids ("xkb:group2") are used.
std::vector<InputSource> describeLayouts(xkb_keymap* keymap, const std::vector<LayoutName>& names);
// Equal for keymaps whose layouts type the same text on the engine's key positions.
std::string layoutFingerprint(xkb_keymap* keymap);

} // namespace qz::platform::x11
