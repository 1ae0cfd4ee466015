#pragma once

// The panel under the tray icon: a frameless QML window that takes focus,
// placed under the icon, hidden when it loses focus or on Esc, and not opened
// again by the click that just closed it.

#include "ui/Brand.h"
#include "ui/PopoverModel.h"
#include "ui/UpdateModel.h"

#include <QElapsedTimer>
#include <QQuickView>
#include <QRect>
#include <memory>

namespace qz::ui {

class PopoverWindow {
  public:
    // Loads the view now, so a click only places and shows it.
    // settings: the settings' properties, shared with the settings window (SettingsModel).
    PopoverWindow(BrandPalette& palette, PopoverModel& model, QObject& settings,
                  UpdateModel& updates);

    bool isLoaded() const;
    QString errors() const;
    QQuickView& window() { return *view_; }

    // The tray's click: shows the panel under iconGeometry (empty: at the right edge), or hides it.
    void toggle(const QRect& iconGeometry);
    void show(const QRect& iconGeometry);
    // Hides it and remembers when, for the re-open guard.
    void dismiss();
    bool isVisible() const { return view_->isVisible(); }

  private:
    std::unique_ptr<QQuickView> view_;
    QElapsedTimer sinceDismiss_;
    QRect lastIcon_;
};

} // namespace qz::ui
