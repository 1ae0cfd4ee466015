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

std::string permissionExplanation(const InputAccessProblem& problem) {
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

} // namespace qz::ui
