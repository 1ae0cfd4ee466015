#pragma once

#include "engine/Engine.h"
#include "platform/IdleTime.h"

namespace qz::app {

// The updater waits for a pause in typing; the engine sees every key.
class EngineIdleTime : public platform::IdleTime {
  public:
    explicit EngineIdleTime(const engine::Engine& engine) : engine_(engine) {}
    double secondsSinceLastKeystroke() const override {
        return engine_.secondsSinceLastKeystroke();
    }

  private:
    const engine::Engine& engine_;
};

} // namespace qz::app
