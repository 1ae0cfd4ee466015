#pragma once

namespace qz::layouts {

// The alphabet a keyboard layout types.
enum class Script { cyrillic, latin, other };

} // namespace qz::layouts
