// The whole program with a tray host on a private X display: the icon sits in
// the tray, a click on it opens the panel under it, a quick switch in the panel
// changes the settings file, and Esc hides the panel.

#include "logsettings/TestSupport.h"
#include "x11/XvfbSession.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <thread>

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

    XvfbSession x{XvfbOptions{"us,ru", true, true}};
    TempDir home;
};

TEST_F(TrayTest, ClickOpensThePanelUnderTheIconAndItsSwitchSavesTheSetting) {
    ASSERT_TRUE(x.ok()) << x.error();
    const std::string h = home.path().string();
    ASSERT_GT(x.spawn({"trayer", "--edge", "top", "--align", "right", "--widthtype", "request",
                       "--height", "24"}),
              0);
    ASSERT_GT(x.spawn({"zenity", "--entry", "--title=First"}), 0);
    const pid_t program =
        x.spawn({QZ_PROGRAM}, {"XDG_CONFIG_HOME=" + h + "/config", "XDG_DATA_HOME=" + h + "/data",
                               "XDG_STATE_HOME=" + h + "/state",
                               std::string("QZ_RERADUVU_DATA_DIR=") + QZ_DATA_DIR});
    ASSERT_GT(program, 0);
    const auto log = [&] { return readFile(home.path() / "state/QZ Reraduvu/QZ-Reraduvu.log"); };
    ASSERT_TRUE(
        waitFor([&] { return log().find("engine: EventTap запущен") != std::string::npos; }, 30000))
        << log();
    EXPECT_EQ(log().find("трея"), std::string::npos) << "the tray was there";

    // The icon is embedded in the tray's panel, at the top right.
    std::string icon;
    ASSERT_TRUE(waitFor(
        [&] {
            icon = geometryOf({"--class", "trayer"});
            return field(icon, "WIDTH") >= 22;
        },
        5000))
        << icon;
    const int iconX = field(icon, "X") + field(icon, "WIDTH") / 2;
    const int iconY = field(icon, "Y") + field(icon, "HEIGHT") / 2;
    ASSERT_EQ(
        x.run({"xdotool", "mousemove", std::to_string(iconX), std::to_string(iconY), "click", "1"}),
        0);

    std::string panel;
    ASSERT_TRUE(waitFor(
        [&] {
            panel = geometryOf({"--name", "^QZ Reraduvu$"});
            return field(panel, "WIDTH") == 356;
        },
        5000))
        << "no panel after the click: " << panel;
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

    ASSERT_EQ(x.run({"xdotool", "key", "Escape"}), 0);
    EXPECT_TRUE(waitFor(
        [&] {
            return field(geometryOf({"--name", "^QZ Reraduvu$"}), "WIDTH") != 356;
        },
        3000));
    x.end(program);
}

} // namespace
} // namespace qz::testing
