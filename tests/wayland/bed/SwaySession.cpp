#include "wayland/bed/SwaySession.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <grp.h>
#include <nlohmann/json.hpp>
#include <pwd.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace qz::testing {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr const char* kTestUser = "qz-wltest";

std::vector<char*> cStrings(std::vector<std::string>& strings) {
    std::vector<char*> out;
    for (auto& s : strings) {
        out.push_back(s.data());
    }
    out.push_back(nullptr);
    return out;
}

std::string readAll(int fd) {
    std::string out;
    char buffer[4096];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) != 0;) {
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            break;
        }
        out.append(buffer, static_cast<std::size_t>(n));
    }
    return out;
}

// The focused node of a sway tree, depth first.
const nlohmann::json* focusedNode(const nlohmann::json& node) {
    if (node.value("focused", false)) {
        return &node;
    }
    for (const char* list : {"nodes", "floating_nodes"}) {
        if (node.contains(list)) {
            for (const auto& child : node[list]) {
                if (const auto* found = focusedNode(child)) {
                    return found;
                }
            }
        }
    }
    return nullptr;
}

} // namespace

SwaySession::SwaySession(const std::string& layouts) {
    if (!ensureUser()) {
        return;
    }
    std::string pattern = (fs::temp_directory_path() / "qz-bed-run-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        error_ = "no runtime directory";
        return;
    }
    runtimeDir_ = pattern;
    fs::create_directories(home());
    giveToUser(home());
    giveToUser(runtimeDir_);
    fs::permissions(runtimeDir_, fs::perms::owner_all, fs::perm_options::replace);
    if (startSway(layouts) && !startBus()) {
        error_ = "cannot start dbus-daemon";
    }
}

SwaySession::~SwaySession() {
    while (!children_.empty()) {
        end(children_.back());
    }
    if (!runtimeDir_.empty()) {
        std::error_code ec;
        fs::remove_all(runtimeDir_, ec);
    }
}

bool SwaySession::ensureUser() {
    if (::geteuid() != 0) {
        // Not root: sway runs as we are.
        uid_ = ::getuid();
        gid_ = ::getgid();
        const passwd* self = ::getpwuid(uid_);
        user_ = self != nullptr ? self->pw_name : "";
        return true;
    }
    if (::getpwnam(kTestUser) == nullptr) {
        // A fresh CI machine: parallel tests may race here; whoever loses finds the user made.
        std::system("useradd --system --no-create-home --shell /usr/sbin/nologin qz-wltest "
                    ">/dev/null 2>&1");
    }
    const passwd* user = ::getpwnam(kTestUser);
    if (user == nullptr) {
        error_ = std::string("no user ") + kTestUser + " and useradd failed";
        return false;
    }
    uid_ = user->pw_uid;
    gid_ = user->pw_gid;
    user_ = kTestUser;
    return true;
}

void SwaySession::giveToUser(const fs::path& path) const {
    if (::geteuid() == 0) {
        [[maybe_unused]] const int r = ::chown(path.c_str(), uid_, gid_);
    }
}

bool SwaySession::startSway(const std::string& layouts) {
    const fs::path config = runtimeDir_ / "sway.conf";
    // Xwayland, when a scene wants it, is started on a display number of ours.
    std::ofstream(config) << "xwayland disable\n"
                          << "input type:keyboard {\n    xkb_layout " << layouts << "\n}\n";
    const pid_t sway = spawn({"sway", "-c", config.string()},
                             {"WLR_BACKENDS=headless", "WLR_LIBINPUT_NO_DEVICES=1",
                              "WLR_RENDERER=pixman", "WLR_HEADLESS_OUTPUTS=1"});
    if (sway <= 0) {
        error_ = "cannot start sway";
        return false;
    }
    // sway 1.7 names its socket itself (wayland-N in the runtime directory).
    std::string wayland;
    for (int i = 0; i < 200 && (wayland.empty() || swaySocket_.empty()); ++i) {
        if (::waitpid(sway, nullptr, WNOHANG) == sway) {
            std::erase(children_, sway);
            error_ = "sway ended at start (set QZ_TEST_VERBOSE=1 to see why)";
            return false;
        }
        std::this_thread::sleep_for(50ms);
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(runtimeDir_, ec)) {
            const std::string name = entry.path().filename().string();
            if (name.starts_with("wayland-") && !name.ends_with(".lock") && entry.is_socket()) {
                wayland = name;
            } else if (name.starts_with("sway-ipc.") && entry.is_socket()) {
                swaySocket_ = entry.path().string();
            }
        }
    }
    if (wayland.empty() || swaySocket_.empty()) {
        error_ = "sway made no socket";
        return false;
    }
    static std::atomic<int> count = 0;
    socketName_ = "qz-bed-" + std::to_string(::getpid()) + "-" + std::to_string(count++);
    fs::create_symlink(wayland, runtimeDir_ / socketName_);
    return true;
}

