#include "ui/QmlViewStatus.h"

#include <QQmlError>
#include <QQuickItem>
#include <QQuickView>

namespace qz::ui {

bool qmlViewLoaded(const QQuickView& view) {
    return view.status() == QQuickView::Ready && view.rootObject() != nullptr;
}

QString qmlViewErrors(const QQuickView& view) {
    QString out;
    for (const QQmlError& e : view.errors()) {
        out += e.toString() + QLatin1Char('\n');
    }
    return out;
}

} // namespace qz::ui
