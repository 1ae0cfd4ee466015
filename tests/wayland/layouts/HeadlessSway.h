#pragma once

// A headless sway of our own for one test: run as an unprivileged user (sway 1.7
// refuses root) in a private runtime folder, with a us,ru keyboard configuration.
// Only the process it started is ended, by its id.

#include <filesystem>
#include <optional>
#include <string>
#include <sys/types.h>

namespace qz::testing {

class HeadlessSway {
  public:
    // Empty when sway cannot run here (not installed, no test user): see whyNot().
    static std::optional<HeadlessSway> start(const std::string& user = "qz-wltest");
    static std::string whyNot();

    HeadlessSway(HeadlessSway&& other) noexcept;
    HeadlessSway& operator=(HeadlessSway&&) = delete;
    ~HeadlessSway();

    // The IPC socket ($SWAYSOCK) and the Wayland socket, both absolute.
    const std::filesystem::path& ipcSocket() const { return ipcSocket_; }
    const std::filesystem::path& waylandSocket() const { return waylandSocket_; }
    // sway's own output, for failure messages.
    std::string log() const;

  private:
    HeadlessSway() = default;

    pid_t pid_ = -1;
    std::filesystem::path runtimeDir_;
    std::filesystem::path ipcSocket_;
    std::filesystem::path waylandSocket_;
};

} // namespace qz::testing
