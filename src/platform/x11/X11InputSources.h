#pragma once

// The keyboard layouts of the X session: the groups of the server's XKB keymap,
// named after the layouts in _XKB_RULES_NAMES ("xkb:us", "xkb:ru(phonetic)").
// The active layout is the locked group; selecting one locks its group. Shares
// the main thread's connection (X11Session) with the input hook.

#include "platform/InputSources.h"
#include "platform/x11/X11Session.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace qz::platform::x11 {

class SyntheticLedger;
class XkbKeyTranslator;

class X11InputSources : public platform::InputSources, private X11SessionListener {
  public:
    // The translator, when given, is kept on the server's keymap (before the observer
    // hears of a change); the ledger, when given, knows of a group selected and not yet
    // confirmed.
    explicit X11InputSources(X11Session& session, XkbKeyTranslator* translator = nullptr,
                             SyntheticLedger* ledger = nullptr);
    ~X11InputSources() override;

    std::vector<platform::InputSource> enabledKeyboardSources() override;
    std::optional<platform::InputSource> current() override;
    int select(const std::string& id) override;
    platform::Subscription observeChanges(std::function<void()> observer) override;

    // select() statuses.
    static constexpr int notConnected = 1;
    static constexpr int unknownSource = 2;
    static constexpr int refused = 3;

  private:
    void onConnected() override;
    void onDisconnected() override;
    void onKeymapReloaded() override;
    void onGroupChanged() override;
    bool ensureConnected();
    void changed();
    void setSelectedGroup(std::optional<unsigned> group);

    X11Session& session_;
    XkbKeyTranslator* translator_;
    SyntheticLedger* ledger_;
    std::vector<platform::InputSource> sources_;
    std::string fingerprint_;
    bool everLoaded_ = false;
    // A group just selected, reported as current until the server confirms a change.
    std::optional<unsigned> selectedGroup_;
    platform::Observers<> observers_;
};

} // namespace qz::platform::x11
