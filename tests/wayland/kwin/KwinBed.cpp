#include "wayland/kwin/KwinBed.h"

#include "integration/Typist.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <regex>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace qz::testing {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

constexpr unsigned kXOffset = 8; // X keycodes are evdev codes + 8

std::string readLine(int fd, int timeoutMs) {
    std::string line;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    char c = 0;
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 50) <= 0) {
            continue;
        }
        if (::read(fd, &c, 1) != 1) {
            break;
        }
        if (c == '\n') {
            return line;
        }
        line += c;
    }
    return line;
}

std::string readFile(const fs::path& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

template <typename Condition> bool waitFor(Condition condition, int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

// Ends a process that is not our child (KWin started it): by PID, only if it is ours.
void endProgram(pid_t pid) {
    std::error_code ec;
    if (fs::read_symlink("/proc/" + std::to_string(pid) + "/exe", ec) != fs::path(QZ_PROGRAM)) {
        return;
    }
    ::kill(pid, SIGTERM);
    if (!waitFor([pid] { return ::kill(pid, 0) != 0; }, 3000)) {
        ::kill(pid, SIGKILL);
    }
}

} // namespace

KwinBed::KwinBed(const std::string& configJson) {
    ::signal(SIGPIPE, SIG_IGN);
    char pattern[] = "/tmp/qzkwin-XXXXXX";
    if (::mkdtemp(pattern) == nullptr) {
        error_ = "no temporary folder";
        return;
    }
    dir_ = pattern;
    static int count = 0;
    socketName_ = "qzkwin-" + std::to_string(::getpid()) + "-" + std::to_string(++count);
    const fs::path home = dir_ / "home";
    for (const char* sub : {".config", "config/QZ Reraduvu", "data", "state", "run"}) {
        fs::create_directories(home / sub);
    }
    std::error_code ec;
    fs::permissions(home / "run", fs::perms::owner_all, ec);
    if (!startBus() || !startKwin(configJson)) {
        return;
    }
    typist_ = spawn({QZ_KWIN_TYPIST}, {}, &typistOut_, &typistIn_);
    if (typist_ <= 0 || readLine(typistOut_, 10000) != "READY") {
        error_ = "the typist got no org_kde_kwin_fake_input from KWin";
    }
}

KwinBed::~KwinBed() {
    std::vector<pid_t> programs;
    const std::string text = log();
    const std::regex started(R"(app: старт .*, pid=(\d+))");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), started);
         it != std::sregex_iterator(); ++it) {
        programs.push_back(static_cast<pid_t>(std::stol((*it)[1])));
    }
    for (int fd : {typistIn_, typistOut_}) {
        if (fd >= 0) {
            ::close(fd);
        }
    }
    end(typist_);
    end(kwin_);
    for (const pid_t pid : programs) {
        endProgram(pid);
    }
    end(bus_);
    std::error_code ec;
    fs::remove_all(dir_, ec);
}

