#include "engine/Engine.h"

#include "detection/LayoutData.h"
#include "layouts/LayoutManager.h"
#include "log/Log.h"
#include "replacement/TextReplacer.h"
#include "settings/AppSettings.h"

#include <algorithm>

namespace qz::engine {
Engine::Engine(EngineServices services)
    : s_(services),
      keyRouter_(*this, services.inputHook, services.settings, services.clock, services.mainQueue) {
}

Engine::~Engine() {
    keyRouter_.stop();
}

void Engine::start() {
    s_.layout.warmUp();
    const bool ok = keyRouter_.start();
    isTapActive_ = ok;
    notify(EngineProperty::isTapActive);
    qzLog(ok ? "engine: перехват клавиатуры запущен"
             : "engine: не удалось запустить перехват клавиатуры (нет доступа к вводу)");
    watchdogTimer_ =
        s_.mainQueue.every(watchdogPeriod, lifetime_.guard([this] { watchdogTick(); }));
    updateFrontmostApp();
    statusChanged();
}

void Engine::watchdogTick() {
    if (isTapActive_) {
        keyRouter_.ensureEnabled();
        return;
    }
    if (!s_.accessibility.isTrusted()) {
        return;
    }
    if (keyRouter_.start()) {
        isTapActive_ = true;
        notify(EngineProperty::isTapActive);
        statusChanged();
        qzLog("engine: перехват клавиатуры восстановлен, доступ к вводу получен");
    }
}

void Engine::stop() {
    watchdogTimer_.cancel();
    keyRouter_.stop();
    isTapActive_ = false;
    notify(EngineProperty::isTapActive);
    statusChanged();
}

void Engine::setPaused(bool paused) {
    isPaused_ = paused;
    buffer_.clear();
    wordStartMissed_ = false;
    clearUndoRecord();
    notify(EngineProperty::isPaused);
    statusChanged();
    qzLog(std::string("engine: пауза=") + (paused ? "true" : "false"));
}

void Engine::updateFrontmostApp() {
    const auto app = s_.workspace.frontmostApplication();
    if (!app) {
        return;
    }
    frontmostAppId_ = app->id;
    frontmostAppName_ = app->name.empty() ? frontmostAppId_ : app->name;
    notify(EngineProperty::frontmostApp);
}

bool Engine::isFrontmostExcluded() const {
    if (frontmostAppId_.empty()) {
        return false;
    }
    // Searched in place: this runs on every key, and building the set each time allocates.
    const auto& ids = s_.settings.excludedApps();
    return std::find(ids.begin(), ids.end(), frontmostAppId_) != ids.end();
}

void Engine::handleMouseOrAppChange() {
    ++focusChanges_;
    // The caret may be elsewhere now: a replacement not yet begun must not type there.
    if (muted_ && !replacementDone_) {
        s_.replacer.cancelPending();
    }
    buffer_.clear();
    wordStartMissed_ = false;
    clearUndoRecord();
}

void Engine::forgetCurrentWord() {
    buffer_.clear();
    wordStartMissed_ = true;
    clearUndoRecord();
}

void Engine::triggerDemoHUD() {
    onFlashStatusIcon.notify();
    s_.hud.show(true, "ghbdtn", "привет", false);
}

double Engine::secondsSinceLastKeystroke() const {
    if (lastKeystrokeAt_ <= 0) {
        return idleBeforeAnyKey;
    }
    return s_.clock.now() - lastKeystrokeAt_;
}

// A completion that never arrives must not keep the engine deaf for long.
bool Engine::releaseExpiredMute() {
    if (!muted_) {
        return true;
    }
    if (s_.clock.now() - mutedAt_ > muteTimeout) {
        muted_ = false;
        return true;
    }
    return false;
}

void Engine::enterMuted() {
    muted_ = true;
    replacementDone_ = false;
    mutedAt_ = s_.clock.now();
    ++muteJob_;
    muteRelease_.cancel(); // an older replacement's release must not unmute this one
}

void Engine::enterMutedHoldingKeys() {
    enterMuted();
    // Held from the decision on: nothing the user types can land inside the replacement.
    keysHeld_ = s_.inputHook.holdKeys();
}

void Engine::endMuted(std::uint64_t job) {
    if (job != muteJob_) {
        return; // a replacement that a newer one has superseded
    }
    replacementDone_ = true;
    if (keysHeld_) {
        // The held keys come next, and are judged as the user's typing: listen first.
        keysHeld_ = false;
        muted_ = false;
        s_.inputHook.releaseHeldKeys();
        return;
    }
    muteRelease_ =
        s_.mainQueue.after(muteReleaseDelay, lifetime_.guard([this] { muted_ = false; }));
}

std::function<void()> Engine::mutedCompletion(std::function<void()> afterwards) {
    return lifetime_.guard([this, job = muteJob_, afterwards = std::move(afterwards)] {
        endMuted(job);
        if (afterwards) {
            afterwards();
        }
    });
}

void Engine::setUndoRecord(std::optional<LastConversionRecord> record, UndoOrigin origin) {
    lastAutoRecord_ = std::move(record);
    lastAutoOrigin_ = origin;
    undoExpiry_.cancel();
    // Esc is only worth claiming from the other applications while it can undo.
    const bool undoPossible = lastAutoRecord_.has_value() && s_.settings.escUndoEnabled();
    s_.inputHook.setEscapeConsumable(undoPossible);
    if (undoPossible) {
        // Released a little after the window: an Esc at its very end is still ours to drop.
        undoExpiry_ = s_.mainQueue.after(undoWindow + escapeReleaseMargin, lifetime_.guard([this] {
            s_.inputHook.setEscapeConsumable(false);
        }));
    }
}

void Engine::publishConversion(LastConversionRecord record) {
    s_.mainQueue.post(lifetime_.guard([this, record = std::move(record)] {
        lastConversion_ = record;
        notify(EngineProperty::lastConversion);
        s_.settings.recordConversion();
    }));
}

void Engine::announce(bool toCyrillic, const std::string& from, const std::string& to,
                      bool isUndo) {
    onFlashStatusIcon.notify();
    if (s_.settings.showSwitchHUD()) {
        s_.hud.show(toCyrillic, from, to, isUndo);
    }
    if (s_.settings.playSound()) {
        s_.sound.play("Tink");
    }
}

bool Engine::isValidTarget(std::string_view candidate, bool toCyrillic) const {
    return toCyrillic ? s_.data.wordsRu().contains(candidate)
                      : s_.data.wordsEn().contains(candidate);
}

void Engine::notify(EngineProperty property) {
    onChange.notify(property);
}

void Engine::statusChanged() {
    onStatusChange.notify();
}

} // namespace qz::engine
