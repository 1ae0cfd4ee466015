#include "app/UpdateManagerSource.h"

namespace qz::app {

UpdateManagerSource::UpdateManagerSource(update::UpdateManager& manager, std::string runningVersion)
    : manager_(manager), version_(std::move(runningVersion)) {
    manager_.setOnChange([this] { notifyChanged(); });
}

UpdateManagerSource::~UpdateManagerSource() {
    manager_.setOnChange(nullptr);
}

std::optional<ui::UpdateOffer> UpdateManagerSource::availableUpdate() const {
    const auto& offer = manager_.availableUpdate();
    if (!offer) {
        return std::nullopt;
    }
    return ui::UpdateOffer{offer->version, offer->notes};
}

} // namespace qz::app
