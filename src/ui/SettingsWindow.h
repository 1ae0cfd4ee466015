#pragma once

// The settings window: loaded at start-up and kept, so opening it only sizes, centres
// and shows it with the state it had. Closing it hides it.

#include "ui/Brand.h"
#include "ui/SettingsModel.h"
#include "ui/UpdateModel.h"

#include <QQuickView>
#include <memory>

namespace qz::ui {

class SettingsWindow {
  public:
    SettingsWindow(BrandPalette& palette, SettingsModel& settings, UpdateModel& updates);

    bool isLoaded() const;
    QString errors() const;
    QQuickView& window() { return *view_; }

    // Sizes it for the screen, centres it and brings it to the front.
    void open();
    bool isVisible() const { return view_->isVisible(); }
    // With a taskbar entry or without one; applied at once when it is shown.
    void setTaskbarEntry(bool shown);

  private:
    std::unique_ptr<QQuickView> view_;
};

} // namespace qz::ui
