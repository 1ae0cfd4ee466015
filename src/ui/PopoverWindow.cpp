#include "ui/PopoverWindow.h"

#include "ui/PopoverRules.h"
#include "ui/QmlViewStatus.h"

#include <QCursor>
#include <QGuiApplication>
#include <QQmlContext>
#include <QQuickItem>
#include <QScreen>

namespace qz::ui {
namespace {

Rect toRect(const QRect& r) {
    return {double(r.x()), double(r.y()), double(r.width()), double(r.height())};
}

} // namespace

PopoverWindow::PopoverWindow(BrandPalette& palette, PopoverModel& model, QObject& settings,
                             UpdateModel& updates)
    : view_(std::make_unique<QQuickView>()) {
    view_->setFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    view_->setTitle(QStringLiteral("QZ Reraduvu"));
    view_->setColor(QZBrand::color(BrandColor::bg, palette.dark()));
    QObject::connect(&palette, &BrandPalette::changed, view_.get(),
                     [this, &palette] { view_->setColor(palette.bg()); });
    view_->setResizeMode(QQuickView::SizeRootObjectToView);
    view_->rootContext()->setContextProperty(QStringLiteral("brand"), &palette);
    view_->rootContext()->setContextProperty(QStringLiteral("popover"), &model);
    view_->rootContext()->setContextProperty(QStringLiteral("settings"), &settings);
    view_->rootContext()->setContextProperty(QStringLiteral("updates"), &updates);
    view_->setSource(QUrl(QStringLiteral("qrc:/qz/ui/Popover.qml")));
    // Its content changes height when cards come and go (and after each layout pass).
    if (QQuickItem* root = view_->rootObject()) {
        QObject::connect(root, &QQuickItem::implicitHeightChanged, view_.get(), [this] {
            if (view_->isVisible()) {
                show(lastIcon_);
            }
        });
    }
    QObject::connect(view_.get(), &QWindow::activeChanged, view_.get(), [this] {
        if (!view_->isActive() && view_->isVisible()) {
            dismiss();
        }
    });
}

bool PopoverWindow::isLoaded() const {
    return qmlViewLoaded(*view_);
}

QString PopoverWindow::errors() const {
    return qmlViewErrors(*view_);
}

void PopoverWindow::toggle(const QRect& iconGeometry) {
    if (view_->isVisible()) {
        dismiss();
        return;
    }
    // The click that took focus away already hid the panel: it must not bring it back.
    if (sinceDismiss_.isValid() &&
        sinceDismiss_.elapsed() < qint64(PanelGeometry::reopenGuard * 1000)) {
        return;
    }
    show(iconGeometry);
}

void PopoverWindow::show(const QRect& iconGeometry) {
    lastIcon_ = iconGeometry;
    QScreen* screen =
        iconGeometry.isEmpty() ? nullptr : QGuiApplication::screenAt(iconGeometry.center());
    if (screen == nullptr) {
        screen = QGuiApplication::primaryScreen();
    }
    const Rect visible =
        screen != nullptr ? toRect(screen->availableGeometry()) : Rect{0, 0, 1280, 800};
    const double fitting =
        view_->rootObject() != nullptr ? view_->rootObject()->implicitHeight() : 420;
    const Rect r = placeMenuPanel(
        visible, iconGeometry.isEmpty() ? std::nullopt : std::optional<Rect>(toRect(iconGeometry)),
        fitting);
    view_->setGeometry(int(r.x), int(r.y), int(r.width), int(r.height));
    view_->show();
    view_->raise();
    view_->requestActivate();
}

void PopoverWindow::dismiss() {
    view_->hide();
    sinceDismiss_.start();
}

} // namespace qz::ui
