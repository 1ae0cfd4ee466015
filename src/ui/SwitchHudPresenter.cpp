/*
 * Turns show and hide requests into states pushed to a surface. Both requests are posted to the
 * main queue, and the state, surface and timers are changed there. A show cancels the pending
 * hide, publishes the new state, then schedules the knob's slide, the fade and the removal.
 * Changes to the state end in publish, which does nothing while there is no surface.
 */
#include "ui/SwitchHudPresenter.h"

#include "text/UnicodeText.h"

#include <vector>

namespace qz::ui {
namespace {

// CR LF is a single grapheme made of two characters, so it is compared by itself.
bool isBlank(std::string_view grapheme) {
    return grapheme == "\r\n" || text::isWhitespace(grapheme);
}

// The result holds views into word, which has to outlive it.
std::vector<std::string_view> trimmed(std::string_view word) {
    std::vector<std::string_view> g = text::graphemes(word);
    std::size_t begin = 0;
    std::size_t end = g.size();
    while (begin < end && isBlank(g[begin])) {
        ++begin;
    }
    while (end > begin && isBlank(g[end - 1])) {
        --end;
    }
    return {g.begin() + std::ptrdiff_t(begin), g.begin() + std::ptrdiff_t(end)};
}

std::string join(const std::vector<std::string_view>& parts, std::size_t count) {
    std::string out;
    for (std::size_t i = 0; i < count && i < parts.size(); ++i) {
        out += parts[i];
    }
    return out;
}

} // namespace

std::string hudPreviewText(std::string_view fromWord, std::string_view toWord) {
    const auto from = trimmed(fromWord);
    const auto to = trimmed(toWord);
    if (from.empty() || to.empty()) {
        return {};
    }
    // Counted in graphemes, not bytes: 14 and 14 make 28 and show both words; 10 and 30 make 40
    // and show the first 24 of the second.
    if (from.size() + to.size() < SwitchHudPresenter::previewLimit) {
        return join(from, from.size()) + " → " + join(to, to.size());
    }
    return join(to, SwitchHudPresenter::previewKeep) + "…";
}

SwitchHudPresenter::SwitchHudPresenter(platform::MainQueue& queue,
                                       std::function<HudSurface*()> makeSurface)
    : queue_(queue), makeSurface_(std::move(makeSurface)) {}

void SwitchHudPresenter::show(bool toCyrillic, const std::string& fromWord,
                              const std::string& toWord, bool isUndo) {
    // The words are captured by value, because the caller's strings may be gone when the queue
    // runs this.
    queue_.post(lifetime_.guard([this, toCyrillic, fromWord, toWord, isUndo] {
        showOnMain(toCyrillic, fromWord, toWord, isUndo);
    }));
}

void SwitchHudPresenter::showOnMain(bool toCyrillic, const std::string& fromWord,
                                    const std::string& toWord, bool isUndo) {
    // A factory that returned null is asked again at the next show.
    if (surface_ == nullptr && makeSurface_) {
        surface_ = makeSurface_();
    }
    // Timers left from the previous show would fade or remove this one early.
    hideTimer_.cancel();
    removeTimer_.cancel();
    state_.isToCyrillic = toCyrillic;
    state_.isUndo = isUndo;
    state_.directionText = isUndo ? "Отменено · в исключения" : toCyrillic ? "EN → RU" : "RU → EN";
    state_.previewText = hudPreviewText(fromWord, toWord);
    // The knob starts on the source side and slides over a moment later.
    state_.knobAtRight = !toCyrillic;
    state_.opacity = 1.0;
    publish();
    if (surface_ != nullptr) {
        surface_->placeAndRaise();
    }
    // Not cancelled by a later show: it only finishes this show's slide.
    queue_.postAfter(knobDelay, lifetime_.guard([this, toCyrillic] {
        state_.knobAtRight = toCyrillic;
        publish();
    }));
    // The fade starts 1.15 s after the show and the removal follows 0.2 s later, at 1.35 s.
    hideTimer_ = queue_.after(visibleFor, lifetime_.guard([this] {
        state_.opacity = 0.0;
        publish();
        removeTimer_ = queue_.after(fadeFor, lifetime_.guard([this] {
            if (state_.opacity == 0.0 && surface_ != nullptr) {
                surface_->remove();
            }
        }));
    }));
}

void SwitchHudPresenter::hideNow() {
    queue_.post(lifetime_.guard([this] {
        hideTimer_.cancel();
        removeTimer_.cancel();
        state_.opacity = 0.0;
        publish();
        if (surface_ != nullptr) {
            surface_->remove();
        }
    }));
}

void SwitchHudPresenter::publish() {
    if (surface_ != nullptr) {
        surface_->update(state_);
    }
}

} // namespace qz::ui
