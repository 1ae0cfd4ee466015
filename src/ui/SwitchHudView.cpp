#include "ui/SwitchHudView.h"

#include "ui/QmlViewStatus.h"

#include <QCursor>
#include <QGuiApplication>
#include <QPainterPath>
#include <QQmlContext>
#include <QQuickItem>
#include <QScreen>
#include <QTimer>

namespace qz::ui {

void SwitchHudModel::set(const SwitchHudState& state) {
    isToCyrillic = state.isToCyrillic;
    knobAtRight = state.knobAtRight;
    directionText = QString::fromStdString(state.directionText);
    previewText = QString::fromStdString(state.previewText);
    isUndo = state.isUndo;
    opacity = state.opacity;
    emit changed();
}

SwitchHudView::SwitchHudView(BrandPalette& palette) : view_(std::make_unique<QQuickView>()) {
    view_->setFlags(Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                    Qt::WindowDoesNotAcceptFocus | Qt::WindowTransparentForInput);
    view_->setTitle(QStringLiteral("QZ Reraduvu HUD"));
    view_->setColor(Qt::transparent);
    view_->setResizeMode(QQuickView::SizeRootObjectToView);
    view_->resize(width, height);
    view_->rootContext()->setContextProperty(QStringLiteral("brand"), &palette);
    view_->rootContext()->setContextProperty(QStringLiteral("hud"), &model_);
    view_->setSource(QUrl(QStringLiteral("qrc:/qz/ui/SwitchHud.qml")));
    // Without a compositor a transparent window shows black: the window is cut to the body,
    // which grows and shrinks with its texts.
    if (QQuickItem* root = view_->rootObject()) {
        if (auto* body = root->findChild<QQuickItem*>(QStringLiteral("body"))) {
            for (auto signal : {&QQuickItem::xChanged, &QQuickItem::yChanged,
                                &QQuickItem::widthChanged, &QQuickItem::heightChanged}) {
                QObject::connect(body, signal, body, [this] { cutToBody(); });
            }
            cutToBody();
        }
    }
    // The first showing creates the window and its scene: done now, off screen, so a
    // conversion only moves and raises a ready window while the keyboard waits on this thread.
    view_->setPosition(-2 * width, -2 * height);
    view_->show();
    QTimer::singleShot(300, view_.get(), [view = view_.get()] {
        if (view->x() < 0) {
            view->hide();
        }
    });
}

SwitchHudView::~SwitchHudView() = default;

bool SwitchHudView::isLoaded() const {
    return qmlViewLoaded(*view_);
}

QString SwitchHudView::errors() const {
    return qmlViewErrors(*view_);
}

void SwitchHudView::update(const SwitchHudState& state) {
    model_.set(state);
}

void SwitchHudView::cutToBody() {
    QQuickItem* body = view_->rootObject() == nullptr
                           ? nullptr
                           : view_->rootObject()->findChild<QQuickItem*>(QStringLiteral("body"));
    if (body == nullptr) {
        return;
    }
    QPainterPath path;
    path.addRoundedRect(QRectF(body->x(), body->y(), body->width(), body->height()), 16, 16);
    view_->setMask(QRegion(path.toFillPolygon().toPolygon()));
}

void SwitchHudView::placeAndRaise() {
    QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
    if (screen == nullptr) {
        screen = QGuiApplication::primaryScreen();
    }
    if (screen != nullptr) {
        // Top centre of the usable area, 6 below its top edge.
        const QRect area = screen->availableGeometry();
        view_->setPosition(area.center().x() - width / 2, area.top() + 6);
    }
    view_->show();
    view_->raise();
}

void SwitchHudView::remove() {
    view_->hide();
}

} // namespace qz::ui