bool SwaySession::startBus() {
    int out = -1;
    const pid_t bus =
        spawn({"dbus-daemon", "--session", "--nofork", "--print-address=1"}, {}, &out);
    if (bus <= 0) {
        return false;
    }
    std::string address;
    char c = 0;
    while (::read(out, &c, 1) == 1 && c != '\n') {
        address += c;
    }
    ::close(out);
    busAddress_ = address;
    if (busAddress_.empty()) {
        return false;
    }
    // Applications expose accessibility only once it is switched on for the session.
    run({"dbus-send", "--session", "--dest=org.a11y.Bus", "/org/a11y/bus",
         "org.freedesktop.DBus.Properties.Set", "string:org.a11y.Status", "string:IsEnabled",
         "variant:boolean:true"});
    return true;
}

std::vector<std::string> SwaySession::environment(const std::vector<std::string>& extra) const {
    std::vector<std::string> env = {
        "PATH=/usr/local/bin:/usr/bin:/bin",
        "HOME=" + home().string(),
        "USER=" + user_,
        "LANG=C.UTF-8",
        "XDG_RUNTIME_DIR=" + runtimeDir_.string(),
        "XDG_SESSION_TYPE=wayland",
        "XDG_CURRENT_DESKTOP=sway",
    };
    // Empty until sway is up: sway itself must see none of them.
    for (const auto& [name, value] :
         {std::pair{"WAYLAND_DISPLAY=", socketName_}, std::pair{"SWAYSOCK=", swaySocket_},
          std::pair{"DBUS_SESSION_BUS_ADDRESS=", busAddress_}}) {
        if (!value.empty()) {
            env.push_back(name + value);
        }
    }
    for (const auto& e : extra) {
        const std::string name = e.substr(0, e.find('=') + 1);
        std::erase_if(env, [&](const std::string& have) { return have.starts_with(name); });
        env.push_back(e);
    }
    return env;
}

pid_t SwaySession::spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                         int* stdoutFd, int* stdinFd) {
    int out[2] = {-1, -1};
    int in[2] = {-1, -1};
    if ((stdoutFd != nullptr && ::pipe2(out, O_CLOEXEC) != 0) ||
        (stdinFd != nullptr && ::pipe2(in, O_CLOEXEC) != 0)) {
        return -1;
    }
    std::vector<std::string> args = argv;
    std::vector<std::string> vars = environment(env);
    const bool quiet = std::getenv("QZ_TEST_VERBOSE") == nullptr;
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::setpgid(0, 0);
        const int devnull = ::open("/dev/null", O_RDWR);
        if (quiet) {
            ::dup2(devnull, STDOUT_FILENO);
            ::dup2(devnull, STDERR_FILENO);
        }
        ::dup2(stdinFd != nullptr ? in[0] : devnull, STDIN_FILENO);
        if (stdoutFd != nullptr) {
            ::dup2(out[1], STDOUT_FILENO);
        }
        if (::geteuid() == 0 && uid_ != 0 &&
            (::initgroups(user_.c_str(), gid_) != 0 || ::setgid(gid_) != 0 ||
             ::setuid(uid_) != 0)) {
            ::_exit(126);
        }
        // Set after the change of user, which clears it: the clients go with the test.
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (::getppid() != parent) {
            ::_exit(1);
        }
        if (::chdir(home().c_str()) != 0) {
            [[maybe_unused]] const int r = ::chdir("/");
        }
        // execvpe searches the PATH of the caller, not that of the new environment.
        ::setenv("PATH", "/usr/local/bin:/usr/bin:/bin", 1);
        auto a = cStrings(args);
        auto e = cStrings(vars);
        ::execvpe(a[0], a.data(), e.data());
        ::_exit(127);
    }
    if (stdoutFd != nullptr) {
        ::close(out[1]);
        *stdoutFd = out[0];
    }
    if (stdinFd != nullptr) {
        ::close(in[0]);
        *stdinFd = in[1];
    }
    if (pid > 0) {
        children_.push_back(pid);
    }
    return pid;
}

