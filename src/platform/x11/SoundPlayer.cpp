#include "platform/x11/SoundPlayer.h"

#include <algorithm>
#include <cctype>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace qz::platform::x11 {
namespace {

std::optional<std::filesystem::path> findExecutable(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::string_view dirs = path != nullptr ? path : "/usr/bin:/bin";
    while (!dirs.empty()) {
        const auto end = dirs.find(':');
        const std::string dir(dirs.substr(0, end));
        dirs = end == std::string_view::npos ? std::string_view{} : dirs.substr(end + 1);
        if (dir.empty()) {
            continue;
        }
        const auto candidate = std::filesystem::path(dir) / program;
        if (::access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
    }
    return std::nullopt;
}

std::string lowered(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

struct SpawnActions {
    posix_spawn_file_actions_t actions;
    SpawnActions() { posix_spawn_file_actions_init(&actions); }
    ~SpawnActions() { posix_spawn_file_actions_destroy(&actions); }
    SpawnActions(const SpawnActions&) = delete;
    SpawnActions& operator=(const SpawnActions&) = delete;
};

struct SpawnAttributes {
    posix_spawnattr_t attributes;
    SpawnAttributes() { posix_spawnattr_init(&attributes); }
    ~SpawnAttributes() { posix_spawnattr_destroy(&attributes); }
    SpawnAttributes(const SpawnAttributes&) = delete;
    SpawnAttributes& operator=(const SpawnAttributes&) = delete;
};

} // namespace

SoundPlayer::SoundPlayer(std::filesystem::path resourcesDir)
    : resourcesDir_(std::move(resourcesDir)) {}

void SoundPlayer::play(const std::string& name) {
    const auto command = commandFor(name);
    if (!command) {
        return;
    }
    const pid_t pid = start(*command);
    if (pid > 0) {
        std::thread([pid] { ::waitpid(pid, nullptr, 0); }).detach();
    }
}

std::optional<std::vector<std::string>> SoundPlayer::commandFor(const std::string& name) const {
    if (const auto file = bundledSound(name)) {
        if (const auto paplay = findExecutable("paplay")) {
            return std::vector<std::string>{paplay->string(), file->string()};
        }
        if (const auto aplay = findExecutable("aplay")) {
            return std::vector<std::string>{aplay->string(), "-q", file->string()};
        }
    }
    if (const auto canberra = findExecutable("canberra-gtk-play")) {
        return std::vector<std::string>{canberra->string(), "--id=message"};
    }
    return std::nullopt;
}

std::optional<std::filesystem::path> SoundPlayer::bundledSound(const std::string& name) const {
    if (name.empty() || name.find('/') != std::string::npos || resourcesDir_.empty()) {
        return std::nullopt;
    }
    for (const auto& dir : {resourcesDir_, resourcesDir_ / "sounds"}) {
        for (const auto& base : {name, lowered(name)}) {
            const auto candidate = dir / (base + ".wav");
            std::error_code error;
            if (std::filesystem::is_regular_file(candidate, error)) {
                return candidate;
            }
        }
    }
    return std::nullopt;
}

pid_t SoundPlayer::start(const std::vector<std::string>& command) {
    if (command.empty()) {
        return -1;
    }
    std::vector<std::string> args = command;
    std::vector<char*> argv;
    for (auto& arg : args) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);

    SpawnActions files;
    posix_spawn_file_actions_addopen(&files.actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&files.actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&files.actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    // The caller's thread may block signals the player needs (a quit on SIGTERM).
    SpawnAttributes attributes;
    sigset_t none;
    sigemptyset(&none);
    sigset_t all;
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attributes.attributes, &none);
    posix_spawnattr_setsigdefault(&attributes.attributes, &all);
    posix_spawnattr_setflags(&attributes.attributes,
                             POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], &files.actions, &attributes.attributes, argv.data(), environ) !=
        0) {
        return -1;
    }
    return pid;
}

} // namespace qz::platform::x11
