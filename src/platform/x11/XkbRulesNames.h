#pragma once

// The rules, model, layouts, variants and options a keymap was made from: read
// from the root window's _XKB_RULES_NAMES (written by setxkbmap and desktops),
// or given by the caller, and compiled into a keymap without a server.

#include "platform/x11/XkbHandles.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

typedef struct _XDisplay Display;

namespace qz::platform::x11 {

struct LayoutName {
    std::string layout;  // "ru"
    std::string variant; // "phonetic", or empty
};

struct RulesNames {
    std::string rules;
    std::string model;
    std::string layouts;  // "us,ru"
    std::string variants; // ",phonetic"
    std::string options;

    // One entry per layout, variants matched by position.
    std::vector<LayoutName> layoutNames() const;
};

// Layout names from "us,ru" with variants from ",phonetic", or written inline as
// "us,ru(phonetic)"; blanks are trimmed and empty layouts skipped.
std::vector<LayoutName> parseLayoutNames(std::string_view layouts, std::string_view variants = {});

// The root window's _XKB_RULES_NAMES; none when absent.
std::optional<RulesNames> readRulesNames(Display* display);

// Compiles the keymap these names describe (xkbcommon defaults fill the gaps).
XkbKeymapPtr compileKeymap(xkb_context* context, const std::string& rules, const std::string& model,
                           const std::vector<LayoutName>& layouts, const std::string& options);

} // namespace qz::platform::x11
