#pragma once

// Small helpers shared by the desktop-service tests.

#include "x11/XvfbSession.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace qz::testing {

inline bool installed(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path != nullptr ? path : "/usr/bin:/bin");
    for (std::string dir; std::getline(dirs, dir, ':');) {
        if (!dir.empty() && std::filesystem::exists(std::filesystem::path(dir) / program)) {
            return true;
        }
    }
    return false;
}

// What a short-lived program prints, line by line.
inline std::vector<std::string> outputLines(XvfbSession& session,
                                            const std::vector<std::string>& argv) {
    int fd = -1;
    const pid_t pid = session.spawnCapturing(argv, {}, &fd);
    if (pid <= 0) {
        return {};
    }
    std::stringstream out(session.collect(pid, fd, 5000));
    std::vector<std::string> lines;
    for (std::string line; std::getline(out, line);) {
        if (!line.empty()) {
            lines.push_back(line);
        }
    }
    return lines;
}

// Polls until the condition holds or the limit passes; returns the condition.
template <class Condition>
bool eventually(Condition condition,
                std::chrono::milliseconds limit = std::chrono::milliseconds(10000)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return condition();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// The visible windows of a WM_CLASS, as xdotool finds them.
inline std::vector<std::string> windowsOfClass(XvfbSession& session, const std::string& cls) {
    return outputLines(session, {"xdotool", "search", "--onlyvisible", "--class", cls});
}

} // namespace qz::testing
