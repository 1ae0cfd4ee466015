#pragma once

// The synthetic keyboard of the fake desktop: records every posted event in
// order and lets the focused FakeTextField react as an application would.

#include "fakes/FakeTextField.h"
#include "platform/Clock.h"
#include "platform/SyntheticKeyboard.h"

#include <functional>
#include <string>
#include <vector>

namespace qz::fakes {

struct PostedEvent {
    enum class Kind { key, text };
    Kind kind = Kind::key;
    platform::KeyCode keyCode = 0;     // key events only
    bool down = true;                  // key events only
    platform::ModifierFlags flags = 0; // key events only
    std::string text;                  // text events only
    double time = 0;                   // clock time of posting, when a clock is attached

    static PostedEvent key(platform::KeyCode code, bool down, platform::ModifierFlags flags = 0) {
        return {Kind::key, code, down, flags, {}, 0};
    }
    static PostedEvent typed(std::string text) {
        return {Kind::text, 0, true, 0, std::move(text), 0};
    }
    // Equal apart from the time.
    bool operator==(const PostedEvent& o) const {
        return kind == o.kind && keyCode == o.keyCode && down == o.down && flags == o.flags &&
               text == o.text;
    }
};

class FakeSyntheticKeyboard : public platform::SyntheticKeyboard {
  public:
    FakeSyntheticKeyboard() = default;
    explicit FakeSyntheticKeyboard(FakeTextField& field) : field_(&field) {}

    void attach(FakeTextField& field) { field_ = &field; }
    void attachClock(const platform::Clock& clock) { clock_ = &clock; }

    bool beginJob() override;
    void endJob() override { ++jobsEnded; }
    void postKey(platform::KeyCode keyCode, bool down, platform::ModifierFlags flags) override;
    void postText(const std::string& text) override;

    // The texts posted, in order.
    std::vector<std::string> typedTexts() const;
    // How many key-down events of this key were posted.
    int keyDowns(platform::KeyCode keyCode) const;
    void clear() { events.clear(); }

    std::vector<PostedEvent> events;
    bool allowJobs = true; // false: another program grabbed the keyboard
    int jobsBegun = 0;
    int jobsEnded = 0;
    // Sees every event as it is posted; all of them are this process's own.
    std::function<void(const PostedEvent&)> onPost;

  private:
    void record(PostedEvent event);
    void apply(const PostedEvent& event);

    FakeTextField* field_ = nullptr;
    const platform::Clock* clock_ = nullptr;
};

} // namespace qz::fakes
