/*
 * Wraps a system tray icon: picks its image from the state and the desktop's theme, and passes
 * clicks to one callback.
 */
#include "ui/TrayIcon.h"

#include "ui/Brand.h"

namespace qz::ui {

TrayIcon::TrayIcon(std::function<void()> onClick, QObject* parent)
    : QObject(parent), onClick_(std::move(onClick)) {
    icon_.setToolTip(QString::fromUtf8(toolTip));
    icon_.setIcon(QZBrand::trayIcon(TrayIconState::active, QZBrand::desktopIsDark()));
    connect(&icon_, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) {
                // Trigger is the left click and Context the right one; double and middle clicks
                // are ignored.
                if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::Context) {
                    if (onClick_) {
                        onClick_();
                    }
                }
            });
}

bool TrayIcon::show() {
    // Shown even without a tray: Qt embeds the icon when a tray appears later.
    icon_.show();
    return QSystemTrayIcon::isSystemTrayAvailable();
}

void TrayIcon::setState(TrayIconState state) {
    // hasState_ lets the first call through even when it asks for active, the value state_ starts
    // with.
    if (hasState_ && state == state_) {
        return;
    }
    hasState_ = true;
    state_ = state;
    icon_.setIcon(QZBrand::trayIcon(state, QZBrand::desktopIsDark()));
}

} // namespace qz::ui
