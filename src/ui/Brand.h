#pragma once

// The palette shared by every surface (each colour with a light and a dark
// value) and the tray icon drawn from its vector description.

#include "ui/BrandColor.h"
#include "ui/StatusIconState.h"

#include <QColor>
#include <QIcon>
#include <QImage>
#include <QObject>

namespace qz::ui {

namespace QZBrand {

QColor color(BrandColor which, bool dark);
// The desktop's theme: dark when its window colour is dark.
bool desktopIsDark();
// The 22 x 18 icon at the given scale (1 = 22 x 18 pixels).
QImage makeTrayIcon(TrayIconState state, bool dark, qreal scale);
// Both the 1x and the 2x image, so the tray picks the crisp one.
QIcon trayIcon(TrayIconState state, bool dark);

} // namespace QZBrand

// The palette for the views: the colours of the desktop's current theme.
class BrandPalette : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool dark READ dark WRITE setDark NOTIFY changed)
    Q_PROPERTY(QColor bg READ bg NOTIFY changed)
    Q_PROPERTY(QColor surface READ surface NOTIFY changed)
    Q_PROPERTY(QColor surface2 READ surface2 NOTIFY changed)
    Q_PROPERTY(QColor border READ border NOTIFY changed)
    Q_PROPERTY(QColor text READ text NOTIFY changed)
    Q_PROPERTY(QColor text2 READ text2 NOTIFY changed)
    Q_PROPERTY(QColor brand READ brand NOTIFY changed)
    Q_PROPERTY(QColor brandSoft READ brandSoft NOTIFY changed)
    Q_PROPERTY(QColor good READ good NOTIFY changed)
    Q_PROPERTY(QColor goodSoft READ goodSoft NOTIFY changed)
    Q_PROPERTY(QColor warn READ warn NOTIFY changed)
    Q_PROPERTY(QColor warnSoft READ warnSoft NOTIFY changed)
    Q_PROPERTY(QColor brandLight READ brandLight NOTIFY changed)

  public:
    explicit BrandPalette(bool dark, QObject* parent = nullptr) : QObject(parent), dark_(dark) {}

    bool dark() const { return dark_; }
    void setDark(bool dark);
    QColor bg() const { return get(BrandColor::bg); }
    QColor surface() const { return get(BrandColor::surface); }
    QColor surface2() const { return get(BrandColor::surface2); }
    QColor border() const { return get(BrandColor::border); }
    QColor text() const { return get(BrandColor::text); }
    QColor text2() const { return get(BrandColor::text2); }
    QColor brand() const { return get(BrandColor::brand); }
    QColor brandSoft() const { return get(BrandColor::brandSoft); }
    QColor good() const { return get(BrandColor::good); }
    QColor goodSoft() const { return get(BrandColor::goodSoft); }
    QColor warn() const { return get(BrandColor::warn); }
    QColor warnSoft() const { return get(BrandColor::warnSoft); }
    QColor brandLight() const { return get(BrandColor::brandLight); }

  signals:
    void changed();

  private:
    QColor get(BrandColor which) const { return QZBrand::color(which, dark_); }
    bool dark_;
};

} // namespace qz::ui
