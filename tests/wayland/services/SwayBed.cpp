#include "wayland/services/SwayBed.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace qz::testing {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

bool onPath(const std::string& program) {
    for (const char* dir : {"/usr/local/bin", "/usr/bin", "/bin"}) {
        if (fs::exists(fs::path(dir) / program)) {
            return true;
        }
    }
    return false;
}

std::string firstMatching(const std::string& dir, const std::string& prefix,
                          const std::string& suffix) {
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(dir, ec)) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with(prefix) && name.ends_with(suffix) && !name.ends_with(".lock")) {
            return entry.path().string();
        }
    }
    return {};
}

} // namespace

SwayBed::SwayBed(bool sessionBus) {
    if (!onPath("sway")) {
        unavailable_ = "sway is not installed";
        return;
    }
    const passwd* pw = ::getpwnam(user_.c_str());
    if (pw == nullptr) {
        unavailable_ = "no user " + user_ + " to run sway as";
        return;
    }
    if (::geteuid() != 0) {
        unavailable_ = "running clients as " + user_ + " needs root";
        return;
    }
    uid_ = pw->pw_uid;
    gid_ = pw->pw_gid;
    char dir[] = "/tmp/qz-svc-rt.XXXXXX";
    if (::mkdtemp(dir) == nullptr || ::chown(dir, uid_, gid_) != 0 || ::chmod(dir, 0700) != 0) {
        unavailable_ = "cannot make a runtime directory";
        return;
    }
    runtimeDir_ = dir;
    const std::string config = runtimeDir_ + "/sway.conf";
    std::ofstream(config) << "xwayland disable\n"
                             "output HEADLESS-1 resolution 1280x800\n"
                             "focus_follows_mouse no\n"
                             "input type:keyboard {\n    xkb_layout us,ru\n}\n";
    ::chown(config.c_str(), uid_, gid_);
    if (launch({"sway", "-c", config}) <= 0) {
        unavailable_ = "cannot start sway";
        return;
    }
    std::string wayland;
    for (int i = 0; i < 200 && (wayland.empty() || ipcSocket_.empty()); ++i) {
        std::this_thread::sleep_for(25ms);
        wayland = firstMatching(runtimeDir_, "wayland-", "");
        ipcSocket_ = firstMatching(runtimeDir_, "sway-ipc.", ".sock");
    }
    if (wayland.empty() || ipcSocket_.empty()) {
        unavailable_ = "sway did not come up";
        return;
    }
    socketName_ = "qz-svc-" + std::to_string(::getpid());
    std::error_code ec;
    fs::create_symlink(fs::path(wayland).filename(), runtimeDir_ + "/" + socketName_, ec);
    if (ec) {
        unavailable_ = "cannot name the socket";
    } else if (sessionBus && !startBus()) {
        unavailable_ = "cannot start a D-Bus session";
    }
}

bool SwayBed::startBus() {
    int out[2];
    if (::pipe(out) != 0) {
        return false;
    }
    const pid_t pid = launch({"dbus-daemon", "--session", "--nofork", "--print-address=1"}, out[1]);
    ::close(out[1]);
    std::string address;
    char c = 0;
    pollfd ready{out[0], POLLIN, 0};
    while (pid > 0 && ::poll(&ready, 1, 5000) == 1 && ::read(out[0], &c, 1) == 1 && c != '\n') {
        address.push_back(c);
    }
    ::close(out[0]);
    busAddress_ = address;
    return !busAddress_.empty();
}

bool SwayBed::becomeUser() {
    if (!unavailable_.empty()) {
        return false;
    }
    ::setenv("XDG_RUNTIME_DIR", runtimeDir_.c_str(), 1);
    ::setenv("HOME", runtimeDir_.c_str(), 1);
    ::setenv("WAYLAND_DISPLAY", socketName_.c_str(), 1);
    if (!busAddress_.empty()) {
        ::setenv("DBUS_SESSION_BUS_ADDRESS", busAddress_.c_str(), 1);
    }
    ::unsetenv("AT_SPI_BUS_ADDRESS");
    return ::geteuid() == uid_ ||
           (::initgroups(user_.c_str(), gid_) == 0 && ::setgid(gid_) == 0 && ::setuid(uid_) == 0);
}

