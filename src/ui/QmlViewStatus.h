#pragma once

// Whether a view's QML loaded, and why not: what every window reports to its tests.

#include <QString>

class QQuickView;

namespace qz::ui {

bool qmlViewLoaded(const QQuickView& view);
QString qmlViewErrors(const QQuickView& view);

} // namespace qz::ui
