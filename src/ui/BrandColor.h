#pragma once

namespace qz::ui {

// The palette's colours by name; their light and dark values live with the drawing code.
enum class BrandColor {
    bg,
    surface,
    surface2,
    border,
    text,
    text2,
    brand,
    brandSoft,
    good,
    goodSoft,
    warn,
    warnSoft,
    brandLight
};

} // namespace qz::ui
