#include "app/UpdateManagerSource.h"

namespace qz::app {

UpdateManagerSource::UpdateManagerSource(update::UpdateManager& manager, std::string runningVersion)
    : manager_(manager), version_(std::move(runningVersion)),
      changes_(manager_.onChange.subscribe([this] { notifyChanged(); })) {}

UpdateManagerSource::~UpdateManagerSource() = default;

std::optional<ui::UpdateOffer> UpdateManagerSource::availableUpdate() const {
    const auto& offer = manager_.availableUpdate();
    if (!offer) {
        return std::nullopt;
    }
    return ui::UpdateOffer{offer->version, offer->notes};
}

} // namespace qz::app
