#include "wayland/bed/WaylandBed.h"

#include <chrono>
#include <fstream>
#include <thread>

namespace qz::testing {

namespace fs = std::filesystem;

WaylandBed::WaylandBed(const std::string& configJson) {
    if (!sway_.ok()) {
        error_ = "sway: " + sway_.error();
        return;
    }
    // The test user runs our binaries: a checkout in a private home (/root) is out of its reach.
    if (sway_.run({"test", "-x", QZ_WL_TYPIST}) != 0) {
        error_ = std::string("the build folder is not readable by the test user: ") + QZ_WL_TYPIST;
        return;
    }
    const fs::path home = sway_.home();
    for (const char* dir : {"config/QZ Reraduvu", "data", "state"}) {
        fs::create_directories(home / dir);
    }
    if (!configJson.empty()) {
        std::ofstream(home / "config/QZ Reraduvu/config.json") << configJson;
    }
    for (const auto& entry : fs::recursive_directory_iterator(home)) {
        sway_.giveToUser(entry.path());
    }
    typist_ = std::make_unique<WaylandTypist>(sway_);
    if (!typist_->ok()) {
        error_ = "the typist has no virtual keyboard";
    }
}

WaylandBed::~WaylandBed() {
    sway_.end(program_);
}

bool WaylandBed::startProgram() {
    if (sway_.run({"test", "-x", QZ_PROGRAM, "-a", "-r", QZ_DATA_DIR}) != 0) {
        error_ = std::string("the test user cannot run ") + QZ_PROGRAM;
        return false;
    }
    const std::string home = sway_.home().string();
    program_ = sway_.spawn({QZ_PROGRAM},
                           {"XDG_CONFIG_HOME=" + home + "/config",
                            "XDG_DATA_HOME=" + home + "/data", "XDG_STATE_HOME=" + home + "/state",
                            std::string("QZ_RERADUVU_DATA_DIR=") + QZ_DATA_DIR,
                            // A closed port: the update check fails at once, off the network.
                            "QZ_RERADUVU_UPDATE_URL=https://127.0.0.1:1/"});
    return program_ > 0 && waitForLog("engine: перехват клавиатуры запущен", 20000);
}

std::string WaylandBed::log() const {
    std::ifstream in(sway_.home() / "state/QZ Reraduvu/QZ-Reraduvu.log");
    return std::string(std::istreambuf_iterator<char>(in), {});
}

bool WaylandBed::waitForLog(const std::string& text, int timeoutMs) const {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < deadline) {
        if (log().find(text) != std::string::npos) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

void WaylandBed::settle(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

} // namespace qz::testing
