#include "app/BackendChoice.h"

#include <algorithm>
#include <cstdlib>
#include <fcntl.h>

namespace qz::app {
namespace {

std::string variable(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? std::string(value) : std::string();
}

bool has(const std::vector<std::string>& globals, std::string_view prefix) {
    return std::any_of(globals.begin(), globals.end(),
                       [prefix](const std::string& g) { return g.starts_with(prefix); });
}

// The desktop's name: XDG_CURRENT_DESKTOP, else what the compositor's own globals tell.
std::string desktopName(const SessionFacts& session, const platform::wayland::WaylandOffer& offer) {
    if (!session.currentDesktop.empty()) {
        return session.currentDesktop;
    }
    if (has(offer.globals, "org_kde_")) {
        return "KDE";
    }
    if (has(offer.globals, "gtk_shell")) {
        return "GNOME";
    }
    return {};
}

BackendChoice limited(const SessionFacts& session, ui::WaylandLimit limit, std::string desktop,
                      std::string why) {
    BackendChoice choice;
    choice.problem.waylandSession = true;
    choice.problem.waylandLimit = limit;
    choice.problem.desktop = std::move(desktop);
    if (!session.x11Display.empty()) {
        choice.backend = Backend::x11;
        choice.problem.x11Windows = true;
        choice.message =
            why + " — исправляю только окна X11 (XWayland) через DISPLAY=" + session.x11Display;
    } else {
        choice.message = why + ", а окон X11 нет (DISPLAY не задана) — исправлять нечего";
    }
    return choice;
}

} // namespace

SessionFacts SessionFacts::fromEnvironment() {
    return {variable("WAYLAND_DISPLAY"), variable("DISPLAY"), variable("XDG_SESSION_TYPE"),
            variable("XDG_CURRENT_DESKTOP"), variable("WAYLAND_SOCKET")};
}

int takeWaylandSocket() {
    const std::string value = variable("WAYLAND_SOCKET");
    ::unsetenv("WAYLAND_SOCKET");
    char* end = nullptr;
    const long fd = std::strtol(value.c_str(), &end, 10);
    if (value.empty() || *end != '\0' || fd < 0 || fcntl(static_cast<int>(fd), F_GETFD) < 0) {
        return -1;
    }
    // Not for the programs we start.
    fcntl(static_cast<int>(fd), F_SETFD, FD_CLOEXEC);
    return static_cast<int>(fd);
}

BackendChoice chooseBackend(const SessionFacts& session,
                            const platform::wayland::WaylandOffer& offer) {
    if (!session.waylandSocket.empty()) {
        BackendChoice choice;
        choice.backend = Backend::kwin;
        return choice;
    }
    if (session.waylandDisplay.empty()) {
        // Whatever XDG_SESSION_TYPE says (a nested X server inside a Wayland session keeps
        // it): DISPLAY is the display we are given.
        BackendChoice choice;
        if (!session.x11Display.empty()) {
            choice.backend = Backend::x11;
        } else {
            choice.problem.noDisplay = true;
            choice.message = "нет дисплея: ни WAYLAND_DISPLAY, ни DISPLAY не заданы";
        }
        return choice;
    }
    if (!offer.connected) {
        if (session.sessionType != "wayland" && !session.x11Display.empty()) {
            // A variable left over in an X11 session.
            return {Backend::x11,
                    {},
                    "дисплей Wayland " + session.waylandDisplay +
                        " недоступен — работаю в сеансе X11"};
        }
        return limited(session, ui::WaylandLimit::noWaylandDisplay, session.currentDesktop,
                       "дисплей Wayland " + session.waylandDisplay + " недоступен");
    }
    if (offer.suitsInputMethodBackend()) {
        BackendChoice choice;
        choice.backend = Backend::wayland;
        return choice;
    }
    const std::string desktop = desktopName(session, offer);
    return limited(session, ui::WaylandLimit::noInputMethod, desktop,
                   "композитор Wayland" + (desktop.empty() ? "" : " (" + desktop + ")") +
                       " не даёт программам метод ввода (zwp_input_method_v2)");
}

BackendChoice afterWaylandFailure(const SessionFacts& session, const std::string& reason) {
    return limited(session, ui::WaylandLimit::inputMethodRefused, session.currentDesktop,
                   "метод ввода Wayland не открыт: " + reason);
}

ui::InputAccessProblem accessProblem(const BackendChoice& choice, bool hookRunning,
                                     const std::string& sessionType) {
    ui::InputAccessProblem problem = choice.problem;
    problem.waylandSession = problem.waylandSession || sessionType == "wayland";
    if (!hookRunning && (choice.backend == Backend::wayland || choice.backend == Backend::kwin)) {
        // The compositor took the keyboard grab back (another input method came).
        problem.waylandLimit = ui::WaylandLimit::inputMethodRefused;
        problem.x11Windows = false;
    }
    return problem;
}

const char* uiPlatform(const SessionFacts& session) {
    return session.x11Display.empty() && !session.waylandDisplay.empty() ? "wayland" : "xcb";
}

} // namespace qz::app
