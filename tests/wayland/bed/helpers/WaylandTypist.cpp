// A simulated user on a wlroots compositor: one virtual keyboard with a real
// keymap (default us,ru) pressing physical keys by evdev code. It never picks
// the layout itself: the user switches it through the compositor.
//
// A virtual keyboard's keys do not move the compositor's modifier state, so
// the typist keeps its own and sends it after every modifier key, with the
// group the compositor holds for this keyboard (read over the sway IPC socket,
// since a layout switch there changes it under our feet).
//
// Commands on stdin, one per line: "d CODE" presses, "u CODE" releases,
// "s" waits for the compositor and answers "ok". "READY" once the keymap is in.
// Usage: qz-test-wl-typist [LAYOUTS]

#include "virtual-keyboard-unstable-v1-client-protocol.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <linux/input-event-codes.h>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

namespace {

struct Globals {
    wl_seat* seat = nullptr;
    zwp_virtual_keyboard_manager_v1* manager = nullptr;
};

void onGlobal(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t) {
    auto* g = static_cast<Globals*>(data);
    if (std::strcmp(interface, wl_seat_interface.name) == 0 && g->seat == nullptr) {
        g->seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
    } else if (std::strcmp(interface, zwp_virtual_keyboard_manager_v1_interface.name) == 0) {
        g->manager = static_cast<zwp_virtual_keyboard_manager_v1*>(
            wl_registry_bind(registry, name, &zwp_virtual_keyboard_manager_v1_interface, 1));
    }
}

void onGlobalRemove(void*, wl_registry*, uint32_t) {}

const wl_registry_listener registryListener = {onGlobal, onGlobalRemove};

// The keyboards sway lists, newest first; nullopt without a usable IPC socket.
std::optional<nlohmann::json> swayKeyboards() {
    const char* path = std::getenv("SWAYSOCK");
    if (path == nullptr) {
        return std::nullopt;
    }
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path, sizeof address.sun_path - 1);
    if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        if (fd >= 0) {
            ::close(fd);
        }
        return std::nullopt;
    }
    // i3-ipc header: magic, payload length, message type (100 = GET_INPUTS).
    char header[14] = {'i', '3', '-', 'i', 'p', 'c'};
    const uint32_t fields[2] = {0, 100};
    std::memcpy(header + 6, fields, sizeof fields);
    std::string reply;
    bool ok = ::write(fd, header, sizeof header) == sizeof header;
    char buffer[4096];
    std::size_t want = sizeof header;
    while (ok && reply.size() < want) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        ok = n > 0;
        if (ok) {
            reply.append(buffer, static_cast<std::size_t>(n));
        }
        if (reply.size() >= sizeof header && want == sizeof header) {
            uint32_t length = 0;
            std::memcpy(&length, reply.data() + 6, sizeof length);
            want += length;
        }
    }
    ::close(fd);
    if (!ok) {
        return std::nullopt;
    }
    const auto all = nlohmann::json::parse(reply.substr(sizeof header), nullptr, false);
    if (!all.is_array()) {
        return std::nullopt;
    }
    nlohmann::json keyboards = nlohmann::json::array();
    for (const auto& input : all) {
        if (input.value("type", "") == "keyboard") {
            keyboards.push_back(input);
        }
    }
    return keyboards;
}

uint32_t nowMs() {
    timespec ts{};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint32_t>(ts.tv_sec * 1000 + ts.tv_nsec / 1000000);
}

bool isModifier(unsigned code) {
    switch (code) {
    case KEY_LEFTSHIFT:
    case KEY_RIGHTSHIFT:
    case KEY_LEFTCTRL:
    case KEY_RIGHTCTRL:
    case KEY_LEFTALT:
    case KEY_RIGHTALT:
    case KEY_LEFTMETA:
    case KEY_RIGHTMETA:
    case KEY_CAPSLOCK:
        return true;
    default:
        return false;
    }
}

class Typist {
  public:
    bool open(const char* layouts);
    void key(unsigned code, bool down);
    bool sync() { return wl_display_roundtrip(display_) >= 0; }

