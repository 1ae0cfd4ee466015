#include "ui/Brand.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>

namespace qz::ui {
namespace {

QColor rgb(double r, double g, double b, double a = 1.0) {
    return QColor::fromRgbF(float(r), float(g), float(b), float(a));
}

struct Pair {
    QColor light;
    QColor dark;
};

Pair pair(BrandColor which) {
    switch (which) {
    case BrandColor::bg:
        return {rgb(0.957, 0.953, 0.937), rgb(0.071, 0.071, 0.078)};
    case BrandColor::surface:
        return {rgb(1, 1, 1), rgb(0.106, 0.106, 0.122)};
    case BrandColor::surface2:
        return {rgb(0.925, 0.918, 0.894), rgb(0.137, 0.137, 0.157)};
    case BrandColor::border:
        return {rgb(0.882, 0.871, 0.839), rgb(1, 1, 1, 0.09)};
    case BrandColor::text:
        return {rgb(0.078, 0.078, 0.078), rgb(0.949, 0.945, 0.929)};
    case BrandColor::text2:
        return {rgb(0.435, 0.42, 0.388), rgb(0.659, 0.647, 0.616)};
    case BrandColor::brand:
        return {rgb(0.851, 0.106, 0.361), rgb(0.941, 0.337, 0.533)};
    case BrandColor::brandSoft:
        return {rgb(0.98, 0.894, 0.922), rgb(0.941, 0.337, 0.533, 0.18)};
    case BrandColor::good:
        return {rgb(0.16, 0.78, 0.38), rgb(0.16, 0.78, 0.38)};
    case BrandColor::goodSoft:
        return {rgb(0.89, 0.949, 0.91), rgb(0.16, 0.78, 0.38, 0.16)};
    case BrandColor::warn:
        return {rgb(0.722, 0.525, 0.043), rgb(0.96, 0.68, 0.14)};
    case BrandColor::warnSoft:
        return {rgb(0.98, 0.941, 0.847), rgb(0.96, 0.68, 0.14, 0.16)};
    case BrandColor::brandLight:
        return {rgb(0.851, 0.106, 0.361), rgb(0.851, 0.106, 0.361)};
    }
    return {};
}

// The label colours of the desktop's panel: the palette's primary and secondary text.
QColor labelColor(bool dark) {
    return QZBrand::color(BrandColor::text, dark);
}
QColor secondaryLabelColor(bool dark) {
    return QZBrand::color(BrandColor::text2, dark);
}

} // namespace

QColor QZBrand::color(BrandColor which, bool dark) {
    const Pair p = pair(which);
    return dark ? p.dark : p.light;
}

bool QZBrand::desktopIsDark() {
    if (qGuiApp == nullptr) {
        return false;
    }
    return QGuiApplication::palette().color(QPalette::Window).lightness() < 128;
}

QImage QZBrand::makeTrayIcon(TrayIconState state, bool dark, qreal scale) {
    QColor outline;
    QColor mark = labelColor(dark);
    bool knobRight = true;
    switch (state) {
    case TrayIconState::active:
        outline = rgb(0.91, 0.22, 0.46);
        break;
    case TrayIconState::paused:
        outline = secondaryLabelColor(dark);
        outline.setAlphaF(0.65f);
        mark = secondaryLabelColor(dark);
        break;
    case TrayIconState::needsPermission:
        outline = rgb(0.96, 0.68, 0.14);
        break;
    case TrayIconState::flash:
        outline = rgb(0.16, 0.78, 0.38);
        knobRight = false;
        break;
    }

    QImage image(qRound(22 * scale), qRound(18 * scale), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(scale, scale);
    constexpr qreal line = 1.332;

    p.setPen(QPen(outline, line, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(1.44, 3.6, 19.08, 10.8), 5.4, 5.4);

    p.setPen(QPen(mark, line, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    const qreal knobX = knobRight ? 12.51 : 4.23;
    p.drawEllipse(QRectF(knobX, 6.39, 5.22, 5.22));
    const qreal barX = knobRight ? 6.84 : 15.12;
    p.drawLine(QPointF(barX, 7.38), QPointF(barX, 10.62));
    p.end();
    image.setDevicePixelRatio(scale);
    return image;
}

QIcon QZBrand::trayIcon(TrayIconState state, bool dark) {
    QIcon icon;
    for (const qreal scale : {1.0, 2.0}) {
        const QImage image = makeTrayIcon(state, dark, scale);
        QPixmap pixmap = QPixmap::fromImage(image);
        pixmap.setDevicePixelRatio(1.0); // the tray picks by pixel size
        icon.addPixmap(pixmap);
    }
    return icon;
}

void BrandPalette::setDark(bool dark) {
    if (dark != dark_) {
        dark_ = dark;
        emit changed();
    }
}

} // namespace qz::ui
