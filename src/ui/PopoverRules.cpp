#include "ui/PopoverRules.h"

#include "detection/Keymap.h"
#include "detection/TokenShape.h"
#include "text/UnicodeText.h"

#include <algorithm>

namespace qz::ui {

StatusBadge statusBadge(bool trusted, bool tapActive, bool paused, bool frontmostExcluded) {
    if (!trusted || !tapActive) {
        return {"Нет доступа", BrandColor::warn, BrandColor::warnSoft};
    }
    if (paused) {
        return {"Пауза", BrandColor::text2, BrandColor::surface2};
    }
    if (frontmostExcluded) {
        return {"Исключено", BrandColor::text2, BrandColor::surface2};
    }
    return {"Активен", BrandColor::good, BrandColor::goodSoft};
}

std::string hotkeySummary(bool doubleShiftEnabled, settings::SecondaryHotkey secondary) {
    std::string out;
    if (doubleShiftEnabled) {
        out = "⇧⇧";
    }
    if (secondary != settings::SecondaryHotkey::disabled) {
        if (!out.empty()) {
            out += " / ";
        }
        out += settings::title(secondary);
    }
    return out.empty() ? "Отключено" : out;
}

std::string excludeRowText(std::string_view appName, bool excluded) {
    return std::string(excluded ? "Включить обратно в «" : "Не работать в «") +
           std::string(appName) + "»";
}

bool showsExcludeRow(std::string_view frontmostId) {
    // What the X11 backend reports for this program's own windows: the desktop-file id,
    // else the window class.
    return !frontmostId.empty() && frontmostId != "forge.qz.reraduvu" &&
           frontmostId != "QZ Reraduvu" && frontmostId != "qz-reraduvu";
}

std::string exceptionWordFor(std::string_view original) {
    const std::string_view letters = detection::LayoutDetector::letterCore(original);
    const std::string word = text::toLower(detection::Keymap::core(letters));
    return word.empty() ? std::string(original) : word;
}

double menuPanelMaxHeight(double visibleHeight) {
    return std::max(visibleHeight - 32, 260.0);
}

double popoverScrollMax(double maxHeight) {
    return std::max(maxHeight - 108, 220.0);
}

Rect placeMenuPanel(const Rect& vf, const std::optional<Rect>& icon, double fittingHeight) {
    using G = PanelGeometry;
    const double maxHeight = menuPanelMaxHeight(vf.height);
    const double h = std::min(maxHeight, std::max(G::minHeight, fittingHeight));
    const double right = vf.x + vf.width;
    const double bottom = vf.y + vf.height;
    const double anchorX =
        icon ? icon->x + icon->width / 2 - G::width / 2 : right - G::width - G::fallbackRight;
    const double x = std::max(vf.x + G::edge, std::min(right - G::width - G::edge, anchorX));
    const bool trayAtBottom = icon && icon->y + icon->height / 2 > vf.y + vf.height / 2;
    const double y = trayAtBottom ? std::max(vf.y + G::edge, bottom - h - G::gapToIcon)
                                  : std::min(bottom - G::edge - h, vf.y + G::gapToIcon);
    return {x, std::max(vf.y, y), G::width, h};
}

Rect placeSettingsWindow(const Rect& vf) {
    const double w = std::min(vf.width - 32, 540.0);
    const double h = std::min(vf.height - 64, 490.0);
    const double midX = vf.x + vf.width / 2;
    const double midY = vf.y + vf.height / 2;
    const double x = std::max(vf.x + 16, std::min(vf.x + vf.width - w - 16, midX - w / 2));
    const double y = std::max(vf.y + 16, std::min(vf.y + vf.height - h - 16, midY - h / 2));
    return {x, y, w, h};
}

} // namespace qz::ui
