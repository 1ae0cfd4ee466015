#include "x11/XvfbSession.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace qz::testing {
namespace {

using namespace std::chrono_literals;

bool displayInUse(int n) {
    const std::string lock = "/tmp/.X" + std::to_string(n) + "-lock";
    const std::string socket = "/tmp/.X11-unix/X" + std::to_string(n);
    return std::filesystem::exists(lock) || std::filesystem::exists(socket);
}

std::vector<char*> cStrings(std::vector<std::string>& strings) {
    std::vector<char*> out;
    for (auto& s : strings) {
        out.push_back(s.data());
    }
    out.push_back(nullptr);
    return out;
}

} // namespace

XvfbSession::XvfbSession(XvfbOptions options) : options_(std::move(options)) {
    std::vector<std::string> server = {"Xvfb", "-screen", "0", "1280x800x24"};
    server.insert(server.end(), options_.serverArguments.begin(), options_.serverArguments.end());
    ok_ = startServer(server, "");
    keyboardDisplay_ = display_;
    if (ok_ && options_.keys == KeyPath::nested) {
        ok_ = startNested();
    }
    ok_ = ok_ && (!options_.sessionBus || startBus());
    if (ok_ && !options_.layouts.empty()) {
        ok_ = loadLayouts();
    }
    if (ok_ && options_.windowManager) {
        ok_ = spawn({"openbox"}) > 0;
        std::this_thread::sleep_for(300ms); // let it take over focus handling
    }
}

XvfbSession::~XvfbSession() {
    for (auto it = children_.rbegin(); it != children_.rend(); ++it) {
        end(*it);
    }
    if (!runtimeDir_.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(runtimeDir_, ec);
    }
}

bool XvfbSession::startServer(const std::vector<std::string>& command, const std::string& parent) {
    // Start high and random-ish to stay clear of parallel test runs.
    for (int n = 90 + static_cast<int>(::getpid() % 200); n < 1000; ++n) {
        if (displayInUse(n)) {
            continue;
        }
        display_ = ":" + std::to_string(n);
        std::vector<std::string> argv = {command[0], display_, "-noreset", "-nolisten", "tcp"};
        argv.insert(argv.end(), command.begin() + 1, command.end());
        const pid_t pid = launch(
            argv, parent.empty() ? std::vector<std::string>{} : std::vector{"DISPLAY=" + parent},
            -1);
        if (pid <= 0) {
            error_ = "cannot start " + command[0];
            return false;
        }
        const std::string socket = "/tmp/.X11-unix/X" + std::to_string(n);
        for (int i = 0; i < 100; ++i) {
            int status = 0;
            if (::waitpid(pid, &status, WNOHANG) == pid) {
                break; // died: probably lost a race for the number; try the next one
            }
            if (std::filesystem::exists(socket) && run({"xdpyinfo"}) == 0) {
                return true;
            }
            std::this_thread::sleep_for(50ms);
        }
        std::erase(children_, pid);
        end(pid);
    }
    error_ = "no free X display";
    return false;
}

bool XvfbSession::startNested() {
    // No window manager on the outer server: Xnest's window sits at 0,0, so
    // pointer positions are the same on both servers.
    if (!startServer({"Xnest", "-geometry", "1280x800+0+0"}, keyboardDisplay_)) {
        return false;
    }
    Display* outer = XOpenDisplay(keyboardDisplay_.c_str());
    if (outer == nullptr) {
        error_ = "cannot open the outer display";
        return false;
    }
    // Xnest's window is the outer server's only viewable top-level window; the
    // keys typed on the outer server go to it once it has the focus.
    // Its map request may reach the outer server after Xnest takes its first client
    // (seen once under a parallel build): asked again for a while.
    Window nest = 0;
    for (int attempt = 0; attempt < 60 && nest == 0; ++attempt) {
        if (attempt > 0) {
            std::this_thread::sleep_for(50ms);
        }
        Window root = 0;
        Window parent = 0;
        Window* children = nullptr;
        unsigned count = 0;
        if (XQueryTree(outer, DefaultRootWindow(outer), &root, &parent, &children, &count) != 0) {
            for (unsigned i = 0; i < count && nest == 0; ++i) {
                XWindowAttributes attributes{};
                if (XGetWindowAttributes(outer, children[i], &attributes) != 0 &&
                    attributes.map_state == IsViewable) {
                    nest = children[i];
                }
            }
            XFree(children);
        }
    }
    if (nest != 0) {
        XSetInputFocus(outer, nest, RevertToPointerRoot, CurrentTime);
        XWarpPointer(outer, None, nest, 0, 0, 0, 0, 640, 400);
        XSync(outer, False);
    }
    XCloseDisplay(outer);
    if (nest == 0) {
        error_ = "no Xnest window";
    }
    return nest != 0;
}

