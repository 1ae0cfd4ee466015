#pragma once

// A fixed list of layouts, for building conversion tables without a desktop.

#include "platform/InputSources.h"

#include <vector>

namespace qz::cli {

class StaticInputSources : public platform::InputSources {
  public:
    explicit StaticInputSources(std::vector<platform::InputSource> sources)
        : sources_(std::move(sources)) {}

    std::vector<platform::InputSource> enabledKeyboardSources() override { return sources_; }
    std::optional<platform::InputSource> current() override {
        return sources_.empty() ? std::nullopt : std::optional(sources_.front());
    }
    int select(const std::string&) override { return -1; }
    platform::Subscription observeChanges(std::function<void()>) override { return {}; }

  private:
    std::vector<platform::InputSource> sources_;
};

} // namespace qz::cli
