/*
 * Lets a test choose the frontmost application and see which sounds and indicators were requested.
 * The workspace tells its subscribers about a change, while the sound and the indicator only
 * append each call to a public list, oldest first.
 */
#pragma once

// Small fakes: frontmost application, sound and the indicator.

#include "platform/Sound.h"
#include "platform/SwitchHud.h"
#include "platform/Workspace.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace qz::fakes {

class FakeWorkspace : public platform::Workspace {
  public:
    std::optional<platform::Application> frontmostApplication() override { return frontmost; }
    platform::Subscription observeActivation(std::function<void()> observer) override {
        return observers_.subscribe(std::move(observer));
    }
    // Another application comes to the front.
    void activate(platform::Application app) {
        // Has to come before notify(), or an observer that asks for the frontmost application
        // would still get the previous one.
        frontmost = std::move(app);
        observers_.notify();
    }

    // A test may also assign this directly to change the application without notifying anyone.
    std::optional<platform::Application> frontmost =
        platform::Application{"org.example.editor", "Editor"};

  private:
    platform::Observers<> observers_;
};

class FakeSound : public platform::Sound {
  public:
    void play(const std::string& name) override { played.push_back(name); }
    std::vector<std::string> played;
};

struct HudShow {
    bool toCyrillic;
    std::string fromWord;
    std::string toWord;
    bool isUndo;
};

class FakeSwitchHud : public platform::SwitchHud {
  public:
    void show(bool toCyrillic, const std::string& fromWord, const std::string& toWord,
              bool isUndo) override {
        shown.push_back({toCyrillic, fromWord, toWord, isUndo});
    }
    std::vector<HudShow> shown;
};

} // namespace qz::fakes
