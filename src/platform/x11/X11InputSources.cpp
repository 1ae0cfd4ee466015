#include "platform/x11/X11InputSources.h"

#include "log/Log.h"
#include "platform/x11/SyntheticLedger.h"
#include "platform/x11/XkbKeyTranslator.h"
#include "platform/x11/XkbLayoutDescriptions.h"
#include "platform/x11/XkbLayouts.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>

namespace qz::platform::x11 {

X11InputSources::X11InputSources(X11Session& session, XkbKeyTranslator* translator,
                                 SyntheticLedger* ledger)
    : session_(session), translator_(translator), ledger_(ledger) {
    session_.addListener(this);
    if (session_.isConnected()) {
        onKeymapReloaded();
    }
}

X11InputSources::~X11InputSources() {
    session_.removeListener(this);
}

bool X11InputSources::ensureConnected() {
    return session_.isConnected() || session_.connect();
}

std::vector<platform::InputSource> X11InputSources::enabledKeyboardSources() {
    if (!ensureConnected()) {
        return {};
    }
    return sources_;
}

std::optional<platform::InputSource> X11InputSources::current() {
    if (!ensureConnected()) {
        return std::nullopt;
    }
    const unsigned group = selectedGroup_.value_or(session_.lockedGroup());
    if (group >= sources_.size()) {
        return std::nullopt;
    }
    return sources_[group];
}

int X11InputSources::select(const std::string& id) {
    if (!ensureConnected()) {
        return notConnected;
    }
    for (unsigned group = 0; group < sources_.size(); ++group) {
        if (sources_[group].id != id) {
            continue;
        }
        if (!XkbLockGroup(session_.display(), XkbUseCoreKbd, group)) {
            return refused;
        }
        XFlush(session_.display());
        if (group != session_.lockedGroup()) {
            setSelectedGroup(group);
        }
        return 0;
    }
    return unknownSource;
}

platform::Subscription X11InputSources::observeChanges(std::function<void()> observer) {
    return observers_.subscribe(std::move(observer));
}

void X11InputSources::onConnected() {
    setSelectedGroup(std::nullopt);
}

void X11InputSources::onDisconnected() {
    setSelectedGroup(std::nullopt);
    sources_.clear();
    fingerprint_.clear();
}

void X11InputSources::onKeymapReloaded() {
    const auto& keymap = session_.keymap();
    const auto& names = session_.rulesNames();
    auto layoutNames = names ? names->layoutNames() : std::vector<LayoutName>{};
    if (keymap && layoutNames.size() != xkb_keymap_num_layouts(keymap.get())) {
        // XWayland keeps the rules names it started with while the compositor's keymap
        // holds every layout: the groups' descriptions name them instead.
        layoutNames = layoutNamesByDescription(keymap.get());
    }
    auto sources = describeLayouts(keymap.get(), layoutNames);
    auto fingerprint = layoutFingerprint(keymap.get());
    std::vector<std::string> ids;
    for (const auto& source : sources) {
        ids.push_back(source.id);
    }
    if (translator_ != nullptr) {
        translator_->setKeymap(keymap, ids, names ? names->model : std::string());
    }
    // A device switch reloads an identical keymap: only a real change is news.
    const bool differs = fingerprint != fingerprint_ || ids.size() != sources_.size() ||
                         !std::equal(ids.begin(), ids.end(), sources_.begin(),
                                     [](const auto& id, const auto& s) { return id == s.id; });
    sources_ = std::move(sources);
    fingerprint_ = std::move(fingerprint);
    // The first load is no change: whoever asks next gets the layouts anyway.
    const bool news = differs && everLoaded_;
    everLoaded_ = true;
    if (news) {
        changed();
    }
}

void X11InputSources::onGroupChanged() {
    setSelectedGroup(std::nullopt);
    changed();
}

void X11InputSources::setSelectedGroup(std::optional<unsigned> group) {
    selectedGroup_ = group;
    if (ledger_ != nullptr) {
        ledger_->noteGroupRequested(group);
    }
}

void X11InputSources::changed() {
    observers_.notify();
}

} // namespace qz::platform::x11
