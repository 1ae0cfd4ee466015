// When the X server goes away the program ends with a failure status and says why,
// in its log and on stderr.

#include "logsettings/TestSupport.h"

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace qz::testing {
namespace {

using namespace std::chrono_literals;

// The test searches for this exact text in both the log file and the captured stderr, so it has to
// match the program's message byte for byte.
constexpr const char* kLostLine = "x11: соединение с X-сервером потеряно, завершение";

// Entries in env are added to the inherited environment, and a negative stderrFd sends stderr to
// /dev/null. If exec fails, the child leaves through _exit with 127, so it neither runs the test's
// exit handlers nor flushes its copied output buffers.
pid_t launch(const std::vector<std::string>& argv, const std::vector<std::string>& env,
             int stderrFd) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        for (const auto& e : env) {
            ::putenv(const_cast<char*>(e.c_str()));
        }
        const int devnull = ::open("/dev/null", O_RDWR);
        ::dup2(devnull, STDOUT_FILENO);
        ::dup2(stderrFd >= 0 ? stderrFd : devnull, STDERR_FILENO);
        std::vector<char*> args;
        for (const auto& a : argv) {
            args.push_back(const_cast<char*>(a.c_str()));
        }
        args.push_back(nullptr);
        ::execvp(args[0], args.data());
        ::_exit(127);
    }
    return pid;
}

// Waits up to timeout for the process to end; its wait status, or -1.
int waitForExit(pid_t pid, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        int status = 0;
        // WNOHANG makes waitpid return 0 while the child still runs, so the loop polls. A match
        // also reaps the child, and its status cannot be fetched a second time.
        if (::waitpid(pid, &status, WNOHANG) == pid) {
            return status;
        }
        std::this_thread::sleep_for(50ms);
    }
    return -1;
}

// SIGTERM gets two seconds to work before SIGKILL. Either way the child is reaped, so no zombie
// stays behind.
void end(pid_t pid) {
    ::kill(pid, SIGTERM);
    if (waitForExit(pid, 2s) == -1) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }
}

std::string fileText(const std::filesystem::path& path) {
    // A file that does not exist yet reads as empty text, which lets the test poll the log before
    // the program has created it.
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(ServerLoss, TheProgramSaysWhyItEndsAndFails) {
    std::string display;
    // The search starts at a number taken from the process id, so parallel runs seldom begin at
    // the same one: id 1234 gives 700 + 234 = 934. Either a lock file or a socket marks a number
    // as taken.
    for (int n = 700 + static_cast<int>(::getpid() % 250); n < 1000 && display.empty(); ++n) {
        if (!std::filesystem::exists("/tmp/.X" + std::to_string(n) + "-lock") &&
            !std::filesystem::exists("/tmp/.X11-unix/X" + std::to_string(n))) {
            display = ":" + std::to_string(n);
        }
    }
    ASSERT_FALSE(display.empty());
    const pid_t server = launch({"Xvfb", display, "-noreset", "-nolisten", "tcp"}, {}, -1);
    const std::string socket = "/tmp/.X11-unix/X" + display.substr(1);
    // The socket appears once the server listens; the wait is at most 100 × 50 ms, or 5 s.
    for (int i = 0; i < 100 && !std::filesystem::exists(socket); ++i) {
        std::this_thread::sleep_for(50ms);
    }

    TempDir home;
    for (const char* dir : {"config", "data", "state", "run"}) {
        std::filesystem::create_directories(home / dir);
    }
    std::filesystem::permissions(home / "run", std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::replace);
    const std::string h = home.path().string();
    const std::string errFile = h + "/stderr";
    // O_CLOEXEC closes this descriptor at exec, but the copy dup2 makes as the child's stderr
    // stays open.
    const int err = ::open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const pid_t program = launch({QZ_PROGRAM},
                                 {"DISPLAY=" + display, "XDG_CONFIG_HOME=" + h + "/config",
                                  "XDG_DATA_HOME=" + h + "/data", "XDG_STATE_HOME=" + h + "/state",
                                  "XDG_RUNTIME_DIR=" + h + "/run",
                                  // No session bus: nothing of the desktop outlives the server.
                                  "DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/qz-bus",
                                  std::string("QZ_RERADUVU_DATA_DIR=") + QZ_DATA_DIR,
                                  "QZ_RERADUVU_UPDATE_URL=https://127.0.0.1:1/"},
                                 err);
    ::close(err);
    const auto log = [&] { return fileText(home / "state/QZ Reraduvu/QZ-Reraduvu.log"); };
    bool running = false;
    // The server may go only after the program is up, or the test would exercise a failed start
    // instead of a lost connection.
    for (int i = 0; i < 600 && !running; ++i) {
        running = log().find("engine: перехват клавиатуры запущен") != std::string::npos;
        std::this_thread::sleep_for(50ms);
    }
    EXPECT_TRUE(running) << log();

    end(server);
    const int status = waitForExit(program, 20s);
    if (status == -1) {
        end(program);
        FAIL() << "still running without its X server\n" << log();
    }
    // WEXITSTATUS has a meaning only after a normal exit, so death by a signal fails here too.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) != 0) << status;
    EXPECT_NE(log().find(kLostLine), std::string::npos) << log();
    EXPECT_NE(fileText(errFile).find(kLostLine), std::string::npos) << fileText(errFile);
}

} // namespace
} // namespace qz::testing
