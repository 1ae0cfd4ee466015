#include "ui/InstalledApplications.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>

namespace qz::ui {
namespace {

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r')) {
        s.remove_prefix(1);
    }
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) {
        s.remove_suffix(1);
    }
    return s;
}

std::string readAll(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

} // namespace

std::vector<std::string> InstalledApplication::windowIds() const {
    std::vector<std::string> ids{desktopId};
    if (!wmClass.empty() && wmClass != desktopId) {
        ids.push_back(wmClass);
    }
    return ids;
}

std::vector<std::filesystem::path> applicationDirectories() {
    std::vector<std::filesystem::path> dirs;
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    const char* home = std::getenv("HOME");
    if (dataHome != nullptr && *dataHome == '/') {
        dirs.emplace_back(std::filesystem::path(dataHome) / "applications");
    } else if (home != nullptr && *home != '\0') {
        dirs.emplace_back(std::filesystem::path(home) / ".local/share/applications");
    }
    const char* dataDirs = std::getenv("XDG_DATA_DIRS");
    std::string_view list =
        dataDirs != nullptr && *dataDirs != '\0' ? dataDirs : "/usr/local/share:/usr/share";
    while (!list.empty()) {
        const auto colon = list.find(':');
        const auto piece = list.substr(0, colon);
        if (!piece.empty() && piece.front() == '/') {
            dirs.emplace_back(std::filesystem::path(std::string(piece)) / "applications");
        }
        if (colon == std::string_view::npos) {
            break;
        }
        list.remove_prefix(colon + 1);
    }
    return dirs;
}

std::optional<InstalledApplication> parseDesktopEntry(std::string_view text,
                                                      std::string desktopId) {
    InstalledApplication app;
    app.desktopId = std::move(desktopId);
    std::string name;
    std::string nameRu;
    std::string type;
    bool inEntry = false;
    std::istringstream in{std::string(text)};
    std::string line;
    while (std::getline(in, line)) {
        const auto l = trim(line);
        if (l.empty() || l.front() == '#') {
            continue;
        }
        if (l.front() == '[') {
            inEntry = l == "[Desktop Entry]";
            continue;
        }
        const auto eq = l.find('=');
        if (!inEntry || eq == std::string_view::npos) {
            continue;
        }
        const auto key = trim(l.substr(0, eq));
        const std::string value(trim(l.substr(eq + 1)));
        if (key == "Name") {
            name = value;
        } else if (key == "Name[ru]") {
            nameRu = value;
        } else if (key == "Type") {
            type = value;
        } else if (key == "StartupWMClass") {
            app.wmClass = value;
        } else if ((key == "NoDisplay" || key == "Hidden") && value == "true") {
            app.hidden = true;
        }
    }
    app.name = !nameRu.empty() ? nameRu : name;
    if (type != "Application" || app.name.empty()) {
        return std::nullopt;
    }
    return app;
}

std::vector<InstalledApplication>
installedApplications(const std::vector<std::filesystem::path>& directories) {
    std::vector<InstalledApplication> apps;
    std::set<std::string> seen;
    for (const auto& dir : directories) {
        std::error_code error;
        std::filesystem::recursive_directory_iterator it(dir, error);
        for (; !error && it != std::filesystem::recursive_directory_iterator();
             it.increment(error)) {
            const auto& path = it->path();
            if (path.extension() != ".desktop" || !it->is_regular_file(error)) {
                continue;
            }
            // Sub-directories are part of the id: kde4/okular.desktop is kde4-okular.
            std::string id = path.lexically_relative(dir).replace_extension().string();
            std::replace(id.begin(), id.end(), '/', '-');
            if (!seen.insert(id).second) {
                continue;
            }
            if (auto app = parseDesktopEntry(readAll(path), id)) {
                apps.push_back(std::move(*app));
            }
        }
    }
    std::stable_sort(apps.begin(), apps.end(),
                     [](const auto& a, const auto& b) { return a.name < b.name; });
    return apps;
}

std::string appDisplayName(std::string_view id, const std::vector<InstalledApplication>& apps) {
    for (const auto& app : apps) {
        if (app.desktopId == id || (!app.wmClass.empty() && app.wmClass == id)) {
            return app.name;
        }
    }
    std::string_view rest = id;
    std::string_view last;
    while (!rest.empty()) {
        const auto dot = rest.find('.');
        const auto piece = rest.substr(0, dot);
        if (!piece.empty()) {
            last = piece;
        }
        if (dot == std::string_view::npos) {
            break;
        }
        rest.remove_prefix(dot + 1);
    }
    return std::string(last.empty() ? id : last);
}

} // namespace qz::ui
