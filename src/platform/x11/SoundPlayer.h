#pragma once

// Short notification sounds: a bundled WAV through paplay or aplay, else the sound
// theme's "message" through canberra-gtk-play, else nothing. The player runs as a child
// process started with an argument vector (no shell); play() returns at once and a
// waiter thread reaps the child.

#include "platform/Sound.h"

#include <filesystem>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace qz::platform::x11 {

class SoundPlayer final : public Sound {
  public:
    // resourcesDir: where "<name>.wav" (or sounds/<name>.wav, also lower-cased) is looked for.
    explicit SoundPlayer(std::filesystem::path resourcesDir);

    void play(const std::string& name) override;

    // The command play() would run; none when nothing can play the sound.
    std::optional<std::vector<std::string>> commandFor(const std::string& name) const;
    // Starts the command; the child's pid, or -1.
    static pid_t start(const std::vector<std::string>& command);

  private:
    std::optional<std::filesystem::path> bundledSound(const std::string& name) const;

    std::filesystem::path resourcesDir_;
};

} // namespace qz::platform::x11
