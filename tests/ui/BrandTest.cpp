// The palette's two appearances and the tray icon drawn for each state: the
// knob (a ring) and the bar swap sides for the flash, the outline colour tells
// the state, and the 2x image is the same drawing at twice the pixels.

#include "ui/Brand.h"

#include <QGuiApplication>
#include <gtest/gtest.h>

namespace qz::ui {
namespace {

using S = TrayIconState;

// The colour drawn at a pixel (premultiplied components, alpha included).
QColor inkAt(const QImage& image, int x, int y) {
    return QColor::fromRgba(image.pixel(x, y));
}

TEST(BrandTest, PaletteResolvesByAppearance) {
    EXPECT_EQ(QZBrand::color(BrandColor::text, true), QColor::fromRgbF(0.949f, 0.945f, 0.929f));
    EXPECT_EQ(QZBrand::color(BrandColor::text, false), QColor::fromRgbF(0.078f, 0.078f, 0.078f));
    const QColor darkBorder = QZBrand::color(BrandColor::border, true);
    EXPECT_EQ(darkBorder.rgb(), QColor(Qt::white).rgb());
    EXPECT_NEAR(darkBorder.alphaF(), 0.09, 0.005);
    EXPECT_EQ(QZBrand::color(BrandColor::border, false), QColor::fromRgbF(0.882f, 0.871f, 0.839f));
    EXPECT_EQ(QZBrand::color(BrandColor::brandLight, true),
              QZBrand::color(BrandColor::brandLight, false));
}

TEST(BrandTest, IconOfEachStateAtOneAndTwoTimes) {
    struct Case {
        S state;
        QColor outline;
        bool knobRight;
    };
    const Case cases[] = {
        {S::active, QColor::fromRgbF(0.91f, 0.22f, 0.46f), true},
        {S::needsPermission, QColor::fromRgbF(0.96f, 0.68f, 0.14f), true},
        {S::flash, QColor::fromRgbF(0.16f, 0.78f, 0.38f), false},
        {S::paused, QZBrand::color(BrandColor::text2, false), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.state));
        const QImage x2 = QZBrand::makeTrayIcon(c.state, false, 2.0);
        ASSERT_EQ(x2.size(), QSize(44, 36));
        EXPECT_EQ(QZBrand::makeTrayIcon(c.state, false, 1.0).size(), QSize(22, 18));
        // Bottom edge of the track, mid-width (y 14.4 in points): the outline colour.
        const QColor edge = inkAt(x2, 22, 29);
        EXPECT_NEAR(edge.redF() / edge.alphaF(), c.outline.redF(), 0.06);
        EXPECT_NEAR(edge.greenF() / edge.alphaF(), c.outline.greenF(), 0.06);
        if (c.state == S::paused) {
            EXPECT_LT(edge.alphaF(), 0.8); // dimmed
        }
        // The bar crosses the track's middle line (y 9); the ring is hollow there.
        const int barX = int((c.knobRight ? 6.84 : 15.12) * 2);
        const int ringCentreX = int((c.knobRight ? 15.12 : 6.84) * 2);
        EXPECT_GT(qAlpha(x2.pixel(barX, 18)), 200);
        EXPECT_EQ(qAlpha(x2.pixel(ringCentreX, 18)), 0);
        EXPECT_GT(qAlpha(x2.pixel(ringCentreX - 5, 18)), 100); // the ring's left side
    }
}

} // namespace
} // namespace qz::ui

int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
