/*
 * Caches the controls computed from the update source and recomputes them whenever the source
 * reports a change.
 */
#include "ui/UpdateModel.h"

namespace qz::ui {

UpdateModel::UpdateModel(UpdateStatusSource& source, QObject* parent)
    : QObject(parent), source_(source), controls_(updateControls(source)) {
    source_.setObserver([this] { refresh(); });
}

QString UpdateModel::offerNotes() const {
    const auto offer = source_.availableUpdate();
    return offer ? QString::fromStdString(offer->notes) : QString();
}

void UpdateModel::aboutButtonClicked() {
    // An offer that cannot be installed from here leaves the button as a manual check.
    if (source_.availableUpdate() && source_.canInstall()) {
        source_.installAvailableUpdate(false);
    } else {
        source_.checkForUpdates(true);
    }
}

// The cache is renewed before the signal, because bindings read the getters again when it arrives.
void UpdateModel::refresh() {
    controls_ = updateControls(source_);
    emit changed();
}

} // namespace qz::ui