bool KwinBed::startBus() {
    int out = -1;
    // Its complaints (and those of the services it starts) go with KWin's.
    const int log = ::open((dir_ / "kwin.log").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    bus_ = spawn({"dbus-daemon", "--session", "--nofork", "--nosyslog", "--print-address=1"}, {},
                 &out, nullptr, log);
    ::close(log);
    busAddress_ = bus_ > 0 ? readLine(out, 10000) : std::string();
    if (out >= 0) {
        ::close(out);
    }
    if (busAddress_.empty()) {
        error_ = "no private session bus (dbus-daemon)";
        return false;
    }
    return true;
}

bool KwinBed::startKwin(const std::string& configJson) {
    // The packaged binary carries a file capability that a container's bounding set may
    // lack (exec then fails); a copy has none.
    const fs::path packaged = "/usr/bin/kwin_wayland";
    std::error_code ec;
    if (!fs::exists(packaged)) {
        error_ = "kwin_wayland is not installed (apt-get install kwin-wayland)";
        return false;
    }
    const fs::path kwin = dir_ / "kwin_wayland";
    fs::copy_file(packaged, kwin, ec);
    const fs::path home = dir_ / "home";
    std::ofstream(home / ".config/kxkbrc") << "[Layout]\nLayoutList=us,ru\nUse=true\n";
    if (!configJson.empty()) {
        std::ofstream(home / "config/QZ Reraduvu/config.json") << configJson;
    }
    // KWin starts this as its input method, with WAYLAND_SOCKET set.
    const fs::path im = dir_ / "input-method.sh";
    std::ofstream(im) << "#!/bin/sh\nexec env XDG_CONFIG_HOME='" << (home / "config").string()
                      << "' XDG_DATA_HOME='" << (home / "data").string() << "' XDG_STATE_HOME='"
                      << (home / "state").string() << "' QZ_RERADUVU_DATA_DIR='" << QZ_DATA_DIR
                      << "' QZ_RERADUVU_UPDATE_URL=https://127.0.0.1:1/ '" << QZ_PROGRAM << "' 2>>'"
                      << (dir_ / "program.err").string() << "'\n";
    fs::permissions(im, fs::perms::owner_all, ec);
    const int log = ::open((dir_ / "kwin.log").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    kwin_ = spawn({kwin.string(), "--virtual", "--socket", socketName_, "--width", "1024",
                   "--height", "768", "--no-lockscreen", "--inputmethod", im.string()},
                  {"KWIN_COMPOSE=Q", "QT_QUICK_BACKEND=software", "LIBGL_ALWAYS_SOFTWARE=1",
                   "KWIN_WAYLAND_NO_PERMISSION_CHECKS=1", "WAYLAND_DISPLAY=", "QT_QPA_PLATFORM="},
                  nullptr, nullptr, log);
    ::close(log);
    const fs::path socket = home / "run" / socketName_;
    if (kwin_ <= 0 || !waitFor([&] { return fs::exists(socket); }, 20000)) {
        error_ = "kwin_wayland did not come up; its log:\n" + kwinLog();
        return false;
    }
    return true;
}

std::vector<std::string> KwinBed::environment(const std::vector<std::string>& extra) const {
    const std::string home = (dir_ / "home").string();
    std::vector<std::string> env = {"PATH=/usr/local/bin:/usr/bin:/bin",
                                    "HOME=" + home,
                                    "XDG_RUNTIME_DIR=" + home + "/run",
                                    "XDG_CONFIG_HOME=" + home + "/.config",
                                    "DBUS_SESSION_BUS_ADDRESS=" + busAddress_,
                                    "WAYLAND_DISPLAY=" + socketName_,
                                    "GDK_BACKEND=wayland",
                                    "QT_QPA_PLATFORM=wayland",
                                    "NO_AT_BRIDGE=1",
                                    "LANG=C.UTF-8"};
    for (const auto& e : extra) {
        const auto name = e.substr(0, e.find('=') + 1);
        std::erase_if(env, [&](const std::string& v) { return v.starts_with(name); });
        if (e.size() > name.size()) {
            env.push_back(e);
        }
    }
    return env;
}

pid_t KwinBed::spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                     int* stdoutFd, int* stdinFd, int stderrFd) {
    int out[2] = {-1, -1};
    int in[2] = {-1, -1};
    if ((stdoutFd != nullptr && ::pipe2(out, O_CLOEXEC) != 0) ||
        (stdinFd != nullptr && ::pipe2(in, O_CLOEXEC) != 0)) {
        return -1;
    }
    std::vector<std::string> envs = environment(env);
    std::vector<char*> args;
    std::vector<char*> vars;
    for (const auto& a : argv) {
        args.push_back(const_cast<char*>(a.c_str()));
    }
    args.push_back(nullptr);
    for (const auto& v : envs) {
        vars.push_back(const_cast<char*>(v.c_str()));
    }
    vars.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::setpgid(0, 0);
        if (stdoutFd != nullptr) {
            ::dup2(out[1], STDOUT_FILENO);
        }
        if (stdinFd != nullptr) {
            ::dup2(in[0], STDIN_FILENO);
        }
        if (stderrFd >= 0) {
            ::dup2(stderrFd, STDERR_FILENO);
            if (stdoutFd == nullptr) {
                ::dup2(stderrFd, STDOUT_FILENO);
            }
        }
        ::execvpe(args[0], args.data(), vars.data());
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
    return pid;
}

void KwinBed::end(pid_t pid) {
    if (pid <= 0) {
        return;
    }
    ::kill(pid, SIGTERM);
    int status = 0;
    if (!waitFor([&] { return ::waitpid(pid, &status, WNOHANG) != 0; }, 3000)) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
    }
}

