#include "platform/wayland/CompositorLayouts.h"

#include "logsettings/TestSupport.h"
#include "platform/wayland/HyprlandIpc.h"
#include "platform/wayland/NiriIpc.h"
#include "platform/wayland/SwayIpc.h"
#include "wayland/layouts/FakeSocketServer.h"

#include <cstdint>
#include <fstream>
#include <gtest/gtest.h>
#include <map>

namespace qz::platform::wayland {
namespace {

using std::chrono::milliseconds;
using testing::FakeSocketServer;

// The i3 framing, written out independently of the adapter.
std::string swayMessage(std::uint32_t type, const std::string& payload) {
    std::string message = "i3-ipc";
    const auto length = static_cast<std::uint32_t>(payload.size());
    message.append(reinterpret_cast<const char*>(&length), 4);
    message.append(reinterpret_cast<const char*>(&type), 4);
    return message + payload;
}

enum class Compositor { sway, hyprland, niri };

std::unique_ptr<CompositorLayouts> adapter(Compositor compositor, const std::string& path,
                                           milliseconds timeout = milliseconds(2000)) {
    switch (compositor) {
    case Compositor::sway:
        return std::make_unique<SwayIpc>(path, timeout);
    case Compositor::hyprland:
        return std::make_unique<HyprlandIpc>(path, timeout);
    case Compositor::niri:
        return std::make_unique<NiriIpc>(path, timeout);
    }
    return nullptr;
}

TEST(CompositorLayoutsTest, SendsTheSwitchAndReadsTheVerdict) {
    const std::string swayRequest = swayMessage(0, "input type:keyboard xkb_switch_layout 1");
    const std::string swayOk = swayMessage(0, R"([ { "success": true } ])");
    const std::string hyprRequest = "switchxkblayout all 1";
    const std::string niriRequest = R"({"Action":{"SwitchLayout":{"layout":{"Index":1}}}})"
                                    "\n";
    struct Case {
        const char* name;
        Compositor compositor;
        std::string request;
        std::vector<std::string> answer;
        bool closeAfterAnswer;
        bool switched;
    };
    const Case cases[] = {
        {"sway confirms", Compositor::sway, swayRequest, {swayOk}, false, true},
        {"sway answer in pieces, header split",
         Compositor::sway,
         swayRequest,
         {swayOk.substr(0, 9), swayOk.substr(9, 8), swayOk.substr(17)},
         false,
         true},
        {"sway refuses",
         Compositor::sway,
         swayRequest,
         {swayMessage(0, R"([{"success":false,"parse_error":false,"error":"no such input"}])")},
         false,
         false},
        {"sway: one of two commands failed",
         Compositor::sway,
         swayRequest,
         {swayMessage(0, R"([{"success":true},{"success":false}])")},
         false,
         false},
        {"sway answers another message type",
         Compositor::sway,
         swayRequest,
         {swayMessage(3, R"([{"success":true}])")},
         false,
         false},
        {"sway answer cut short",
         Compositor::sway,
         swayRequest,
         {swayOk.substr(0, 20)},
         true,
         false},
        {"sway answer not json",
         Compositor::sway,
         swayRequest,
         {swayMessage(0, "[{")},
         false,
         false},
        {"Hyprland confirms", Compositor::hyprland, hyprRequest, {"ok"}, true, true},
        {"Hyprland refuses", Compositor::hyprland, hyprRequest, {"Invalid device"}, true, false},
        {"niri confirms", Compositor::niri, niriRequest, {"{\"Ok\":\"Handled\"}\n"}, false, true},
        {"niri refuses",
         Compositor::niri,
         niriRequest,
         {"{\"Err\":\"invalid layout\"}\n"},
         false,
         false},
    };
    for (const auto& c : cases) {
        qz::testing::TempDir dir;
        FakeSocketServer server(dir / "ipc.sock", {c.request.size(), c.answer, c.closeAfterAnswer});
        EXPECT_EQ(adapter(c.compositor, server.path())->switchTo(1), c.switched) << c.name;
        EXPECT_EQ(server.received(), c.request) << c.name;
    }
}

TEST(CompositorLayoutsTest, FailsWhenThePeerIsSilentOrAbsent) {
    for (const auto compositor : {Compositor::sway, Compositor::hyprland, Compositor::niri}) {
        qz::testing::TempDir dir;
        {
            FakeSocketServer silent(dir / "ipc.sock", {1, {}, false});
            EXPECT_FALSE(adapter(compositor, silent.path(), milliseconds(30))->switchTo(0));
        }
        EXPECT_FALSE(adapter(compositor, dir / "missing.sock")->switchTo(0));
        EXPECT_FALSE(adapter(compositor, "relative.sock")->switchTo(0));
    }
}

TEST(CompositorLayoutsTest, ThePickedAdapterFollowsTheEnvironment) {
    qz::testing::TempDir dir;
    std::filesystem::create_directories(dir / "hypr/abc_123");
    testing::bindSocketFile(dir / "hypr/abc_123/.socket.sock");
    testing::bindSocketFile(dir / "sway.sock");
    testing::bindSocketFile(dir / "niri.sock");
    std::ofstream(dir / "file") << "not a socket";
    const std::string runtime = dir.path().string();
    const std::string sway = (dir / "sway.sock").string();
    const std::string niri = (dir / "niri.sock").string();
    const std::string tooLong = runtime + "/" + std::string(120, 'x');
    using Env = std::map<std::string, std::string>;
    struct Case {
        const char* name;
        Env env;
        const char* picked; // none: nullptr
    };
    const Case cases[] = {
        {"nothing known", {{"XDG_RUNTIME_DIR", runtime}}, nullptr},
        {"sway", {{"SWAYSOCK", sway}}, "sway"},
        {"sway path relative", {{"SWAYSOCK", "sway.sock"}}, nullptr},
        {"sway path too long", {{"SWAYSOCK", tooLong}}, nullptr},
        {"sway socket gone", {{"SWAYSOCK", runtime + "/gone.sock"}}, nullptr},
        {"sway path not a socket", {{"SWAYSOCK", runtime + "/file"}}, nullptr},
        {"Hyprland",
         {{"HYPRLAND_INSTANCE_SIGNATURE", "abc_123"}, {"XDG_RUNTIME_DIR", runtime}},
         "Hyprland"},
        {"Hyprland without its socket",
         {{"HYPRLAND_INSTANCE_SIGNATURE", "other"}, {"XDG_RUNTIME_DIR", runtime}},
         nullptr},
        {"Hyprland signature leaving the folder",
         {{"HYPRLAND_INSTANCE_SIGNATURE", "../hypr/abc_123"}, {"XDG_RUNTIME_DIR", runtime}},
         nullptr},
        {"niri", {{"NIRI_SOCKET", niri}}, "niri"},
        {"stale sway variable, niri running",
         {{"SWAYSOCK", runtime + "/gone.sock"}, {"NIRI_SOCKET", niri}},
         "niri"},
    };
    for (const auto& c : cases) {
        const auto lookup = [&](const char* name) -> std::optional<std::string> {
            const auto it = c.env.find(name);
            return it != c.env.end() ? std::optional(it->second) : std::nullopt;
        };
        const auto picked = compositorLayoutsFrom(lookup);
        if (c.picked == nullptr) {
            EXPECT_EQ(picked, nullptr) << c.name;
        } else {
            ASSERT_NE(picked, nullptr) << c.name;
            EXPECT_EQ(picked->name(), c.picked) << c.name;
        }
    }
}

} // namespace
} // namespace qz::platform::wayland
