/*
 * Looks for a newer release, holds it as the current offer and sees its installation through to a
 * restart. A check goes from checkForUpdates() over an HTTP callback to applyCheckResult(), which
 * may lead through scheduleIdleAutoInstall() to installAvailableUpdate(). The job itself runs on
 * installQueue and ends in restart() or failInstall(). State changes stay on the main queue:
 * background code posts callbacks guarded by lifetime_ and does not touch the manager itself.
 */
#include "update/UpdateManager.h"

#include "log/Log.h"
#include "update/Manifest.h"
#include "update/TreeSignature.h"
#include "update/UpdateValidator.h"

namespace qz::update {

namespace {
// Follows "Не удалось проверить: " in the status line, hence the lower-case start.
const std::string kNoConnection = "нет связи с сервером обновлений";
const std::string kRestartFailed = "Не удалось перезапустить программу; запустите её снова.";
} // namespace

// Members are initialised in their declared order, so services_ and options_ are filled before
// location_ and installer_ read them. The parameters have been moved from by then.
UpdateManager::UpdateManager(UpdateServices services, UpdateOptions options)
    : services_(std::move(services)), options_(std::move(options)),
      location_(
          locateInstallation(services_.host.executablePath(), services_.host.homeDirectory())),
      installer_(std::make_shared<UpdateInstaller>(
          InstallServices{services_.http, services_.processes, services_.crypto, services_.host},
          options_)) {
    // A base URL that does not parse leaves serverHost_ empty, and checkForUpdates() then sends no
    // request.
    if (auto parts = parseUrl(options_.serverBaseUrl)) {
        serverHost_ = parts->host;
    }
    hasReleaseKey_ = decodeEd25519PublicKey(options_.publicKey).has_value();
    if (!hasReleaseKey_) {
        qzLog("updater: ключ подписи выпусков не задан — обновления только объявляются");
    }
}

UpdateManager::~UpdateManager() {
    shutdown();
}

// There are two flags to set: cancelled_ goes with the manifest request, while the installer has
// its own for the download and its steps. Neither is reset, so the manager cannot be used for
// updates afterwards. A second call, as from the destructor, does no harm.
void UpdateManager::shutdown() {
    cancelled_->store(true);
    installer_->cancel();
    firstCheckTimer_.cancel();
    periodicTimer_.cancel();
    deferredInstallTimer_.cancel();
}

void UpdateManager::changed() {
    onChange.notify();
}

void UpdateManager::startBackgroundChecks() {
    // The setting is read at each tick, so a change takes effect without new timers. A missing
    // autoCheckUpdates callback means yes, whereas a missing autoInstallUpdates means no.
    auto tick = lifetime_.guard([this] {
        if (!services_.autoCheckUpdates || services_.autoCheckUpdates()) {
            checkForUpdates(false);
        }
    });
    firstCheckTimer_ = services_.mainQueue.after(kFirstCheckDelay, tick);
    periodicTimer_ = services_.mainQueue.every(kCheckPeriod, tick);
}

void UpdateManager::checkForUpdates(bool manual) {
    if (isChecking_ || isInstalling_) {
        return;
    }
    auto& mainQueue = services_.mainQueue;
    mainQueue.post(lifetime_.guard([this, manual] {
        isChecking_ = true;
        if (manual) {
            statusMessage_ = "Проверяю обновления…";
        }
        changed();
    }));
    // The time gives the URL a new query each second, so a cache keyed by URL does not answer with
    // an old manifest.
    auto url = manifestUrl() + "?t=" + std::to_string(services_.host.unixTime());
    if (!parseUrl(url) || serverHost_.empty()) {
        mainQueue.post(lifetime_.guard([this] {
            isChecking_ = false;
            changed();
        }));
        return;
    }
    auto onFailure = lifetime_.guard([this, manual](const std::string& message) {
        isChecking_ = false;
        if (manual) {
            statusMessage_ = "Не удалось проверить: " + message;
        }
        changed();
    });
    auto onSuccess = lifetime_.guard([this, manual](const ManifestOffer& offer) {
        applyCheckResult(manual, offer.version, offer.url, offer.sha256, offer.notes);
    });
    // The answer arrives on a background thread: only the log and the main queue are touched
    // there, and the posted work does nothing once the manager is gone.
    platform::HttpRequest request;
    request.url = url;
    request.timeoutSeconds = 15;
    request.userAgent = userAgent();
    request.cancel = cancelled_;
    // Captures the queue itself and the guarded callbacks, not this, since the manager may be gone
    // when the answer comes. The queue has to outlive the request.
    services_.http.get(std::move(request), [&mainQueue, onFailure,
                                            onSuccess](platform::HttpResponse response) {
        std::string message;
        std::string shown; // the transport's English stays in the log
        if (!response.error.empty()) {
            message = response.error;
            shown = kNoConnection;
        } else if (response.status == 200) {
            if (auto meta = parseManifest(response.body)) {
                mainQueue.post([onSuccess, offer = offerFor(*meta)] { onSuccess(offer); });
                return;
            }
            message = "HTTP 200";
        } else {
            message = "HTTP " + std::to_string(response.status);
        }
        // A transport error is logged in its own words and shown as kNoConnection. Otherwise shown
        // is empty and both get the same text, such as "HTTP 404", or "HTTP 200" for a body that
        // does not parse.
        qzLog("updater: ошибка проверки (" + message + ")");
        mainQueue.post([onFailure, shown = shown.empty() ? message : shown] { onFailure(shown); });
    });
}

void UpdateManager::applyCheckResult(bool manual, const std::string& version,
                                     const std::string& url, const std::string& sha,
                                     const std::string& notes) {
    isChecking_ = false;
    if (!version.empty() && isNewerVersion(version, options_.appVersion) &&
        isAllowedUpdateURL(url, serverHost_) && isHexSHA256(sha)) {
        availableUpdate_ = AvailableUpdate{version, url, sha, notes};
        statusMessage_ = "Доступно обновление v" + version;
        qzLog("updater: найдено обновление v" + version);
        changed();
        if (!manual && canInstall() && services_.autoInstallUpdates &&
            services_.autoInstallUpdates()) {
            scheduleIdleAutoInstall();
        }
        return;
    }
    // Dropping an earlier offer also ends a deferred install, whose timer stops at its next tick
    // when it finds none.
    availableUpdate_.reset();
    statusMessage_ = "Установлена актуальная версия v" + options_.appVersion;
    qzLog("updater: версия v" + options_.appVersion + " актуальна (remote=" + version + ")");
    changed();
}

void UpdateManager::scheduleIdleAutoInstall() {
    // At most one deferred install waits at a time. With the last key 10 s ago the 15 s threshold
    // is not met; if nothing is typed before the tick 30 s later, the idle time is 40 s and the
    // install starts.
    deferredInstallTimer_.cancel();
    if (services_.idle.secondsSinceLastKeystroke() >= kIdleBeforeInstall) {
        installAvailableUpdate(true);
        return;
    }
    qzLog("updater: отложена автоустановка (идёт ввод текста)");
    deferredInstallTimer_ = services_.mainQueue.every(kIdleRecheckPeriod, lifetime_.guard([this] {
        bool allowed = services_.autoInstallUpdates && services_.autoInstallUpdates();
        if (!availableUpdate_ || isInstalling_ || !allowed) {
            deferredInstallTimer_.cancel();
            return;
        }
        if (services_.idle.secondsSinceLastKeystroke() >= kIdleBeforeInstall) {
            deferredInstallTimer_.cancel();
            installAvailableUpdate(true);
        }
    }));
}

void UpdateManager::installAvailableUpdate(bool silent) {
    if (isInstalling_ || !availableUpdate_) {
        return;
    }
    // A copy, because a check that finishes during the job can replace or clear availableUpdate_.
    auto offer = *availableUpdate_;
    if (!isAllowedUpdateURL(offer.url, serverHost_) || !isHexSHA256(offer.sha256)) {
        return;
    }
    if (location_.packageManaged) {
        qzLog("updater: программа установлена менеджером пакетов (" +
              location_.runningDirectory.string() + "), обновление только через него");
        return;
    }
    if (!hasReleaseKey_) {
        return; // nothing downloaded could be verified
    }
    isInstalling_ = true;
    statusMessage_ = "Скачиваю v" + offer.version + "…";
    changed();
    // For version 1.5.0, a.zip becomes a.zip?v=1.5.0 and a.zip?x=1 becomes a.zip?x=1&v=1.5.0. The
    // result is parsed again because the version text is now part of it.
    auto downloadUrl =
        offer.url + (offer.url.find('?') != std::string::npos ? "&" : "?") + "v=" + offer.version;
    if (!parseUrl(downloadUrl)) {
        isInstalling_ = false;
        changed();
        return;
    }
    auto& mainQueue = services_.mainQueue;
    auto onInstalling = lifetime_.guard([this, version = offer.version] {
        statusMessage_ = "Устанавливаю v" + version + "…";
        changed();
    });
    auto onFailure = lifetime_.guard(
        [this, silent](const std::string& message) { failInstall(silent, message); });
    auto onSuccess =
        lifetime_.guard([this](const std::filesystem::path& target) { restart(target); });
    // The job holds its own reference to the installer and copies of the offer and callbacks, so
    // it can finish after the manager is destroyed. After a success isInstalling_ stays true,
    // which keeps another install from starting before the restart.
    services_.installQueue.async([installer = installer_, &mainQueue, offer, downloadUrl, silent,
                                  onInstalling, onFailure, onSuccess] {
        auto result = installer->run(offer, downloadUrl, silent,
                                     [&mainQueue, onInstalling] { mainQueue.post(onInstalling); });
        if (result.ok) {
            qzLog("updater: успешно установлено v" + offer.version + " → " +
                  result.target.string() + ", перезапуск");
            mainQueue.post([onSuccess, target = result.target] { onSuccess(target); });
        } else {
            qzLog("updater: ошибка установки — " + result.message +
                  (result.detail.empty() ? "" : " (" + result.detail + ")"));
            mainQueue.post([onFailure, message = result.message] { onFailure(message); });
        }
    });
}

void UpdateManager::failInstall(bool silent, const std::string& message) {
    if (cancelled_->load()) {
        return; // quitting: no alert for the job it stopped
    }
    // The offer itself is kept, so the installation can be tried again.
    isInstalling_ = false;
    statusMessage_ = "Ошибка обновления: " + message;
    changed();
    if (!silent && alert_) {
        alert_("Не удалось установить обновление", message);
    }
}

void UpdateManager::restart(const std::filesystem::path& target) {
    // Waits up to 25 × 0.2 s for this process to end, then starts the new copy, which waits
    // on its own for the single-instance socket to be let go. The process id and the path
    // are arguments of the constant script.
    static const char* const kRestartScript =
        "for i in $(seq 1 25); do kill -0 \"$1\" 2>/dev/null || break; sleep 0.2; done; "
        "exec \"$2\" --after-update";
    std::string error;
    // The argument after the script becomes $0, which makes the process id $1 and the program path
    // $2. kill -0 sends no signal and only tests whether the process exists; exec then replaces
    // the shell with the new copy.
    bool started = services_.processes.spawnDetached(
        {kShell, "-c", kRestartScript, "qz-reraduvu-restart",
         std::to_string(services_.host.processId()), (target / kAppExecutable).string()},
        error);
    if (!started) {
        qzLog("updater: перезапуск не удался — " + error);
        failInstall(true, kRestartFailed);
        return;
    }
    // Comes after the successful start, since the script waits for this process to end. If the
    // start fails, the program keeps running and the status asks the user to start it again.
    if (terminate_) {
        terminate_();
    }
}

} // namespace qz::update