bool XvfbSession::loadLayouts() {
    if (options_.keys == KeyPath::xtest) {
        const int status = run({"setxkbmap", "-layout", options_.layouts});
        if (status != 0) {
            error_ = "cannot set the layouts " + options_.layouts;
        }
        return status == 0;
    }
    // Xnest takes its keymap from the outer server and ignores setxkbmap's
    // layout request; a compiled keymap uploaded with xkbcomp does hold.
    if (run({"sh", "-c", "setxkbmap -layout \"$1\" -print | xkbcomp -w0 - \"$DISPLAY\"", "sh",
             options_.layouts}) != 0) {
        error_ = "cannot upload the layouts " + options_.layouts;
        return false;
    }
    // xkbcomp leaves the root's rules names as they were; desktops read the
    // layouts from there, and setxkbmap keeps them current on a real server.
    Display* inner = XOpenDisplay(display_.c_str());
    if (inner == nullptr) {
        error_ = "cannot open the nested display";
        return false;
    }
    std::string names = "evdev";
    names += '\0';
    names += "pc105";
    names += '\0';
    names += options_.layouts;
    names += '\0';
    names += '\0';
    names += '\0';
    XChangeProperty(inner, DefaultRootWindow(inner), XInternAtom(inner, "_XKB_RULES_NAMES", False),
                    XA_STRING, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(names.data()),
                    static_cast<int>(names.size()));
    XSync(inner, False);
    XCloseDisplay(inner);
    return true;
}

bool XvfbSession::startBus() {
    int fds[2];
    if (::pipe(fds) != 0) {
        return false;
    }
    // The accessibility bus launcher keeps its socket under XDG_RUNTIME_DIR: a private one
    // keeps parallel sessions from taking over each other's bus.
    char runtimeTemplate[] = "/tmp/qz-xvfb-runtime-XXXXXX";
    runtimeDir_ = ::mkdtemp(runtimeTemplate) != nullptr ? runtimeTemplate : "";
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        ::setenv("DISPLAY", display_.c_str(), 1);
        if (!runtimeDir_.empty()) {
            ::setenv("XDG_RUNTIME_DIR", runtimeDir_.c_str(), 1);
        }
        ::dup2(fds[1], STDOUT_FILENO);
        ::close(fds[0]);
        ::execlp("dbus-daemon", "dbus-daemon", "--session", "--nofork", "--print-address=1",
                 static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(fds[1]);
    if (pid < 0) {
        ::close(fds[0]);
        return false;
    }
    children_.push_back(pid);
    char buffer[512] = {};
    std::size_t used = 0;
    while (used + 1 < sizeof buffer) {
        const ssize_t n = ::read(fds[0], buffer + used, sizeof buffer - 1 - used);
        if (n <= 0) {
            break;
        }
        used += static_cast<std::size_t>(n);
        if (std::memchr(buffer, '\n', used) != nullptr) {
            break;
        }
    }
    ::close(fds[0]);
    busAddress_ = std::string(buffer, used);
    while (!busAddress_.empty() && (busAddress_.back() == '\n' || busAddress_.back() == '\r')) {
        busAddress_.pop_back();
    }
    if (busAddress_.empty()) {
        error_ = "cannot start dbus-daemon";
        return false;
    }
    // Applications expose accessibility only once it is switched on for the session.
    run({"dbus-send", "--session", "--dest=org.a11y.Bus", "/org/a11y/bus",
         "org.freedesktop.DBus.Properties.Set", "string:org.a11y.Status", "string:IsEnabled",
         "variant:boolean:true"});
    return true;
}

pid_t XvfbSession::spawn(const std::vector<std::string>& argv,
                         const std::vector<std::string>& env) {
    return launch(argv, env, -1);
}

pid_t XvfbSession::spawnCapturing(const std::vector<std::string>& argv,
                                  const std::vector<std::string>& env, int* stdoutFd) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        return -1;
    }
    const pid_t pid = launch(argv, env, fds[1]);
    ::close(fds[1]);
    *stdoutFd = fds[0];
    return pid;
}

std::string XvfbSession::collect(pid_t pid, int fd, int timeoutMs) {
    std::string out;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    ::fcntl(fd, F_SETFL, O_NONBLOCK);
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) {
            out.append(buffer, static_cast<std::size_t>(n));
            continue;
        }
        if (n == 0 || std::chrono::steady_clock::now() > deadline) {
            break;
        }
        std::this_thread::sleep_for(20ms);
    }
    ::close(fd);
    end(pid);
    return out;
}

pid_t XvfbSession::launch(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                          int stdoutFd) {
    std::vector<std::string> args = argv;
    std::vector<std::string> extra = env;
    if (std::none_of(env.begin(), env.end(),
                     [](const std::string& e) { return e.starts_with("DISPLAY="); })) {
        extra.push_back("DISPLAY=" + display_);
    }
    if (!busAddress_.empty()) {
        extra.push_back("DBUS_SESSION_BUS_ADDRESS=" + busAddress_);
    }
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::setpgid(0, 0);
        // Should the test process die without its destructors, its servers go too.
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        for (auto& e : extra) {
            ::putenv(e.data());
        }
        const int devnull = ::open("/dev/null", O_RDWR);
        if (devnull >= 0 && std::getenv("QZ_TEST_VERBOSE") == nullptr) {
            ::dup2(devnull, STDOUT_FILENO);
            ::dup2(devnull, STDERR_FILENO);
        }
        if (stdoutFd >= 0) {
            ::dup2(stdoutFd, STDOUT_FILENO);
        }
        auto c = cStrings(args);
        ::execvp(c[0], c.data());
        ::_exit(127);
    }
    if (pid > 0) {
        children_.push_back(pid);
    }
    return pid;
}

void XvfbSession::end(pid_t pid) {
    if (pid <= 0) {
        return;
    }
    ::kill(pid, SIGTERM);
    for (int i = 0; i < 40; ++i) {
        int status = 0;
        const pid_t r = ::waitpid(pid, &status, WNOHANG);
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

int XvfbSession::run(const std::vector<std::string>& argv) {
    const pid_t pid = spawn(argv);
    if (pid <= 0) {
        return -1;
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    std::erase(children_, pid);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace qz::testing
