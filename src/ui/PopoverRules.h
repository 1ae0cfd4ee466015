#pragma once

// What the popover under the tray icon says and where it goes. No Qt.

#include "settings/SecondaryHotkey.h"
#include "ui/BrandColor.h"

#include <optional>
#include <string>
#include <string_view>

namespace qz::ui {

struct StatusBadge {
    std::string text;
    BrandColor foreground;
    BrandColor background;
    bool operator==(const StatusBadge&) const = default;
};

// The first that holds: no access, paused, the application in front excluded, active.
// Automatic correction switched off still reads as active.
StatusBadge statusBadge(bool trusted, bool tapActive, bool paused, bool frontmostExcluded);

// "⇧⇧ / " and the extra hotkey's title, one of them alone, or "Отключено".
std::string hotkeySummary(bool doubleShiftEnabled, settings::SecondaryHotkey secondary);

// "Не работать в «X»", or "Включить обратно в «X»" when X is excluded.
std::string excludeRowText(std::string_view appName, bool excluded);

// The row is offered for any application in front but this program itself.
bool showsExcludeRow(std::string_view frontmostId);

// The word "Не исправлять это слово" adds: the typed word's letter core without its
// trailing punctuation, lower-cased; the word itself when nothing is left.
std::string exceptionWordFor(std::string_view original);

struct Rect {
    double x = 0, y = 0, width = 0, height = 0;
    bool operator==(const Rect&) const = default;
};

struct PanelGeometry {
    static constexpr double width = 356;
    static constexpr double minHeight = 240;
    static constexpr double edge = 10;
    static constexpr double gapToIcon = 8;
    static constexpr double fallbackRight = 16;
    static constexpr double reopenGuard = 0.22;
};

// The tallest the panel may be on a screen whose usable area is visibleHeight high.
double menuPanelMaxHeight(double visibleHeight);
// The scrolling area's bound inside the panel.
double popoverScrollMax(double maxHeight);

// Screen coordinates with y downwards. The panel hangs 8 below the usable area's top under
// the icon; a tray at the bottom puts it 8 above the usable area's bottom instead. Without an
// icon rectangle it goes to the right edge. Always 10 inside the usable area.
Rect placeMenuPanel(const Rect& visible, const std::optional<Rect>& icon, double fittingHeight);

// The settings window: its size on the screen and centred, 16 inside the usable area.
Rect placeSettingsWindow(const Rect& visible);

} // namespace qz::ui
