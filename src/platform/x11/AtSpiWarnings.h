#pragma once

// libatspi prints a GLib warning (domain "dbind") each time it cannot reach the
// accessibility bus, and we retry every few seconds: without a bus that is hundreds of
// stderr lines an hour. While installed, the first such warning goes through and the
// repeats are dropped until rearm() (the bus was reached: the next loss is news).

#include <atomic>

namespace qz::platform::x11 {

class AtSpiWarnings {
  public:
    AtSpiWarnings();
    ~AtSpiWarnings();
    AtSpiWarnings(const AtSpiWarnings&) = delete;
    AtSpiWarnings& operator=(const AtSpiWarnings&) = delete;

    void rearm() { said_ = false; }

  private:
    static void onWarning(const char* domain, int level, const char* message, void* self);

    unsigned handlerId_ = 0;
    std::atomic<bool> said_{false};
};

} // namespace qz::platform::x11
