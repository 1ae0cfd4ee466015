#include "wayland/layouts/HeadlessSway.h"

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <pwd.h>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace qz::testing {
namespace {

std::string lastProblem;

std::optional<std::filesystem::path>
firstMatch(const std::filesystem::path& dir, const std::string& prefix, const std::string& suffix) {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(dir, error)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind(prefix, 0) == 0 && name.size() > prefix.size() + suffix.size() &&
            name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0 &&
            entry.is_socket(error)) {
            return entry.path();
        }
    }
    return std::nullopt;
}

bool waitUntil(const std::function<bool()>& ready, std::chrono::seconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (ready()) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return ready();
}

} // namespace

std::string HeadlessSway::whyNot() {
    return lastProblem;
}

std::optional<HeadlessSway> HeadlessSway::start(const std::string& user) {
    if (::access("/usr/bin/sway", X_OK) != 0) {
        lastProblem = "sway is not installed";
        return std::nullopt;
    }
    const bool root = ::geteuid() == 0;
    const passwd* account = ::getpwnam(user.c_str());
    if (root && (account == nullptr || ::access("/usr/bin/setpriv", X_OK) != 0)) {
        lastProblem = "no user " + user + " (or setpriv) to run sway as";
        return std::nullopt;
    }
    HeadlessSway sway;
    char pattern[] = "/tmp/qz-lay-XXXXXX";
    if (::mkdtemp(pattern) == nullptr) {
        lastProblem = "no runtime folder";
        return std::nullopt;
    }
    sway.runtimeDir_ = pattern;
    if (root && ::chown(pattern, account->pw_uid, account->pw_gid) != 0) {
        lastProblem = "cannot hand the runtime folder to " + user;
        return std::nullopt;
    }
    ::chmod(pattern, 0700);
    const auto config = sway.runtimeDir_ / "sway.conf";
    std::ofstream(config) << "xwayland disable\n"
                             "input type:keyboard { xkb_layout us,ru }\n";
    const auto logPath = sway.runtimeDir_ / "sway.log";

    const std::string runtimeEnv = "XDG_RUNTIME_DIR=" + sway.runtimeDir_.string();
    const std::string homeEnv = "HOME=" + sway.runtimeDir_.string();
    std::vector<std::string> args;
    if (root) {
        args = {"/usr/bin/setpriv", "--reuid=" + user, "--regid=" + user, "--init-groups"};
    }
    args.insert(args.end(), {"/usr/bin/sway", "-c", config.string()});
    std::vector<std::string> env = {runtimeEnv,
                                    homeEnv,
                                    "PATH=/usr/bin:/bin",
                                    "WLR_BACKENDS=headless",
                                    "WLR_LIBINPUT_NO_DEVICES=1",
                                    "WLR_RENDERER=pixman",
                                    "WLR_HEADLESS_OUTPUTS=1"};
    std::vector<char*> argv;
    for (auto& a : args) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (auto& e : env) {
        envp.push_back(e.data());
    }
    envp.push_back(nullptr);

    const int logFd = ::open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(logFd, 1);
        ::dup2(logFd, 2);
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    ::close(logFd);
    if (pid < 0) {
        lastProblem = "fork failed";
        return std::nullopt;
    }
    sway.pid_ = pid;
    const auto& dir = sway.runtimeDir_;
    if (!waitUntil(
            [&] {
                const auto ipc = firstMatch(dir, "sway-ipc.", ".sock");
                const auto wayland = firstMatch(dir, "wayland-", "");
                if (ipc && wayland) {
                    sway.ipcSocket_ = *ipc;
                    sway.waylandSocket_ = *wayland;
                }
                return ipc && wayland;
            },
            std::chrono::seconds(15))) {
        lastProblem = "sway did not start: " + sway.log();
        return std::nullopt;
    }
    // Our own name for the Wayland socket, from this helper's range.
    const auto alias = dir / "qz-lay-1";
    std::error_code ignored;
    std::filesystem::create_symlink(sway.waylandSocket_.filename(), alias, ignored);
    if (!ignored) {
        sway.waylandSocket_ = alias;
    }
    return sway;
}

HeadlessSway::HeadlessSway(HeadlessSway&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)), runtimeDir_(std::move(other.runtimeDir_)),
      ipcSocket_(std::move(other.ipcSocket_)), waylandSocket_(std::move(other.waylandSocket_)) {
    other.runtimeDir_.clear();
}

HeadlessSway::~HeadlessSway() {
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        int status = 0;
        const bool ended = waitUntil([&] { return ::waitpid(pid_, &status, WNOHANG) == pid_; },
                                     std::chrono::seconds(5));
        if (!ended) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, &status, 0);
        }
    }
    if (!runtimeDir_.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(runtimeDir_, ignored);
    }
}

std::string HeadlessSway::log() const {
    std::ifstream file(runtimeDir_ / "sway.log");
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

} // namespace qz::testing
