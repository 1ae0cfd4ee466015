#pragma once

// One Wayland scene: a private headless sway, the typist (started first, so its
// keyboard is the seat's oldest), and our program as the seat's input method
// with its own config, log and session bus.

#include "wayland/bed/SwaySession.h"
#include "wayland/bed/WaylandTypist.h"

#include <memory>
#include <string>

namespace qz::testing {

class WaylandBed {
  public:
    // configJson, when not empty, is written as the program's config.json before it starts.
    explicit WaylandBed(const std::string& configJson = {});
    ~WaylandBed();

    bool ok() const { return error_.empty(); }
    const std::string& error() const { return error_; }

    SwaySession& sway() { return sway_; }
    WaylandTypist& typist() { return *typist_; }
    // Starts our program and waits until its input hook runs.
    bool startProgram();
    pid_t programPid() const { return program_; }
    std::string log() const;
    bool waitForLog(const std::string& text, int timeoutMs = 10000) const;
    static void settle(int ms = 700);

  private:
    SwaySession sway_;
    std::unique_ptr<WaylandTypist> typist_;
    std::string error_;
    pid_t program_ = -1;
};

} // namespace qz::testing
