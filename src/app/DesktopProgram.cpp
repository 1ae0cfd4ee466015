#include "app/DesktopProgram.h"

#include "app/EngineIdleTime.h"
#include "app/LostDisplayExit.h"
#include "app/UpdateManagerSource.h"
#include "detection/DataFiles.h"
#include "detection/LayoutData.h"
#include "engine/Engine.h"
#include "layouts/DynamicKeymap.h"
#include "layouts/LayoutManager.h"
#include "log/Log.h"
#include "platform/wayland/WaylandDesktop.h"
#include "platform/x11/X11Desktop.h"
#include "privacy/SecureInputPolicy.h"
#include "replacement/TextReplacer.h"
#include "settings/AppSettings.h"
#include "ui/PopoverModel.h"
#include "ui/PopoverRules.h"
#include "ui/PopoverWindow.h"
#include "ui/SettingsModel.h"
#include "ui/SettingsRules.h"
#include "ui/SettingsWindow.h"
#include "ui/StatusIconState.h"
#include "ui/SwitchHudView.h"
#include "ui/ThemeWatcher.h"
#include "ui/TrayIcon.h"
#include "ui/UpdateModel.h"
#include "update/UpdateManager.h"
#include "update/UpdateOptions.h"
#include "update/system/CurlHttpClient.h"
#include "update/system/OpenSslCrypto.h"
#include "update/system/PosixHostSystem.h"
#include "update/system/PosixProcessRunner.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QMessageBox>
#include <QScreen>
#include <QSysInfo>
#include <QUrl>
#include <chrono>
#include <future>
#include <memory>

namespace qz::app {
namespace {

std::filesystem::path resourcesDirectory() {
    for (const auto& dir : detection::LayoutData::defaultSearchDirectories()) {
        std::error_code ec;
        if (std::filesystem::is_directory(dir, ec)) {
            return dir;
        }
    }
    return {};
}

} // namespace

// The queues' jobs use the services: on the way out the manager cancels what runs, the
// queues finish and stop, and only then do the services go.
struct DesktopProgram::Updater {
    Updater(platform::MainQueue& mainQueue, const engine::Engine& engine,
            const settings::AppSettings& settings, update::UpdateOptions options)
        : http(*netQueue), idle(engine),
          manager(update::UpdateServices{mainQueue, *installQueue, http, processes, crypto, host,
                                         idle, [&settings] { return settings.autoCheckUpdates(); },
                                         [&settings] { return settings.autoInstallUpdates(); }},
                  options),
          source(manager, options.appVersion) {}
    ~Updater() {
        manager.shutdown();
        installQueue.reset();
        netQueue.reset();
    }
    Updater(const Updater&) = delete;
    Updater& operator=(const Updater&) = delete;

