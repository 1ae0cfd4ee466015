// Which backend runs for each session and compositor offer, and what is said about it.

#include "app/BackendChoice.h"

#include <cstdlib>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

namespace qz::app {
namespace {

using platform::wayland::WaylandOffer;
using ui::WaylandLimit;

WaylandOffer offering(std::vector<std::string> globals) {
    WaylandOffer offer;
    offer.connected = true;
    for (const auto& g : globals) {
        offer.inputMethod = offer.inputMethod || g == "zwp_input_method_manager_v2";
        offer.virtualKeyboard = offer.virtualKeyboard || g == "zwp_virtual_keyboard_manager_v1";
    }
    offer.globals = std::move(globals);
    return offer;
}

SessionFacts at(const char* wayland, const char* x11, const char* type, const char* desktop) {
    return {wayland, x11, type, desktop, ""};
}

TEST(BackendChoiceTest, DecisionTable) {
    const WaylandOffer none;
    const WaylandOffer wlroots =
        offering({"wl_seat", "zwp_input_method_manager_v2", "zwp_virtual_keyboard_manager_v1"});
    const WaylandOffer imOnly = offering({"wl_seat", "zwp_input_method_manager_v2"});
    const WaylandOffer mutter = offering({"wl_seat", "gtk_shell1"});
    const WaylandOffer kwin = offering({"wl_seat", "org_kde_plasma_shell"});
    struct Case {
        const char* what;
        SessionFacts session;
        WaylandOffer offer;
        Backend backend;
        WaylandLimit limit;
        std::string desktop;
        bool x11Windows;
        const char* says; // part of the log line; empty: nothing is said
    };
    const Case cases[] = {
        {"X11 session", at("", ":0", "x11", "XFCE"), none, Backend::x11, WaylandLimit::none, "",
         false, ""},
        {"no display at all", at("", "", "tty", ""), none, Backend::none, WaylandLimit::none, "",
         false, "нет дисплея"},
        {"sway", at("wayland-1", ":0", "wayland", "sway"), wlroots, Backend::wayland,
         WaylandLimit::none, "", false, ""},
        {"sway without XWayland", at("wayland-1", "", "wayland", "sway"), wlroots, Backend::wayland,
         WaylandLimit::none, "", false, ""},
        {"GNOME", at("wayland-0", ":0", "wayland", "GNOME"), mutter, Backend::x11,
         WaylandLimit::noInputMethod, "GNOME", true, "только окна X11"},
        {"GNOME named by its globals", at("wayland-0", ":0", "wayland", ""), mutter, Backend::x11,
         WaylandLimit::noInputMethod, "GNOME", true, "(GNOME)"},
        {"KDE without XWayland", at("wayland-0", "", "wayland", "KDE"), kwin, Backend::none,
         WaylandLimit::noInputMethod, "KDE", false, "исправлять нечего"},
        {"input method without a virtual keyboard", at("wayland-1", ":1", "wayland", "niri"),
         imOnly, Backend::x11, WaylandLimit::noInputMethod, "niri", true, "(niri)"},
        {"compositor gone, X11 session", at("wayland-9", ":0", "x11", ""), none, Backend::x11,
         WaylandLimit::none, "", false, "недоступен — работаю в сеансе X11"},
        {"compositor gone, Wayland session", at("wayland-9", ":0", "wayland", "sway"), none,
         Backend::x11, WaylandLimit::noWaylandDisplay, "sway", true, "wayland-9 недоступен"},
        {"X server nested in a Wayland session", at("", ":5", "wayland", "GNOME"), none,
         Backend::x11, WaylandLimit::none, "", false, ""},
    };
    for (const auto& c : cases) {
        const BackendChoice choice = chooseBackend(c.session, c.offer);
        EXPECT_EQ(choice.backend, c.backend) << c.what;
        EXPECT_EQ(choice.problem.waylandLimit, c.limit) << c.what;
        EXPECT_EQ(choice.problem.desktop, c.desktop) << c.what;
        EXPECT_EQ(choice.problem.x11Windows, c.x11Windows) << c.what;
        if (*c.says == '\0') {
            EXPECT_EQ(choice.message, "") << c.what;
        } else {
            EXPECT_NE(choice.message.find(c.says), std::string::npos)
                << c.what << ": " << choice.message;
        }
    }
}

TEST(BackendChoiceTest, StartedByKwinItIsKwinsInputMethodWhateverTheDisplayOffers) {
    SessionFacts session = at("wayland-0", ":1", "wayland", "KDE");
    session.waylandSocket = "7";
    const auto choice = chooseBackend(session, offering({"wl_seat", "org_kde_plasma_shell"}));
    EXPECT_EQ(choice.backend, Backend::kwin);
    EXPECT_EQ(choice.message, "");
    EXPECT_EQ(choice.problem.waylandLimit, WaylandLimit::none);
    // KWin took the slot back (another virtual keyboard was chosen).
    EXPECT_EQ(accessProblem(choice, false, "wayland").waylandLimit,
              WaylandLimit::inputMethodRefused);
}

TEST(BackendChoiceTest, KwinsConnectionIsTakenOutOfTheEnvironment) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const struct {
        std::string value;
        int expected;
    } cases[] = {{std::to_string(fds[0]), fds[0]}, {"", -1}, {"x3", -1}, {"-1", -1}, {"999", -1}};
    for (const auto& c : cases) {
        ::setenv("WAYLAND_SOCKET", c.value.c_str(), 1);
        EXPECT_EQ(takeWaylandSocket(), c.expected) << c.value;
        // Qt's own connection must not adopt it, nor a program we start inherit it.
        EXPECT_EQ(std::getenv("WAYLAND_SOCKET"), nullptr) << c.value;
    }
    EXPECT_EQ(::fcntl(fds[0], F_GETFD) & FD_CLOEXEC, FD_CLOEXEC);
    ::close(fds[0]);
    ::close(fds[1]);
}

TEST(BackendChoiceTest, InputMethodThatDoesNotOpenFallsBackToX11WhereThereIsOne) {
    const auto withX = afterWaylandFailure(at("wayland-1", ":0", "wayland", "sway"),
                                           "другой метод ввода уже занял сеанс");
    EXPECT_EQ(withX.backend, Backend::x11);
    EXPECT_EQ(withX.problem.waylandLimit, WaylandLimit::inputMethodRefused);
    EXPECT_TRUE(withX.problem.x11Windows);
    EXPECT_NE(withX.message.find("другой метод ввода"), std::string::npos) << withX.message;

    const auto withoutX = afterWaylandFailure(at("wayland-1", "", "wayland", "sway"), "нет");
    EXPECT_EQ(withoutX.backend, Backend::none);
    EXPECT_FALSE(withoutX.problem.x11Windows);
}

TEST(BackendChoiceTest, TheCardSpeaksOfTheBackendThatRuns) {
    const auto gnome = chooseBackend(at("wayland-0", ":0", "wayland", "GNOME"), offering({}));
    const auto sway =
        chooseBackend(at("wayland-1", ":0", "wayland", "sway"),
                      offering({"zwp_input_method_manager_v2", "zwp_virtual_keyboard_manager_v1"}));
    const auto x11 = chooseBackend(at("", ":0", "x11", ""), WaylandOffer{});
    struct Case {
        const char* what;
        BackendChoice choice;
        bool running;
        WaylandLimit limit;
        bool x11Windows, waylandSession;
    } cases[] = {
        {"GNOME, X11 windows", gnome, true, WaylandLimit::noInputMethod, true, true},
        {"sway, input method", sway, true, WaylandLimit::none, false, true},
        {"sway, grab lost", sway, false, WaylandLimit::inputMethodRefused, false, true},
        {"X11 session", x11, false, WaylandLimit::none, false, false},
    };
    for (const auto& c : cases) {
        const auto problem = accessProblem(c.choice, c.running,
                                           c.choice.backend == Backend::x11 ? "x11" : "wayland");
        EXPECT_EQ(problem.waylandLimit, c.limit) << c.what;
        EXPECT_EQ(problem.x11Windows, c.x11Windows) << c.what;
        EXPECT_EQ(problem.waylandSession, c.waylandSession) << c.what;
    }
}

TEST(BackendChoiceTest, WindowsGoToX11WheneverThereIsADisplay) {
    EXPECT_STREQ(uiPlatform(at("wayland-1", ":0", "wayland", "sway")), "xcb");
    EXPECT_STREQ(uiPlatform(at("", ":0", "x11", "")), "xcb");
    EXPECT_STREQ(uiPlatform(at("wayland-1", "", "wayland", "sway")), "wayland");
}

} // namespace
} // namespace qz::app