int SwaySession::run(const std::vector<std::string>& argv, std::string* output,
                     const std::vector<std::string>& env) {
    int out = -1;
    const pid_t pid = spawn(argv, env, output != nullptr ? &out : nullptr);
    if (pid <= 0) {
        return -1;
    }
    if (output != nullptr) {
        *output = readAll(out);
        ::close(out);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    std::erase(children_, pid);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void SwaySession::end(pid_t pid) {
    if (pid <= 0) {
        return;
    }
    ::kill(pid, SIGTERM);
    for (int i = 0; i < 40; ++i) {
        const pid_t r = ::waitpid(pid, nullptr, WNOHANG);
        if (r == pid || r < 0) {
            std::erase(children_, pid);
            return;
        }
        std::this_thread::sleep_for(50ms);
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    std::erase(children_, pid);
}

int SwaySession::layout() {
    std::string out;
    if (run({"swaymsg", "-r", "-t", "get_inputs"}, &out) != 0) {
        return -1;
    }
    const auto inputs = nlohmann::json::parse(out, nullptr, false);
    int found = -1;
    if (inputs.is_array()) {
        for (const auto& input : inputs) { // newest first: the last keyboard is the oldest
            if (input.value("type", "") == "keyboard") {
                found = input.value("xkb_active_layout_index", -1);
            }
        }
    }
    return found;
}

bool SwaySession::switchLayout(int n) {
    return run({"swaymsg", "input", "type:keyboard", "xkb_switch_layout", std::to_string(n)}) == 0;
}

std::string SwaySession::focusedApp() {
    std::string out;
    if (run({"swaymsg", "-r", "-t", "get_tree"}, &out) != 0) {
        return {};
    }
    const auto tree = nlohmann::json::parse(out, nullptr, false);
    const auto* node = tree.is_discarded() ? nullptr : focusedNode(tree);
    if (node == nullptr) {
        return {};
    }
    if (node->contains("app_id") && (*node)["app_id"].is_string()) {
        return (*node)["app_id"].get<std::string>();
    }
    if (node->contains("window_properties")) {
        return (*node)["window_properties"].value("class", "");
    }
    return {};
}

bool SwaySession::waitForFocus(const std::string& app, int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < deadline) {
        if (focusedApp() == app) {
            return true;
        }
        std::this_thread::sleep_for(50ms);
    }
    return false;
}

std::string SwaySession::startXwayland() {
    for (int n = 210; n <= 219; ++n) {
        const std::string socket = "/tmp/.X11-unix/X" + std::to_string(n);
        if (fs::exists("/tmp/.X" + std::to_string(n) + "-lock") || fs::exists(socket)) {
            continue;
        }
        const std::string display = ":" + std::to_string(n);
        const pid_t pid = spawn({"Xwayland", display, "-noreset", "-nolisten", "tcp"});
        for (int i = 0; pid > 0 && i < 100; ++i) {
            if (::waitpid(pid, nullptr, WNOHANG) == pid) {
                std::erase(children_, pid);
                break; // lost a race for the number: the next one
            }
            if (fs::exists(socket) && run({"xdpyinfo"}, nullptr, {"DISPLAY=" + display}) == 0) {
                return display;
            }
            std::this_thread::sleep_for(50ms);
        }
        end(pid);
    }
    return {};
}

} // namespace qz::testing