    std::unique_ptr<platform::ThreadSerialQueue> netQueue =
        std::make_unique<platform::ThreadSerialQueue>("forge.qz.reraduvu.update.net");
    std::unique_ptr<platform::ThreadSerialQueue> installQueue =
        std::make_unique<platform::ThreadSerialQueue>("forge.qz.reraduvu.update.install");
    update::system::CurlHttpClient http;
    update::system::PosixProcessRunner processes;
    update::system::OpenSslCrypto crypto;
    update::system::PosixHostSystem host;
    EngineIdleTime idle;
    update::UpdateManager manager;
    UpdateManagerSource source;
};

DesktopProgram::DesktopProgram(QObject& context, std::string executablePath)
    : executablePath_(std::move(executablePath)), mainQueue_(context),
      synthQueue_("forge.qz.reraduvu.synth"), palette_(ui::QZBrand::desktopIsDark()),
      hud_(mainQueue_, [this] { return hudView_.get(); }) {}

DesktopProgram::~DesktopProgram() {
    stop();
}

bool DesktopProgram::openDesktop(std::string& error) {
    const SessionFacts session = SessionFacts::fromEnvironment();
    if (backend_.backend == Backend::wayland || backend_.backend == Backend::kwin) {
        const bool kwin = backend_.backend == Backend::kwin;
        std::string reason;
#ifdef QZ_WAYLAND_DESKTOP
        watchCompositor();
        const platform::wayland::InputMethodEndpoint endpoint{
            kwin ? platform::wayland::InputMethodProtocol::kwin
                 : platform::wayland::InputMethodProtocol::wlroots,
            backend_.inputMethodSocket};
        desktop_ = platform::wayland::openWaylandDesktop(
            mainQueue_, clock_, resourcesDirectory(), reason, [] { reportLostCompositor(); },
            endpoint);
#else
        reason = "программа собрана без него";
#endif
        if (desktop_) {
            qzLog(kwin ? "app: KWin запустил программу как свой метод ввода (WAYLAND_DISPLAY=" +
                             session.waylandDisplay + ")"
                       : "app: сеанс Wayland: работаю как метод ввода композитора "
                         "(WAYLAND_DISPLAY=" +
                             session.waylandDisplay + ")");
            return true;
        }
        backend_ = afterWaylandFailure(session, reason);
    }
    if (backend_.backend != Backend::x11) {
        error = backend_.message;
        return false;
    }
    if (!backend_.message.empty()) {
        qzLog("app: " + backend_.message);
    }
    desktop_ = platform::x11::openX11Desktop(mainQueue_, clock_, resourcesDirectory(), error);
    return desktop_ != nullptr;
}

bool DesktopProgram::start(const BackendChoice& choice, std::string& error) {
    backend_ = choice;
    if (!openDesktop(error)) {
        return false;
    }
    settings_ = std::make_unique<settings::AppSettings>(settings::SettingsPaths::fromEnvironment(),
                                                        executablePath_);
    settings_->refreshAutostartEntry();
    // Loaded now, not at the first key press.
    const detection::LayoutData& data = detection::LayoutData::shared();
    startHud();

    keymap_ = std::make_unique<layouts::DynamicKeymap>(desktop_->inputSources(),
                                                       desktop_->keyTranslator());
    layout_ = std::make_unique<layouts::LayoutManager>(desktop_->inputSources(), *keymap_,
                                                       *settings_, mainQueue_);
    policy_ = std::make_unique<privacy::SecureInputPolicy>(desktop_->accessibility());
    replacer_ = std::make_unique<replacement::TextReplacer>(replacement::TextReplacerServices{
        desktop_->keyboard(), synthQueue_, mainQueue_, clock_, *policy_, desktop_->accessibility(),
        desktop_->selection()});
    engine_ = std::make_unique<engine::Engine>(engine::EngineServices{
        clock_, mainQueue_, desktop_->inputHook(), desktop_->workspace(), desktop_->accessibility(),
        desktop_->sound(), hud_, *layout_, *keymap_, *replacer_, *policy_, *settings_, data});

    subscriptions_.push_back(desktop_->workspace().observeActivation([this] {
        engine_->updateFrontmostApp();
        engine_->handleMouseOrAppChange();
    }));
    subscriptions_.push_back(
        desktop_->inputSources().observeChanges([this] { layout_->noteExternalLayoutChange(); }));
    subscriptions_.push_back(settings_->onChange.subscribe([this](settings::Setting which) {
        if (which == settings::Setting::secondaryHotkey) {
            engine_->keyRouter().syncHotkey();
        }
        if (which == settings::Setting::autoSwitchEnabled && statusIcon_) {
            statusIcon_->refresh();
        }
        if (settingsModel_) {
            settingsModel_->settingChanged(which);
        }
        refreshPopover();
    }));
    subscriptions_.push_back(settings_->onTaskbarEntryChanged.subscribe([this] {
        if (settingsWindow_) {
            settingsWindow_->setTaskbarEntry(settings_->showTaskbarEntry());
        }
    }));
    subscriptions_.push_back(
        engine_->onChange.subscribe([this](engine::EngineProperty) { refreshPopover(); }));

    themeWatcher_ = std::make_unique<ui::ThemeWatcher>(palette_);
    startStatusIcon();
    startUpdater();
    // The popover binds to the settings window's model: the settings are declared once.
    startSettingsWindow();
    startPopover();
    // A hand edit of config.json takes effect without waiting for the next change in a window.
    configWatch_ = std::make_unique<QTimer>();
    QObject::connect(configWatch_.get(), &QTimer::timeout, configWatch_.get(),
                     [this] { settings_->reloadIfChangedOnDisk(); });
    configWatch_->start(2000);
    engine_->start();
    statusIcon_->refresh();
    updater_->manager.startBackgroundChecks();
    if (!data.isLoaded()) {
        qzLog("app: языковые данные не загружены — исправление выключено");
    }
    if (!desktop_->accessibility().isTrusted()) {
        qzLog("app: доступа к вводу пока нет");
    }
    return true;
}

void DesktopProgram::startHud() {
    if (QGuiApplication::platformName().startsWith(QLatin1String("wayland"))) {
        // Qt gives a Wayland window no way to float above the others: sway tiles it and
        // gives it the focus, which would take the typing away.
        qzLog("app: индикатор не показывается: в сеансе Wayland без XWayland ему нет места "
              "поверх окон");
        return;
    }
    hudView_ = std::make_unique<ui::SwitchHudView>(palette_);
    if (!hudView_->isLoaded()) {
        qzLog("app: индикатор не загружен: " + hudView_->errors().toStdString());
        hudView_.reset();
    }
}

void DesktopProgram::startStatusIcon() {
    tray_ = std::make_unique<ui::TrayIcon>([this] { toggleMenuPanel(); });
    statusIcon_ = std::make_unique<ui::StatusIconController>(
        mainQueue_,
        [this] {
            return ui::StatusInputs{desktop_->accessibility().isTrusted(), engine_->isTapActive(),
                                    engine_->isPaused(), settings_->autoSwitchEnabled()};
        },
        [this](ui::TrayIconState state) { tray_->setState(state); });
    if (!tray_->show()) {
        // Corrections go on without an icon; the icon appears if a tray starts later.
        qzLog("app: области уведомлений (трея) нет — иконка не показана");
    }
    statusIcon_->startPeriodicRefresh();
    subscriptions_.push_back(
        engine_->onFlashStatusIcon.subscribe([this] { statusIcon_->flash(); }));
    subscriptions_.push_back(engine_->onStatusChange.subscribe([this] {
        mainQueue_.post([this] {
            if (statusIcon_) {
                statusIcon_->refresh();
            }
        });
    }));
}

void DesktopProgram::startUpdater() {
    update::UpdateOptions options{
        settings_->updateServerURL(), settings_->updatePublicKey(), QZ_APP_VERSION, {}};
    update::applyEnvironmentOverrides(options);
    if (options.publicKey.empty()) {
        options.publicKey = update::builtInPublicKey();
    }
    updater_ = std::make_unique<Updater>(mainQueue_, *engine_, *settings_, std::move(options));
    updater_->manager.setAlertPresenter([this](const std::string& title, const std::string& text) {
        presentUpdateAlert(title, text);
    });
    // The restart helper waits for this process to end; quitting runs the usual stop.
    updater_->manager.setTerminator([] { QCoreApplication::quit(); });
    updateModel_ = std::make_unique<ui::UpdateModel>(updater_->source);
}

void DesktopProgram::presentUpdateAlert(const std::string& title, const std::string& text) {
    openSettingsWindow();
    QMessageBox box(QMessageBox::Warning, QString::fromStdString(title),
                    QString::fromStdString(text));
    box.addButton(QStringLiteral("ОК"), QMessageBox::AcceptRole);
    box.setWindowModality(Qt::ApplicationModal);
    box.raise();
    box.activateWindow();
    box.exec();
}

void DesktopProgram::startPopover() {
    ui::PopoverActions actions;
    actions.close = [this] { popover_->dismiss(); };
    actions.openSettings = [this] { openSettingsWindow(); };
    // The panel stays open, so the card shows at once whether it worked.
    actions.retryInputAccess = [this] {
        if (desktop_->accessibility().isTrusted() && !engine_->isTapActive()) {
            engine_->start();
        }
        statusIcon_->refresh();
        refreshPopover();
    };
    actions.togglePause = [this] { engine_->setPaused(!engine_->isPaused()); };
    actions.quit = [] { QCoreApplication::quit(); };
    // The application that was in front when the panel opened, not the panel itself.
    actions.toggleExclude = [this] {
        settings_->toggleExcludedApp(popoverModel_->facts().frontmostId);
    };
    actions.addUserException = [this](const std::string& word) {
        settings_->addUserException(word);
    };
    popoverModel_ = std::make_unique<ui::PopoverModel>(palette_, *settings_, std::move(actions));
    popover_ = std::make_unique<ui::PopoverWindow>(palette_, *popoverModel_, *settingsModel_,
                                                   *updateModel_);
    if (!popover_->isLoaded()) {
        qzLog("app: панель не загружена: " + popover_->errors().toStdString());
        popover_.reset();
    }
    refreshPopover();
}

void DesktopProgram::startSettingsWindow() {
    ui::SettingsFacts facts;
    facts.version = QZ_APP_VERSION;
    facts.architecture = QSysInfo::currentCpuArchitecture().toStdString();
    facts.noticesFile = resourcesDirectory() / "THIRD_PARTY_NOTICES.txt";
    facts.downloadPage = updater_->manager.downloadPage();
    facts.applicationDirectories = ui::applicationDirectories();
    ui::SettingsActions actions;
    actions.demoHud = [this] { engine_->triggerDemoHUD(); };
    actions.openAddress = [](const std::string& address) {
        const QUrl url(QString::fromStdString(address), QUrl::StrictMode);
        if (url.isValid() && !url.scheme().isEmpty()) {
            QDesktopServices::openUrl(url);
        }
    };
    actions.closeWindow = [this] { settingsWindow_->window().hide(); };
    actions.quit = [] { QCoreApplication::quit(); };
    settingsModel_ =
        std::make_unique<ui::SettingsModel>(*settings_, std::move(facts), std::move(actions));
    settingsWindow_ =
        std::make_unique<ui::SettingsWindow>(palette_, *settingsModel_, *updateModel_);
    if (!settingsWindow_->isLoaded()) {
        qzLog("app: окно настроек не загружено: " + settingsWindow_->errors().toStdString());
        settingsWindow_.reset();
        return;
    }
    settingsWindow_->setTaskbarEntry(settings_->showTaskbarEntry());
}

void DesktopProgram::openSettingsWindow() {
    if (popover_ && popover_->isVisible()) {
        popover_->dismiss();
    }
    if (settingsWindow_) {
        settingsWindow_->open();
    }
}

void DesktopProgram::refreshPopover() {
    if (!popoverModel_ || !engine_ || !settings_) {
        return;
    }
    ui::PopoverFacts f;
    f.trusted = desktop_->accessibility().isTrusted();
    f.tapActive = engine_->isTapActive();
    f.paused = engine_->isPaused();
    f.frontmostExcluded = engine_->isFrontmostExcluded();
    f.frontmostName = engine_->frontmostAppName();
    f.frontmostId = engine_->frontmostAppId();
    if (popover_ && popover_->isVisible() && !ui::showsExcludeRow(f.frontmostId)) {
        // The open panel took the focus: it speaks of the application it was opened over.
        const ui::PopoverFacts& before = popoverModel_->facts();
        f.frontmostName = before.frontmostName;
        f.frontmostId = before.frontmostId;
        const auto excluded = settings_->excludedAppSet();
        f.frontmostExcluded = excluded.count(f.frontmostId) > 0;
    }
    if (const auto& last = engine_->lastConversion()) {
        f.lastConversion =
            ui::PopoverFacts::Conversion{last->original, last->converted, last->toCyrillic};
    }
    // Shown from the opening after it was found until the panel closes.
    f.settingsNotice = popover_ && popover_->isVisible() ? popoverModel_->facts().settingsNotice
                                                         : settings_->loadNotice();
    const bool noAccess = !f.trusted || !f.tapActive;
    f.partialReach = backend_.problem.waylandLimit != ui::WaylandLimit::none;
    if (noAccess || f.partialReach) {
        ui::InputAccessProblem problem =
            accessProblem(backend_, !noAccess, SessionFacts::fromEnvironment().sessionType);
        if (noAccess && backend_.backend == Backend::x11) {
            problem.missingExtensions = platform::x11::missingInputExtensions();
        }
        f.permissionReason = ui::permissionExplanation(problem);
        f.permissionTitle = ui::permissionTitle(problem, !noAccess);
    }
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        f.maxHeight = ui::menuPanelMaxHeight(screen->availableGeometry().height());
    }
    popoverModel_->setFacts(std::move(f));
}