SwayBed::~SwayBed() {
    for (auto it = children_.rbegin(); it != children_.rend(); ++it) {
        end(*it);
    }
    if (!runtimeDir_.empty()) {
        std::error_code ec;
        fs::remove_all(runtimeDir_, ec);
    }
}

pid_t SwayBed::launch(const std::vector<std::string>& argv, int stdoutFd) {
    std::vector<std::string> env = {"PATH=/usr/local/bin:/usr/bin:/bin",
                                    "HOME=" + runtimeDir_,
                                    "XDG_RUNTIME_DIR=" + runtimeDir_,
                                    "WLR_BACKENDS=headless",
                                    "WLR_LIBINPUT_NO_DEVICES=1",
                                    "WLR_RENDERER=pixman",
                                    "WLR_HEADLESS_OUTPUTS=1",
                                    "GDK_BACKEND=wayland",
                                    "QT_QPA_PLATFORM=wayland",
                                    "LANG=C.UTF-8"};
    if (!socketName_.empty()) {
        env.push_back("WAYLAND_DISPLAY=" + socketName_);
        env.push_back("SWAYSOCK=" + ipcSocket_);
    }
    // GTK's accessibility bridge only where there is a bus to talk to.
    env.push_back(busAddress_.empty() ? "NO_AT_BRIDGE=1"
                                      : "DBUS_SESSION_BUS_ADDRESS=" + busAddress_);
    std::vector<char*> args;
    for (const auto& a : argv) {
        args.push_back(const_cast<char*>(a.c_str()));
    }
    args.push_back(nullptr);
    std::vector<char*> envp;
    for (const auto& e : env) {
        envp.push_back(const_cast<char*>(e.c_str()));
    }
    envp.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int null = ::open("/dev/null", O_RDWR);
        ::dup2(null, 0);
        ::dup2(stdoutFd >= 0 ? stdoutFd : null, 1);
        ::dup2(null, 2);
        // Already the user when the test became it (becomeUser).
        const bool changed = ::geteuid() == uid_ || (::initgroups(user_.c_str(), gid_) == 0 &&
                                                     ::setgid(gid_) == 0 && ::setuid(uid_) == 0);
        if (!changed || ::chdir(runtimeDir_.c_str()) != 0) {
            ::_exit(126);
        }
        // After the change of user, which clears it: nothing outlives a test killed early.
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        ::execvpe(args[0], args.data(), envp.data());
        ::_exit(127);
    }
    if (pid > 0) {
        children_.push_back(pid);
    }
    return pid;
}

pid_t SwayBed::spawn(const std::vector<std::string>& argv) {
    return unavailable_.empty() ? launch(argv) : -1;
}

void SwayBed::end(pid_t pid) {
    if (pid <= 0) {
        return;
    }
    int status = 0;
    if (::waitpid(pid, &status, WNOHANG) == 0) {
        ::kill(pid, SIGTERM);
        for (int i = 0; i < 100 && ::waitpid(pid, &status, WNOHANG) == 0; ++i) {
            std::this_thread::sleep_for(20ms);
        }
        if (::waitpid(pid, &status, WNOHANG) == 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
        }
    }
    std::erase(children_, pid);
}

int SwayBed::swaymsg(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {"swaymsg"};
    argv.insert(argv.end(), args.begin(), args.end());
    const pid_t pid = spawn(argv);
    if (pid <= 0) {
        return -1;
    }
    int status = 0;
    pid_t done = 0;
    for (int i = 0; i < 250 && done == 0; ++i) {
        done = ::waitpid(pid, &status, WNOHANG);
        if (done == 0) {
            std::this_thread::sleep_for(20ms);
        }
    }
    std::erase(children_, pid);
    if (done != pid) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
        return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace qz::testing
