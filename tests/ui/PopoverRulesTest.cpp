// What the popover says (badge, hotkey summary, exclude row, the word added as an
// exception) and where the panel and the settings window go.

#include "ui/PopoverRules.h"

#include <gtest/gtest.h>

namespace qz::ui {
namespace {

using settings::SecondaryHotkey;

TEST(PopoverRulesTest, StatusBadge) {
    struct Case {
        bool trusted, tap, paused, excluded;
        StatusBadge expected;
    };
    const StatusBadge noAccess{"Нет доступа", BrandColor::warn, BrandColor::warnSoft};
    const StatusBadge paused{"Пауза", BrandColor::text2, BrandColor::surface2};
    // The rows fix the order of precedence: missing access, then pause, then exclusion, then
    // active. Access needs both trusted and tap; the second row has every other flag set and still
    // shows no access.
    const Case cases[] = {
        {true, true, false, false, {"Активен", BrandColor::good, BrandColor::goodSoft}},
        {false, true, true, true, noAccess},
        {true, false, false, false, noAccess},
        {true, true, true, true, paused}, // pause before exclusion
        {true, true, false, true, {"Исключено", BrandColor::text2, BrandColor::surface2}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(statusBadge(c.trusted, c.tap, c.paused, c.excluded), c.expected)
            << c.trusted << c.tap << c.paused << c.excluded;
    }
}

TEST(PopoverRulesTest, HotkeySummaryAndExcludeRow) {
    // The double Shift and the secondary hotkey are listed independently, and the separator
    // appears only when both are on.
    EXPECT_EQ(hotkeySummary(true, SecondaryHotkey::altSpace), "⇧⇧ / Alt+Space");
    EXPECT_EQ(hotkeySummary(true, SecondaryHotkey::disabled), "⇧⇧");
    EXPECT_EQ(hotkeySummary(false, SecondaryHotkey::ctrlShiftL), "Ctrl+Shift+L");
    EXPECT_EQ(hotkeySummary(false, SecondaryHotkey::disabled), "Отключено");

    EXPECT_EQ(excludeRowText("Kate", false), "Не работать в «Kate»");
    EXPECT_EQ(excludeRowText("Kate", true), "Включить обратно в «Kate»");
    EXPECT_TRUE(showsExcludeRow("org.kde.kate"));
    EXPECT_FALSE(showsExcludeRow(""));
    EXPECT_FALSE(showsExcludeRow("forge.qz.reraduvu")); // our own window in front
}

TEST(PopoverRulesTest, WordAddedAsAnException) {
    // Surrounding punctuation is dropped and the letters are lowercased, but a word made only of
    // punctuation is kept.
    EXPECT_EQ(exceptionWordFor("Ghbdtn!"), "ghbdtn");
    EXPECT_EQ(exceptionWordFor("(Ntcn)"), "ntcn");
    EXPECT_EQ(exceptionWordFor("?!"), "?!"); // nothing left: the word as typed
}

TEST(PopoverRulesTest, PanelPlacement) {
    const Rect screen{0, 24, 1280, 776}; // a top panel of 24
    struct Case {
        const char* what;
        Rect visible;
        std::optional<Rect> icon;
        double fitting;
        Rect expected;
    };
    // Under the icon, the panel is centred: 600 + 12 - 356 / 2 = 434, and its top is 8 below the
    // visible area's top, 24 + 8 = 32. Near the right edge centring would give 1084, so x is held
    // at 914, leaving a margin of 10. Height stays between 240 and the visible height less 32,
    // here 744. With the tray below, the panel's bottom is 8 above the visible edge: 368 + 400 =
    // 768.
    const Case cases[] = {
        {"under the icon", screen, Rect{600, 0, 24, 24}, 400, {434, 32, 356, 400}},
        {"near the right edge", screen, Rect{1250, 0, 24, 24}, 400, {914, 32, 356, 400}},
        {"no icon geometry", screen, std::nullopt, 400, {908, 32, 356, 400}},
        {"short content", screen, Rect{600, 0, 24, 24}, 150, {434, 32, 356, 240}},
        {"tall content", screen, Rect{600, 0, 24, 24}, 2000, {434, 32, 356, 744}},
        // Taller than the screen: its top stays on the screen.
        {"tiny screen", Rect{0, 0, 800, 200}, Rect{400, 0, 24, 24}, 150, {234, 0, 356, 240}},
        {"tray at the bottom",
         Rect{0, 0, 1280, 776},
         Rect{600, 778, 24, 24},
         400,
         {434, 368, 356, 400}},
    };
    for (const auto& c : cases) {
        const Rect r = placeMenuPanel(c.visible, c.icon, c.fitting);
        EXPECT_EQ(r, c.expected) << c.what << ": " << r.x << "," << r.y << " " << r.width << "x"
                                 << r.height;
    }
    // 800 gives 692, which is 108 less. The same subtraction would leave 142 of 250, but the
    // result there is 220.
    EXPECT_EQ(popoverScrollMax(250), 220);
    EXPECT_EQ(popoverScrollMax(800), 692);
}

TEST(PopoverRulesTest, SettingsWindowSizeAndCentre) {
    // Width stays 540 and x is centred: (1000 - 540) / 2 = 230. A height of 500 is too small for
    // the full 490 with margins of 32, so the window shrinks to 500 - 64 = 436.
    EXPECT_EQ(placeSettingsWindow({0, 0, 1000, 500}), (Rect{230, 32, 540, 436}));
    EXPECT_EQ(placeSettingsWindow({0, 0, 1920, 1080}), (Rect{690, 295, 540, 490}));
}

} // namespace
} // namespace qz::ui
