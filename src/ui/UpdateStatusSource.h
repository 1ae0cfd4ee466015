#pragma once

// What the views need to know of the updater, and what they ask of it. The updater
// implements this; until one is wired the program uses NoUpdateSource. No Qt.

#include <functional>
#include <optional>
#include <string>

namespace qz::ui {

struct UpdateOffer {
    std::string version; // "1.4.0", without the "v"
    std::string notes;   // release notes, may be empty
    bool operator==(const UpdateOffer&) const = default;
};

class UpdateStatusSource {
  public:
    virtual ~UpdateStatusSource() = default;

    // The version found on the server and not yet installed; none when there is none.
    virtual std::optional<UpdateOffer> availableUpdate() const = 0;
    virtual bool isChecking() const = 0;
    virtual bool isInstalling() const = 0;
    // The last outcome in words ("Установлена последняя версия"); empty when there is none.
    virtual std::string statusMessage() const = 0;
    // The version of the running program.
    virtual std::string runningVersion() const = 0;
    // False when the package manager owns the installation: an offer is only announced.
    virtual bool canInstall() const { return true; }

    // manual: asked for by the user, so the outcome is reported in statusMessage.
    virtual void checkForUpdates(bool manual) = 0;
    // silent: without asking; the views always pass false.
    virtual void installAvailableUpdate(bool silent) = 0;

    // Called on the main thread after any of the values above changed. One observer.
    void setObserver(std::function<void()> observer) { observer_ = std::move(observer); }

  protected:
    void notifyChanged() const {
        if (observer_) {
            observer_();
        }
    }

  private:
    std::function<void()> observer_;
};

// No updater: nothing is offered, and a check says so.
class NoUpdateSource : public UpdateStatusSource {
  public:
    explicit NoUpdateSource(std::string runningVersion) : version_(std::move(runningVersion)) {}

    std::optional<UpdateOffer> availableUpdate() const override { return std::nullopt; }
    bool isChecking() const override { return false; }
    bool isInstalling() const override { return false; }
    std::string statusMessage() const override { return message_; }
    std::string runningVersion() const override { return version_; }
    void checkForUpdates(bool manual) override {
        if (manual) {
            message_ = "Проверка обновлений в этой сборке не подключена";
            notifyChanged();
        }
    }
    void installAvailableUpdate(bool) override {}

  private:
    std::string version_;
    std::string message_;
};

// Said in place of the install button when only the package manager may update.
inline constexpr const char* kPackageManagerHint = "Обновите программу через менеджер пакетов";

// The update controls' texts and states, as the popover and the About page show them.
struct UpdateControls {
    bool showsOffer = false;  // the popover's card; the About page's install button
    std::string offerTitle;   // "Доступно обновление v1.4.0"
    std::string runningTitle; // "v0.1.0"
    std::string
        aboutButton; // "Установить v1.4.0" / "Устанавливаю…" / "Проверить обновления" / "Проверяю…"
    bool aboutButtonProminent = false;
    bool aboutButtonEnabled = true;
    bool installEnabled = true; // the popover's "Установить сейчас"
    bool installShown = true;   // hidden when only the package manager may update
};
UpdateControls updateControls(const UpdateStatusSource& source);

} // namespace qz::ui
