#include "ui/SettingsWindow.h"

#include "ui/PopoverRules.h"
#include "ui/QmlViewStatus.h"

#include <QGuiApplication>
#include <QQmlContext>
#include <QScreen>

namespace qz::ui {

SettingsWindow::SettingsWindow(BrandPalette& palette, SettingsModel& settings, UpdateModel& updates)
    : view_(std::make_unique<QQuickView>()) {
    view_->setTitle(QStringLiteral("Настройки QZ Reraduvu"));
    view_->setMinimumSize(QSize(500, 380));
    view_->setColor(palette.bg());
    QObject::connect(&palette, &BrandPalette::changed, view_.get(),
                     [this, &palette] { view_->setColor(palette.bg()); });
    view_->setResizeMode(QQuickView::SizeRootObjectToView);
    view_->rootContext()->setContextProperty(QStringLiteral("brand"), &palette);
    view_->rootContext()->setContextProperty(QStringLiteral("settings"), &settings);
    view_->rootContext()->setContextProperty(QStringLiteral("updates"), &updates);
    setTaskbarEntry(false);
    view_->setSource(QUrl(QStringLiteral("qrc:/qz/ui/Settings.qml")));
}

bool SettingsWindow::isLoaded() const {
    return qmlViewLoaded(*view_);
}

QString SettingsWindow::errors() const {
    return qmlViewErrors(*view_);
}

void SettingsWindow::open() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    Rect visible{0, 0, 1280, 800};
    if (screen != nullptr) {
        const QRect r = screen->availableGeometry();
        visible = {double(r.x()), double(r.y()), double(r.width()), double(r.height())};
    }
    const Rect r = placeSettingsWindow(visible);
    view_->setGeometry(int(r.x), int(r.y), int(r.width), int(r.height));
    view_->show();
    view_->raise();
    view_->requestActivate();
}

void SettingsWindow::setTaskbarEntry(bool shown) {
    // A utility window is left out of taskbars; a normal one gets its entry.
    const Qt::WindowFlags flags = shown ? Qt::Window
                                        : (Qt::Tool | Qt::WindowTitleHint |
                                           Qt::WindowCloseButtonHint | Qt::WindowMinMaxButtonsHint);
    if (view_->flags() == flags) {
        return;
    }
    const bool visible = view_->isVisible();
    const QRect geometry = view_->geometry();
    if (visible) {
        view_->hide();
    }
    view_->setFlags(flags);
    if (visible) {
        view_->setGeometry(geometry);
        view_->show();
    }
}

} // namespace qz::ui