  private:
    uint32_t currentGroup();

    wl_display* display_ = nullptr;
    zwp_virtual_keyboard_v1* keyboard_ = nullptr;
    xkb_state* state_ = nullptr;
    // Our keyboard's place in sway's list, counted from the end (newer ones go first).
    std::size_t placeFromEnd_ = 0;
};

bool Typist::open(const char* layouts) {
    display_ = wl_display_connect(nullptr);
    if (display_ == nullptr) {
        std::fprintf(stderr, "typist: no Wayland display\n");
        return false;
    }
    static Globals globals;
    wl_registry_add_listener(wl_display_get_registry(display_), &registryListener, &globals);
    wl_display_roundtrip(display_);
    if (globals.seat == nullptr || globals.manager == nullptr) {
        std::fprintf(stderr, "typist: the compositor offers no virtual keyboard\n");
        return false;
    }
    xkb_context* context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    const xkb_rule_names names = {"evdev", "pc105", layouts, "", ""};
    xkb_keymap* keymap = xkb_keymap_new_from_names(context, &names, XKB_KEYMAP_COMPILE_NO_FLAGS);
    if (keymap == nullptr) {
        std::fprintf(stderr, "typist: no keymap for %s\n", layouts);
        return false;
    }
    state_ = xkb_state_new(keymap);
    char* text = xkb_keymap_get_as_string(keymap, XKB_KEYMAP_FORMAT_TEXT_V1);
    const std::size_t size = std::strlen(text) + 1;
    const int fd = ::memfd_create("qz-typist-keymap", MFD_CLOEXEC);
    if (fd < 0 || ::write(fd, text, size) != static_cast<ssize_t>(size)) {
        return false;
    }
    std::free(text);
    placeFromEnd_ = swayKeyboards().value_or(nlohmann::json::array()).size();
    keyboard_ =
        zwp_virtual_keyboard_manager_v1_create_virtual_keyboard(globals.manager, globals.seat);
    zwp_virtual_keyboard_v1_keymap(keyboard_, WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1, fd,
                                   static_cast<uint32_t>(size));
    ::close(fd);
    return sync();
}

uint32_t Typist::currentGroup() {
    const auto keyboards = swayKeyboards();
    if (!keyboards || keyboards->size() <= placeFromEnd_) {
        return xkb_state_serialize_layout(state_, XKB_STATE_LAYOUT_EFFECTIVE);
    }
    const auto& ours = (*keyboards)[keyboards->size() - 1 - placeFromEnd_];
    return ours.value("xkb_active_layout_index", 0u);
}

void Typist::key(unsigned code, bool down) {
    zwp_virtual_keyboard_v1_key(keyboard_, nowMs(), code,
                                down ? WL_KEYBOARD_KEY_STATE_PRESSED
                                     : WL_KEYBOARD_KEY_STATE_RELEASED);
    if (isModifier(code)) {
        xkb_state_update_key(state_, code + 8, down ? XKB_KEY_DOWN : XKB_KEY_UP);
        zwp_virtual_keyboard_v1_modifiers(
            keyboard_, xkb_state_serialize_mods(state_, XKB_STATE_MODS_DEPRESSED),
            xkb_state_serialize_mods(state_, XKB_STATE_MODS_LATCHED),
            xkb_state_serialize_mods(state_, XKB_STATE_MODS_LOCKED), currentGroup());
    }
    wl_display_flush(display_);
}

} // namespace

int main(int argc, char** argv) {
    Typist typist;
    if (!typist.open(argc > 1 ? argv[1] : "us,ru")) {
        return 2;
    }
    std::printf("READY\n");
    std::fflush(stdout);
    char line[64];
    while (std::fgets(line, sizeof line, stdin) != nullptr) {
        unsigned code = 0;
        if (line[0] == 's') {
            std::printf(typist.sync() ? "ok\n" : "lost\n");
            std::fflush(stdout);
        } else if ((line[0] == 'd' || line[0] == 'u') && std::sscanf(line + 1, "%u", &code) == 1) {
            typist.key(code, line[0] == 'd');
        }
    }
    return 0;
}
