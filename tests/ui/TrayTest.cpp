// The whole program with a tray host on a private X display: the icon sits in
// the tray, a click on it opens the panel under it, a quick switch in the panel
// changes the settings file, and Esc hides the panel; the indicator after a
// conversion leaves the focus in the application typed in; a newer version on
// the update server is offered in the panel.

#include "logsettings/TestSupport.h"
#include "update/Manifest.h"
#include "x11/XvfbSession.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <thread>
#include <unistd.h>

namespace qz::testing {
namespace {

std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

template <typename F> bool waitFor(F condition, int timeoutMs) {
    for (int waited = 0; waited < timeoutMs; waited += 100) {
        if (condition()) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return condition();
}

class TrayTest : public ::testing::Test {
  protected:
    // "X Y W H" of the first visible window whose name matches, or empty.
    std::string geometryOf(const std::vector<std::string>& search) {
        std::vector<std::string> argv = {"sh", "-c", ""};
        std::string cmd = "xdotool search --onlyvisible";
        for (const auto& s : search) {
            cmd += " '" + s + "'";
        }
        cmd += " | head -1 | xargs -r -I{} xdotool getwindowgeometry --shell {}"
               " | tr '\\n' ' '";
        int fd = -1;
        const pid_t pid = x.spawnCapturing({"sh", "-c", cmd}, {}, &fd);
        return x.collect(pid, fd, 5000);
    }
    static int field(const std::string& shell, const std::string& name) {
        const auto at = shell.find(name + "=");
        return at == std::string::npos ? -1 : std::stoi(shell.substr(at + name.size() + 1));
    }

    // Starts the tray, the application and the program; false when the program never hooked in.
    bool startAll(const std::vector<std::string>& app, int* appOut = nullptr, bool tray = true) {
        if (tray && x.spawn({"trayer", "--edge", "top", "--align", "right", "--widthtype",
                             "request", "--height", "24"}) <= 0) {
            return false;
        }
        const pid_t a = appOut != nullptr ? x.spawnCapturing(app, {}, appOut) : x.spawn(app);
        if (a <= 0) {
            return false;
        }
        appPid = a;
        program = x.spawn({QZ_PROGRAM}, programEnv());
        return program > 0 && waitFor(
                                  [&] {
                                      return log().find("engine: перехват клавиатуры запущен") !=
                                             std::string::npos;
                                  },
                                  30000);
    }
    std::vector<std::string> programEnv() const {
        const std::string h = home.path().string();
        std::vector<std::string> env = {
            "XDG_CONFIG_HOME=" + h + "/config", "XDG_DATA_HOME=" + h + "/data",
            "XDG_STATE_HOME=" + h + "/state", "XDG_RUNTIME_DIR=" + h,
            std::string("QZ_RERADUVU_DATA_DIR=") + QZ_DATA_DIR,
            // A closed port by default: the update check fails at once, off the network.
            "QZ_RERADUVU_UPDATE_URL=" + updateServer};
        env.insert(env.end(), extraEnv.begin(), extraEnv.end());
        return env;
    }
    std::string log() const { return readFile(home.path() / "state/QZ Reraduvu/QZ-Reraduvu.log"); }

    // Clicks the icon in the tray; the panel's geometry once it is up, or what was seen.
    std::string openPanel() {
        // The icon is embedded in the tray's panel, at the top right.
        std::string icon;
        if (!waitFor(
                [&] {
                    icon = geometryOf({"--class", "trayer"});
                    return field(icon, "WIDTH") >= 22;
                },
                5000)) {
            return "no icon: " + icon;
        }
        const int iconX = field(icon, "X") + field(icon, "WIDTH") / 2;
        const int iconY = field(icon, "Y") + field(icon, "HEIGHT") / 2;
        x.run({"xdotool", "mousemove", std::to_string(iconX), std::to_string(iconY), "click", "1"});
        std::string panel;
        waitFor(
            [&] {
                panel = geometryOf({"--name", "^QZ Reraduvu$"});
                return field(panel, "WIDTH") == 356;
            },
            5000);
        return panel;
    }
    bool closePanel() {
        return x.run({"xdotool", "key", "Escape"}) == 0 &&
               waitFor(
                   [&] {
                       return field(geometryOf({"--name", "^QZ Reraduvu$"}), "WIDTH") != 356;
                   },
                   3000);
    }

    XvfbSession x{XvfbOptions{.layouts = "us,ru", .windowManager = true, .sessionBus = true}};
    TempDir home;
    std::string updateServer = "https://127.0.0.1:1/";
    std::vector<std::string> extraEnv;
    pid_t program = -1;
    pid_t appPid = -1;
};

TEST_F(TrayTest, WithoutATrayTheProgramSaysSoOnceAndASecondStartOpensTheSettings) {
    ASSERT_TRUE(x.ok()) << x.error();
    ASSERT_TRUE(startAll({"zenity", "--entry", "--title=First"}, nullptr, false)) << log();
    const std::string line = "app: области уведомлений (трея) нет";
    const auto first = log().find(line);
    ASSERT_NE(first, std::string::npos) << log();
    EXPECT_EQ(log().find(line, first + 1), std::string::npos);
    EXPECT_NE(field(geometryOf({"--name", "^First$"}), "WIDTH"), -1); // the application is up

    const pid_t second = x.spawn({QZ_PROGRAM}, programEnv());
    ASSERT_GT(second, 0);
    std::string window;
    EXPECT_TRUE(waitFor(
        [&] {
            window = geometryOf({"--name", "^Настройки QZ Reraduvu$"});
            return field(window, "WIDTH") == 540;
        },
        10000))
        << "no settings window after the second start: " << window << log();
    x.end(second);

    // A switch of the window saves at once: the first row's switch, automatic correction.
    const std::filesystem::path config = home.path() / "config/QZ Reraduvu/config.json";
    ASSERT_EQ(x.run({"sh", "-c",
                     "xdotool mousemove --window $(xdotool search --onlyvisible --name "
                     "'^Настройки QZ Reraduvu$' | head -1) 490 172 click 1"}),
              0);
    EXPECT_TRUE(waitFor(
        [&] { return readFile(config).find("\"autoSwitchEnabled\":false") != std::string::npos; },
        3000))
        << readFile(config);
    x.end(program);
}

TEST_F(TrayTest, IndicatorLeavesTheFocusInTheApplication) {
    ASSERT_TRUE(x.ok()) << x.error();
    int appOut = -1;
    ASSERT_TRUE(startAll({"zenity", "--entry", "--title=First"}, &appOut))
        << "application " << appPid << ", program " << program << ": " << log();
    std::string active;
    ASSERT_TRUE(waitFor(
        [&] {
            int fd = -1;
            const pid_t p =
                x.spawnCapturing({"sh", "-c", "xdotool getactivewindow getwindowname"}, {}, &fd);
            active = x.collect(p, fd, 3000);
            return active.find("First") != std::string::npos;
        },
        10000))
        << active;
    ASSERT_EQ(x.run({"xdotool", "type", "--delay", "60", "ghbdtn "}), 0);
    std::string hud;
    ASSERT_TRUE(waitFor(
        [&] {
            hud = geometryOf({"--name", "^QZ Reraduvu HUD$"});
            return field(hud, "WIDTH") == 280;
        },
        3000))
        << "no indicator: " << hud << log();
    int fd = -1;
    const pid_t p =
        x.spawnCapturing({"sh", "-c", "xdotool getactivewindow getwindowname"}, {}, &fd);
    EXPECT_NE(x.collect(p, fd, 3000).find("First"), std::string::npos) << "focus moved";
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    ASSERT_EQ(x.run({"xdotool", "key", "Return"}), 0);
    // The positive control: the word was corrected in the application that kept the focus.
    EXPECT_EQ(x.collect(appPid, appOut, 5000), "привет \n");
    x.end(program);
}

// The identifiers the X11 backend may report for the active window: the GTK application id
// when there is one, and the WM_CLASS class.
std::vector<std::string> activeWindowIds(XvfbSession& x) {
    int fd = -1;
    const pid_t p = x.spawnCapturing(
        {"sh", "-c", "xprop -id $(xdotool getactivewindow) _GTK_APPLICATION_ID WM_CLASS"}, {}, &fd);
    const std::string props = x.collect(p, fd, 3000);
    std::vector<std::string> ids;
    std::istringstream lines(props);
    for (std::string line; std::getline(lines, line);) {
        const auto eq = line.find(" = ");
        if (eq == std::string::npos) {
            continue;
        }
        // The last quoted string: the id, or the class after the instance.
        const auto close = line.rfind('"');
        const auto open = close == std::string::npos ? close : line.rfind('"', close - 1);
        if (open != std::string::npos && close > open + 1) {
            ids.push_back(line.substr(open + 1, close - open - 1));
        }
    }
    return ids;
}

TEST_F(TrayTest, AnExclusionEditedIntoTheFileWhileRunningStopsCorrectionThereAtOnce) {
    ASSERT_TRUE(x.ok()) << x.error();
    ASSERT_TRUE(startAll({"zenity", "--entry", "--title=First"})) << log();
    ASSERT_TRUE(waitFor(
        [&] {
            int fd = -1;
            const pid_t p =
                x.spawnCapturing({"sh", "-c", "xdotool getactivewindow getwindowname"}, {}, &fd);
            return x.collect(p, fd, 3000).find("First") != std::string::npos;
        },
        10000));
    const auto conversions = [&] {
        const std::string text = log();
        std::size_t n = 0;
        for (auto at = text.find("auto: «ghbdtn»"); at != std::string::npos;
             at = text.find("auto: «ghbdtn»", at + 1)) {
            ++n;
        }
        return n;
    };
    // Positive control: the word is corrected in this application.
    ASSERT_EQ(x.run({"xdotool", "type", "--delay", "60", "ghbdtn "}), 0);
    ASSERT_TRUE(waitFor([&] { return conversions() == 1; }, 3000)) << log();
    std::this_thread::sleep_for(std::chrono::milliseconds(800)); // the counter's save

    const auto ids = activeWindowIds(x);
    ASSERT_FALSE(ids.empty());
    const std::filesystem::path config = home.path() / "config/QZ Reraduvu/config.json";
    const std::string original = readFile(config);
    const std::string key = "\"excludedApps\":[";
    ASSERT_NE(original.find(key), std::string::npos) << original;
    std::string edited = original;
    std::string added;
    for (const auto& id : ids) {
        added += "\"" + id + "\",";
    }
    edited.insert(edited.find(key) + key.size(), added);
    writeFile(config, edited);
    std::this_thread::sleep_for(std::chrono::milliseconds(2600)); // read every 2 s

    ASSERT_EQ(x.run({"xdotool", "type", "--delay", "60", "ghbdtn "}), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    EXPECT_EQ(conversions(), 1u) << "corrected in an excluded application";

    // Taken out of the list again, the application is corrected again.
    std::string restored = readFile(config);
    const auto at = restored.find(added);
    ASSERT_NE(at, std::string::npos) << restored;
    restored.erase(at, added.size());
    writeFile(config, restored);
    std::this_thread::sleep_for(std::chrono::milliseconds(2600));
    ASSERT_EQ(x.run({"xdotool", "type", "--delay", "60", "ghbdtn "}), 0);
    EXPECT_TRUE(waitFor([&] { return conversions() == 2; }, 3000)) << log();
    x.end(program);
}

TEST_F(TrayTest, PauseInThePanelStopsCorrectionUntilResumed) {
    ASSERT_TRUE(x.ok()) << x.error();
    ASSERT_TRUE(startAll({"zenity", "--entry", "--title=First"})) << log();
    const auto firstIsActive = [&] {
        return waitFor(
            [&] {
                int fd = -1;
                const pid_t p = x.spawnCapturing(
                    {"sh", "-c", "xdotool getactivewindow getwindowname"}, {}, &fd);
                return x.collect(p, fd, 3000).find("First") != std::string::npos;
            },
            5000);
    };
    ASSERT_TRUE(firstIsActive());
    const auto count = [&](const std::string& what) {
        const std::string text = log();
        std::size_t n = 0;
        for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
            ++n;
        }
        return n;
    };
    const std::string converted = "auto: «ghbdtn»";
    // The panel's footer button "Пауза" / "Включить", right of the middle of its last row.
    const auto clickPause = [&] {
        std::string icon = geometryOf({"--class", "trayer"});
        const int iconX = field(icon, "X") + field(icon, "WIDTH") / 2;
        const int iconY = field(icon, "Y") + field(icon, "HEIGHT") / 2;
        ASSERT_EQ(x.run({"xdotool", "mousemove", std::to_string(iconX), std::to_string(iconY),
                         "click", "1"}),
                  0);
        std::string panel;
        ASSERT_TRUE(waitFor(
            [&] {
                panel = geometryOf({"--name", "^QZ Reraduvu$"});
                return field(panel, "WIDTH") == 356;
            },
            5000))
            << panel;
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        const int px = field(panel, "X") + 262;
        const int py = field(panel, "Y") + field(panel, "HEIGHT") - 23;
        ASSERT_EQ(
            x.run({"xdotool", "mousemove", std::to_string(px), std::to_string(py), "click", "1"}),
            0);
        ASSERT_EQ(x.run({"xdotool", "key", "Escape"}), 0);
    };

    clickPause();
    ASSERT_TRUE(waitFor([&] { return count("engine: пауза=true") == 1; }, 3000)) << log();
    ASSERT_TRUE(firstIsActive());
    ASSERT_EQ(x.run({"xdotool", "type", "--delay", "60", "ghbdtn "}), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    EXPECT_EQ(count(converted), 0u) << "corrected while paused";

    // Resumed, the same word is corrected: the positive control.
    clickPause();
    ASSERT_TRUE(waitFor([&] { return count("engine: пауза=false") == 1; }, 3000)) << log();
    ASSERT_TRUE(firstIsActive());
    ASSERT_EQ(x.run({"xdotool", "type", "--delay", "60", "ghbdtn "}), 0);
    EXPECT_TRUE(waitFor([&] { return count(converted) == 1; }, 3000)) << log();
    x.end(program);
}

TEST_F(TrayTest, ClickOpensThePanelUnderTheIconAndItsSwitchSavesTheSetting) {
    ASSERT_TRUE(x.ok()) << x.error();
    ASSERT_TRUE(startAll({"zenity", "--entry", "--title=First"})) << log();
    EXPECT_EQ(log().find("трея"), std::string::npos) << "the tray was there";

    const std::string panel = openPanel();
    ASSERT_EQ(field(panel, "WIDTH"), 356) << "no panel after the click: " << panel;
    const int panelX = field(panel, "X");
    const int panelY = field(panel, "Y");
    EXPECT_GE(panelY, 8);
    EXPECT_LT(panelY, 60); // under the icon at the top
    EXPECT_LE(panelX + 356, 1280 - 10 + 1);

    // The first quick switch (automatic correction) sits at the right of the first card.
    const std::filesystem::path config = home.path() / "config/QZ Reraduvu/config.json";
    ASSERT_EQ(x.run({"xdotool", "mousemove", std::to_string(panelX + 312),
                     std::to_string(panelY + 98), "click", "1"}),
              0);
    EXPECT_TRUE(waitFor(
        [&] { return readFile(config).find("\"autoSwitchEnabled\":false") != std::string::npos; },
        3000))
        << readFile(config);

    EXPECT_TRUE(closePanel());
    x.end(program);
}

// An update server on 127.0.0.1 with a certificate authority only the program trusts here.
// The manifest appears after the panel was seen without an offer; the check 8 s after the
// start finds it, logs the offer, and the panel grows by the offer's card.
TEST_F(TrayTest, ANewerVersionOnTheUpdateServerIsOfferedInThePanel) {
    ASSERT_TRUE(x.ok()) << x.error();
    const std::filesystem::path root = home.path() / "server";
    const std::filesystem::path served = root / "served";
    std::filesystem::create_directories(served);
    auto p = [&](const char* name) { return (root / name).string(); };
    std::ofstream(root / "server.ext")
        << "subjectAltName=IP:127.0.0.1\nbasicConstraints=CA:FALSE\n";
    const std::vector<std::vector<std::string>> certificates = {
        {"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
         "-nodes", "-keyout", p("ca.key"), "-out", p("ca.pem"), "-days", "2", "-subj",
         "/CN=QZ tray test CA"},
        {"openssl", "req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
         "-keyout", p("server.key"), "-out", p("server.csr"), "-subj", "/CN=127.0.0.1"},
        {"openssl", "x509", "-req", "-in", p("server.csr"), "-CA", p("ca.pem"), "-CAkey",
         p("ca.key"), "-CAcreateserial", "-out", p("server.pem"), "-days", "2", "-extfile",
         p("server.ext")},
    };
    for (const auto& argv : certificates) {
        ASSERT_EQ(x.run(argv), 0) << argv[1];
    }
    int serverOut = -1;
    const pid_t server = x.spawnCapturing({"python3", QZ_HTTPS_SERVER, served.string(),
                                           p("server.pem"), p("server.key"), p("requests.log")},
                                          {}, &serverOut);
    ASSERT_GT(server, 0);
    std::string port;
    for (char c = 0; ::read(serverOut, &c, 1) == 1 && c != '\n';) {
        port += c;
    }
    ::close(serverOut);
    ASSERT_FALSE(port.empty()) << "the HTTPS server did not start";
    const std::string base = "https://127.0.0.1:" + port + "/";
    updateServer = base;
    extraEnv = {"QZ_RERADUVU_UPDATE_CA=" + p("ca.pem"), "HOME=" + home.path().string()};
    // An offer found by a background check would otherwise be installed at once.
    std::filesystem::create_directories(home.path() / "config/QZ Reraduvu");
    std::ofstream(home.path() / "config/QZ Reraduvu/config.json")
        << R"({"autoInstallUpdates": false})";

    ASSERT_TRUE(startAll({"zenity", "--entry", "--title=First"})) << log();
    const std::string before = openPanel();
    ASSERT_EQ(field(before, "WIDTH"), 356) << before << log();
    ASSERT_TRUE(closePanel());
    const std::string archive = update::linuxArchiveName();
    std::ofstream(served / "version.json")
        << R"({"linux_version": "99.0.0", "linux_zip": ")" << base << archive
        << R"(", "linux_sha256": {")" << archive << R"(": ")" << std::string(64, 'a')
        << R"("}, "release_notes": "Быстрее"})";

    ASSERT_TRUE(waitFor(
        [&] { return log().find("updater: найдено обновление v99.0.0") != std::string::npos; },
        20000))
        << log();
    const std::string requests = readFile(root / "requests.log");
    EXPECT_NE(requests.find("GET /version.json?t="), std::string::npos) << requests;
    EXPECT_NE(requests.find(std::string("QZ-Reraduvu/") + QZ_APP_VERSION_DEFAULT),
              std::string::npos)
        << requests;
    EXPECT_EQ(requests.find(archive), std::string::npos) << "nothing is downloaded: " << requests;

    const std::string after = openPanel();
    ASSERT_EQ(field(after, "WIDTH"), 356) << after;
    EXPECT_GT(field(after, "HEIGHT"), field(before, "HEIGHT") + 40)
        << "no offer card: " << before << " / " << after;
    EXPECT_TRUE(closePanel());
    x.end(program);
    x.end(server);
}

} // namespace
} // namespace qz::testing
