/*
 * Derives the texts and states of the update controls from the source's current values, keeping
 * nothing between calls.
 */
#include "ui/UpdateStatusSource.h"

namespace qz::ui {

UpdateControls updateControls(const UpdateStatusSource& source) {
    UpdateControls c;
    const auto offer = source.availableUpdate();
    const bool installing = source.isInstalling();
    c.runningTitle = "v" + source.runningVersion();
    if (offer) {
        c.showsOffer = true;
        c.offerTitle = "Доступно обновление v" + offer->version;
        c.installShown = source.canInstall();
    }
    // The offer is tested too because installShown starts as true. An offer that is only announced
    // falls through to the check button, with its title still set.
    if (offer && c.installShown) {
        c.aboutButton = installing ? "Устанавливаю…" : "Установить v" + offer->version;
        c.aboutButtonProminent = true;
        c.aboutButtonEnabled = !installing;
        c.installEnabled = !installing;
        return c;
    }
    const bool checking = source.isChecking();
    c.aboutButton = checking ? "Проверяю…" : "Проверить обновления";
    c.aboutButtonEnabled = !checking;
    return c;
}

} // namespace qz::ui
