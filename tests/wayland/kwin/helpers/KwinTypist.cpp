// A simulated user on KWin: org_kde_kwin_fake_input pressing physical keys by evdev
// code, read with KWin's own keymap and layout like a real keyboard's.
//
// Commands on stdin, one per line: "d CODE" presses, "u CODE" releases, "s" waits for
// KWin and answers "ok". "READY" once connected. KWin offers the interface to tests
// started with KWIN_WAYLAND_NO_PERMISSION_CHECKS=1.

#include "fake-input-client-protocol.h"

#include <cstdio>
#include <cstring>
#include <wayland-client.h>

namespace {

void onGlobal(void* data, wl_registry* registry, uint32_t name, const char* interface,
              uint32_t version) {
    if (std::strcmp(interface, org_kde_kwin_fake_input_interface.name) == 0 && version >= 4) {
        *static_cast<org_kde_kwin_fake_input**>(data) = static_cast<org_kde_kwin_fake_input*>(
            wl_registry_bind(registry, name, &org_kde_kwin_fake_input_interface, 4));
    }
}

void onGlobalRemove(void*, wl_registry*, uint32_t) {}

const wl_registry_listener registryListener = {onGlobal, onGlobalRemove};

} // namespace

int main() {
    wl_display* display = wl_display_connect(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "typist: no Wayland display\n");
        return 2;
    }
    org_kde_kwin_fake_input* fake = nullptr;
    wl_registry_add_listener(wl_display_get_registry(display), &registryListener, &fake);
    wl_display_roundtrip(display);
    if (fake == nullptr) {
        std::fprintf(stderr, "typist: KWin offers no org_kde_kwin_fake_input v4\n");
        return 2;
    }
    org_kde_kwin_fake_input_authenticate(fake, "qz-test-kwin-typist", "tests");
    wl_display_roundtrip(display);
    std::printf("READY\n");
    std::fflush(stdout);
    char line[64];
    while (std::fgets(line, sizeof line, stdin) != nullptr) {
        unsigned code = 0;
        if (line[0] == 's') {
            std::printf(wl_display_roundtrip(display) >= 0 ? "ok\n" : "lost\n");
            std::fflush(stdout);
        } else if ((line[0] == 'd' || line[0] == 'u') && std::sscanf(line + 1, "%u", &code) == 1) {
            org_kde_kwin_fake_input_keyboard_key(fake, code, line[0] == 'd' ? 1 : 0);
            wl_display_flush(display);
        }
    }
    return 0;
}
