#pragma once

// The icon in the desktop's tray (StatusNotifierItem or XEmbed): its image for
// each state, its tooltip, and a click on it.

#include "ui/StatusIconState.h"

#include <QObject>
#include <QRect>
#include <QSystemTrayIcon>
#include <functional>

namespace qz::ui {

class TrayIcon : public QObject {
    Q_OBJECT
  public:
    static constexpr const char* toolTip = "QZ Reraduvu — переключатель раскладки";

    // onClick runs on a left or a right click.
    explicit TrayIcon(std::function<void()> onClick, QObject* parent = nullptr);

    // Puts the icon in the tray; false when the desktop has no tray right now.
    bool show();
    void setState(TrayIconState state);
    TrayIconState state() const { return state_; }
    // The icon's rectangle on screen; empty when the tray does not tell.
    QRect geometry() const { return icon_.geometry(); }

  private:
    QSystemTrayIcon icon_;
    std::function<void()> onClick_;
    TrayIconState state_ = TrayIconState::active;
    bool hasState_ = false;
};

} // namespace qz::ui
