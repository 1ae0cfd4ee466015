#include "platform/wayland/WaylandInputSources.h"

#include "log/Log.h"
#include "platform/x11/XkbLayouts.h"

namespace qz::platform::wayland {

WaylandInputSources::WaylandInputSources(KeyboardFacts& facts,
                                         std::unique_ptr<CompositorLayouts> compositor,
                                         std::shared_ptr<const LayoutDescriptions> descriptions)
    : facts_(facts), compositor_(std::move(compositor)), descriptions_(std::move(descriptions)) {
    if (compositor_) {
        qzLog("layout: раскладку переключает " + std::string(compositor_->name()));
    }
    refresh();
    notifiedState_ = state();
    factsSubscription_ = facts_.observeChanges([this] { onFactsChanged(); });
}

WaylandInputSources::~WaylandInputSources() = default;

std::vector<platform::InputSource> WaylandInputSources::enabledKeyboardSources() {
    refresh();
    return sources_;
}

std::optional<platform::InputSource> WaylandInputSources::current() {
    refresh();
    // The grab hears of a switch before the compositor delivers the next key, so the
    // facts' group is already current when the key after a switch is handled.
    const auto group = facts_.group();
    if (!group || *group >= sources_.size()) {
        return std::nullopt;
    }
    return sources_[*group];
}

int WaylandInputSources::select(const std::string& id) {
    refresh();
    for (unsigned group = 0; group < sources_.size(); ++group) {
        if (sources_[group].id != id) {
            continue;
        }
        if (!compositor_) {
            return switchingUnsupported;
        }
        if (facts_.group() == group) {
            return 0;
        }
        return compositor_->switchTo(group) ? 0 : refused;
    }
    return unknownSource;
}

platform::Subscription WaylandInputSources::observeChanges(std::function<void()> observer) {
    return observers_.subscribe(std::move(observer));
}

void WaylandInputSources::refresh() {
    if (!keymap_.update(facts_)) {
        return;
    }
    sources_ = describeGrabLayouts(keymap_.keymap().get(), *descriptions_);
    fingerprint_ = x11::layoutFingerprint(keymap_.keymap().get());
}

std::string WaylandInputSources::state() const {
    std::string state = fingerprint_;
    for (const auto& source : sources_) {
        state += source.id + '\x1f';
    }
    const auto group = facts_.group();
    return state + (group ? std::to_string(*group) : "-");
}

void WaylandInputSources::onFactsChanged() {
    // A device switch resends an identical keymap: only a real change is news. The first
    // keymap is news too: it usually arrives after the engine asked for the layouts.
    refresh();
    auto now = state();
    if (now == notifiedState_) {
        return;
    }
    notifiedState_ = std::move(now);
    observers_.notify();
}

} // namespace qz::platform::wayland
