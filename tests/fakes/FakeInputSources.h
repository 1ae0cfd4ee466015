#pragma once

// The keyboard layouts of the fake desktop: an editable list and the active one.

#include "platform/InputSources.h"
#include "platform/MainQueue.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace qz::fakes {

class FakeInputSources : public platform::InputSources {
  public:
    // The layouts FakeKeyTranslator knows, under the same identifiers.
    static platform::InputSource us();
    static platform::InputSource ru();
    static platform::InputSource ruPhonetic();
    static platform::InputSource de();
    static platform::InputSource gr();
    static platform::InputSource ua();

    FakeInputSources() = default;
    FakeInputSources(std::vector<platform::InputSource> sources, std::string currentId)
        : sources(std::move(sources)), currentId(std::move(currentId)) {}
    // The usual desktop: US English and Russian enabled, US active.
    static FakeInputSources usRu() { return {{us(), ru()}, "xkb:us"}; }
    void useUsRu();

    std::vector<platform::InputSource> enabledKeyboardSources() override { return sources; }
    std::optional<platform::InputSource> current() override;
    int select(const std::string& id) override;
    platform::Subscription observeChanges(std::function<void()> observer) override {
        return observers_.subscribe(std::move(observer));
    }

    // The user switches layouts by other means: the active layout changes and the
    // observer is told, as the desktop would.
    void switchTo(const std::string& id);
    // Tells the observer that the layout changed.
    void fireChange();
    bool hasObserver() const { return !observers_.empty(); }

    std::vector<platform::InputSource> sources;
    std::optional<std::string> currentId;
    int selectStatus = 0;        // non-zero: select refuses with this status
    bool selectHasEffect = true; // false: select reports success but nothing changes
    // When set, an effective select tells the observer through this queue, as the
    // desktop's notification arrives later on the main thread.
    platform::MainQueue* notifyVia = nullptr;
    std::vector<std::string> selectCalls;

  private:
    const platform::InputSource* find(const std::string& id) const;

    platform::Observers<> observers_;
};

} // namespace qz::fakes
