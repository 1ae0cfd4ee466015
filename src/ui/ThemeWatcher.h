#pragma once

// Keeps the palette in step with the desktop's theme: a palette or theme change of the
// application (the desktop switched between light and dark) sets it again.

#include "ui/Brand.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>

namespace qz::ui {

class ThemeWatcher : public QObject {
  public:
    explicit ThemeWatcher(BrandPalette& palette) : palette_(palette) {
        QCoreApplication::instance()->installEventFilter(this);
    }
    ~ThemeWatcher() override { QCoreApplication::instance()->removeEventFilter(this); }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == QCoreApplication::instance() &&
            (event->type() == QEvent::ApplicationPaletteChange ||
             event->type() == QEvent::ThemeChange)) {
            palette_.setDark(QZBrand::desktopIsDark());
        }
        return false;
    }

  private:
    BrandPalette& palette_;
};

} // namespace qz::ui