bool KwinBed::waitForProgram() {
    return waitFor(
        [this] { return log().find("engine: перехват клавиатуры запущен") != std::string::npos; },
        20000);
}

std::string KwinBed::log() const {
    return readFile(dir_ / "home/state/QZ Reraduvu/QZ-Reraduvu.log");
}

std::string KwinBed::kwinLog() const {
    return readFile(dir_ / "kwin.log") + readFile(dir_ / "program.err");
}

std::string KwinBed::busCall(const std::string& method, const std::string& argument) {
    std::vector<std::string> argv = {"dbus-send",     "--bus=" + busAddress_,
                                     "--print-reply", "--dest=org.kde.keyboard",
                                     "/Layouts",      "org.kde.KeyboardLayouts." + method};
    if (!argument.empty()) {
        argv.push_back(argument);
    }
    int out = -1;
    const pid_t pid = spawn(argv, {}, &out);
    std::string reply;
    for (std::string line; !(line = readLine(out, 3000)).empty();) {
        reply += line + "\n";
    }
    ::close(out);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return reply;
}

int KwinBed::layout() {
    std::smatch m;
    const std::string reply = busCall("getLayout", "");
    return std::regex_search(reply, m, std::regex(R"(uint32 (\d+))")) ? std::stoi(m[1]) : -1;
}

bool KwinBed::switchLayout(unsigned index) {
    return busCall("setLayout", "uint32:" + std::to_string(index)).find("boolean true") !=
           std::string::npos;
}

void KwinBed::typeKeys(const std::string& usText, int pauseMs) {
    for (const char c : usText) {
        for (const auto& e : typingSchedule(std::string(1, c), 1000)) {
            const std::string line =
                (e.press ? "d " : "u ") + std::to_string(e.keycode - kXOffset) + "\n";
            [[maybe_unused]] const ssize_t n = ::write(typistIn_, line.data(), line.size());
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
    }
}

bool KwinBed::sync() {
    return ::write(typistIn_, "s\n", 2) == 2 && readLine(typistOut_, 5000) == "ok";
}

GtkWindow::GtkWindow(KwinBed& bed, const std::string& field) : bed_(bed) {
    pid_ = bed_.spawn({"/usr/bin/python3", QZ_KWIN_GTK_WINDOW, field}, {}, &out_);
}

GtkWindow::~GtkWindow() {
    if (out_ >= 0) {
        ::close(out_);
    }
    bed_.end(pid_);
}

bool GtkWindow::pump(int timeoutMs) {
    pollfd p{out_, POLLIN, 0};
    if (out_ < 0 || ::poll(&p, 1, timeoutMs) <= 0) {
        return false;
    }
    char buffer[4096];
    const ssize_t n = ::read(out_, buffer, sizeof buffer);
    if (n <= 0) {
        return false;
    }
    pending_.append(buffer, static_cast<std::size_t>(n));
    for (auto end = pending_.find('\n'); end != std::string::npos; end = pending_.find('\n')) {
        const std::string line = pending_.substr(0, end);
        pending_.erase(0, end + 1);
        if (line.starts_with("FOCUS ")) {
            focused_ = line == "FOCUS 1";
        } else if (line.starts_with("TEXT ")) {
            const auto space = line.find(' ', 5);
            const std::string hex = space == std::string::npos ? "" : line.substr(space + 1);
            text_.clear();
            for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
                text_ += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
            }
        }
    }
    return true;
}

bool GtkWindow::waitForFocus(int timeoutMs) {
    const bool focused = waitFor(
        [this] {
            pump(20);
            return focused_;
        },
        timeoutMs);
    // KWin hands the field to the input method a moment after the focus: keys typed
    // before that reach the window unseen by the program.
    std::this_thread::sleep_for(500ms);
    return focused;
}

std::string GtkWindow::settledText(int quietMs, int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (pump(quietMs) && std::chrono::steady_clock::now() < deadline) {
    }
    return text_;
}

} // namespace qz::testing
