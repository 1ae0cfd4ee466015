#pragma once

// The applications installed on this machine, read from their .desktop entries,
// under the identifiers the X11 backend reports for their windows. No Qt.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qz::ui {

struct InstalledApplication {
    std::string
        desktopId;       // "org.gnome.TextEditor" for .../applications/org.gnome.TextEditor.desktop
    std::string name;    // Name[ru], else Name
    std::string wmClass; // StartupWMClass, may be empty
    bool hidden = false; // NoDisplay or Hidden: not offered, still named

    // What a window of it may be reported as: the desktop-file id (from _GTK_APPLICATION_ID or
    // _KDE_NET_WM_DESKTOP_FILE), and the WM_CLASS class when the entry names a different one.
    std::vector<std::string> windowIds() const;
};

// $XDG_DATA_HOME/applications, then each of $XDG_DATA_DIRS (default /usr/local/share:/usr/share).
std::vector<std::filesystem::path> applicationDirectories();

// An entry's [Desktop Entry] group; none unless it is an application with a name.
std::optional<InstalledApplication> parseDesktopEntry(std::string_view text, std::string desktopId);

// Every application entry under the directories (an id found twice: the first directory
// wins), sorted by name.
std::vector<InstalledApplication>
installedApplications(const std::vector<std::filesystem::path>& directories);

// A human name for an excluded identifier: the Name of the entry whose desktop-file id or
// WM_CLASS is id; otherwise the last non-empty dot-separated piece; otherwise id itself.
std::string appDisplayName(std::string_view id, const std::vector<InstalledApplication>& apps);

} // namespace qz::ui
