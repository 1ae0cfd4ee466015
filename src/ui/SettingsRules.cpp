#include "ui/SettingsRules.h"

#include "text/UnicodeText.h"

namespace qz::ui {

std::string_view settingsTabTitle(SettingsTab tab) {
    switch (tab) {
    case SettingsTab::general:
        return "Основные";
    case SettingsTab::apps:
        return "Исключения";
    case SettingsTab::dictionary:
        return "Словарь";
    case SettingsTab::about:
        return "О программе";
    }
    return {};
}

bool canAddWord(std::string_view text) {
    for (const auto& cluster : text::graphemes(text)) {
        if (!text::isWhitespace(cluster)) {
            return true;
        }
    }
    return false;
}

std::string aboutVersionLine(std::string_view version, std::string_view architecture) {
    return "Версия " + std::string(version) + " · Linux " + std::string(architecture);
}

namespace {

bool names(std::string_view desktop, std::string_view what) {
    return text::toLower(desktop).find(text::toLower(what)) != std::string::npos;
}

// What the compositor is called in the card.
std::string waylandDesktop(const InputAccessProblem& problem) {
    if (names(problem.desktop, "gnome")) {
        return "GNOME";
    }
    if (names(problem.desktop, "kde")) {
        return "KDE Plasma";
    }
    return problem.desktop;
}

std::string waylandCause(const InputAccessProblem& problem, const std::string& desktop) {
    switch (problem.waylandLimit) {
    case WaylandLimit::inputMethodRefused:
        return "QZ Reraduvu не смог стать методом ввода этого сеанса Wayland — обычно потому, "
               "что его место уже занял другой (fcitx5, IBus): он может быть только один.";
    case WaylandLimit::noWaylandDisplay:
        return "Это сеанс Wayland, но его композитор (WAYLAND_DISPLAY) не отвечает "
               "QZ Reraduvu.";
    case WaylandLimit::noInputMethod:
    case WaylandLimit::none:
        break;
    }
    if (desktop == "KDE Plasma") {
        return "KDE Plasma в сеансе Wayland даёт клавиши других окон только методу ввода, "
               "выбранному в его настройках.";
    }
    if (desktop == "GNOME") {
        return desktop + " в сеансе Wayland не даёт программам видеть клавиши других окон и "
                         "набирать в них.";
    }
    return "Композитор этого сеанса Wayland" + (desktop.empty() ? "" : " («" + desktop + "»)") +
           " не даёт программам метод ввода, через который QZ Reraduvu видит клавиши.";
}

std::string waylandRemedy(const InputAccessProblem& problem, const std::string& desktop) {
    switch (problem.waylandLimit) {
    case WaylandLimit::inputMethodRefused:
        return "Закройте другой метод ввода (или уберите его из автозапуска) и запустите "
               "QZ Reraduvu снова; причина записана в журнале.";
    case WaylandLimit::noWaylandDisplay:
        return "Запустите QZ Reraduvu из меню приложений этого сеанса.";
    case WaylandLimit::noInputMethod:
    case WaylandLimit::none:
        break;
    }
    if (desktop == "GNOME") {
        return "Чтобы исправлять везде, выберите на экране входа сеанс «GNOME на Xorg».";
    }
    if (desktop == "KDE Plasma") {
        // KWin starts the chosen entry itself; that slot is single.
        return "Чтобы исправлять везде, выберите «QZ Reraduvu» в «Параметрах системы» → "
               "«Клавиатура» → «Виртуальная клавиатура»: KWin будет запускать программу сам. "
               "Место одно: экранная клавиатура или fcitx5, выбранные там, тогда не работают.";
    }
    return "Чтобы исправлять везде, выберите на экране входа сеанс X11 или композитор на "
           "wlroots (sway, Hyprland, river, labwc).";
}

std::string waylandExplanation(const InputAccessProblem& problem) {
    const std::string desktop = waylandDesktop(problem);
    // The compositor owns the layout: a group set through XWayland's XKB lasts only until
    // its next modifier or focus change. XWayland's XTEST keyboard keeps the server's first
    // keymap, so Cyrillic goes out on remapped spare keys, which garbles some words.
    const std::string reach =
        problem.x11Windows
            ? " Слова исправляются только в окнах X11 (XWayland), и хуже, чем в сеансе X11: "
              "раскладку после исправления переключайте сами."
            : " Здесь QZ Reraduvu не исправляет ничего.";
    return waylandCause(problem, desktop) + reach + " " + waylandRemedy(problem, desktop);
}

} // namespace

std::string permissionExplanation(const InputAccessProblem& problem) {
    if (problem.waylandLimit != WaylandLimit::none) {
        return waylandExplanation(problem);
    }
    if (problem.noDisplay) {
        return "Нет связи с дисплеем X11: QZ Reraduvu работает в сеансе X11. Запустите его из "
               "сеанса X11 и нажмите «Подключиться снова».";
    }
    if (problem.waylandSession) {
        return "Это сеанс Wayland: клавиши других программ QZ Reraduvu не видит. Выберите на "
               "экране входа сеанс X11 (Xorg).";
    }
    if (!problem.missingExtensions.empty()) {
        std::string names;
        for (const auto& name : problem.missingExtensions) {
            names += (names.empty() ? "" : ", ") + name;
        }
        const bool one = problem.missingExtensions.size() == 1;
        return std::string(one ? "X-сервер не поддерживает расширение "
                               : "X-сервер не "
                                 "поддерживает "
                                 "расширения ") +
               names + ": без " + (one ? "него" : "них") +
               " QZ Reraduvu не может следить за вводом и заменять слова.";
    }
    return "Чтобы видеть ошибочную раскладку и заменять слова, QZ Reraduvu нужен доступ к "
           "клавиатуре сеанса X11.";
}

std::string permissionTitle(const InputAccessProblem& problem, bool hookRunning) {
    return hookRunning && problem.waylandLimit != WaylandLimit::none
               ? "Исправление не во всех окнах"
               : "Нет доступа к вводу";
}

} // namespace qz::ui