void DesktopProgram::toggleMenuPanel() {
    if (!popover_) {
        return;
    }
    engine_->updateFrontmostApp();
    statusIcon_->refresh();
    refreshPopover();
    popover_->toggle(tray_->geometry());
    if (popover_->isVisible()) {
        settings_->forgetLoadNotice();
    }
}

void DesktopProgram::stop() {
    if (stopped_ || !engine_) {
        return;
    }
    stopped_ = true;
    // A typing job under way finishes first (it releases every key it pressed), while
    // the objects it uses still exist; the hook then lets go of any keys it holds.
    auto drained = std::make_shared<std::promise<void>>();
    auto finished = drained->get_future();
    synthQueue_.async([drained] { drained->set_value(); });
    if (finished.wait_for(std::chrono::seconds(2)) != std::future_status::ready) {
        qzLog("app: набор текста не закончился за 2 с");
    }
    engine_->stop();
    if (hudView_) {
        hudView_->remove();
    }
    // Before the views and models the observers call.
    subscriptions_.clear();
    configWatch_.reset();
    // Views before the models their bindings read.
    settingsWindow_.reset();
    popover_.reset();
    settingsModel_.reset();
    popoverModel_.reset();
    updateModel_.reset();
    // Before the engine it asks about typing pauses; a transfer under way ends first.
    updater_.reset();
    statusIcon_.reset();
    tray_.reset();
    qzLog("app: завершение работы");
}

void DesktopProgram::bringForward() {
    qzLog("app: повторный запуск — программа уже работает");
    // Like re-opening an application: its settings come forward. Without a tray this is
    // the only way to them.
    openSettingsWindow();
}

} // namespace qz::app
