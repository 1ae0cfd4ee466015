#include "platform/x11/XkbServerKeymap.h"

#include "log/Log.h"
#include "platform/x11/ServerKeyboardQuery.h"

#include <X11/Xlib.h>
#include <xcb/xcb.h>
#include <xkbcommon/xkbcommon-x11.h>

namespace qz::platform::x11 {

XkbServerKeymap::XkbServerKeymap() : context_(newXkbContext()) {}

XkbServerKeymap::~XkbServerKeymap() {
    disconnect();
}

void XkbServerKeymap::disconnect() {
    if (connection_ != nullptr) {
        xcb_disconnect(connection_);
        connection_ = nullptr;
    }
    deviceId_ = -1;
}

XkbKeymapPtr XkbServerKeymap::fetchOverXcb(const std::string& displayName) {
    if (connection_ != nullptr &&
        (connectedTo_ != displayName || xcb_connection_has_error(connection_) != 0)) {
        disconnect();
    }
    if (connection_ == nullptr) {
        connection_ = xcb_connect(displayName.c_str(), nullptr);
        connectedTo_ = displayName;
        if (xcb_connection_has_error(connection_) != 0 ||
            xkb_x11_setup_xkb_extension(
                connection_, XKB_X11_MIN_MAJOR_XKB_VERSION, XKB_X11_MIN_MINOR_XKB_VERSION,
                XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS, nullptr, nullptr, nullptr, nullptr) == 0) {
            disconnect();
            return nullptr;
        }
        deviceId_ = xkb_x11_get_core_keyboard_device_id(connection_);
    }
    if (deviceId_ < 0) {
        return nullptr;
    }
    auto keymap = adoptKeymap(xkb_x11_keymap_new_from_device(context_.get(), connection_, deviceId_,
                                                             XKB_KEYMAP_COMPILE_NO_FLAGS));
    if (!keymap) {
        // Possibly a stale connection: start afresh next time.
        disconnect();
    }
    return keymap;
}

std::string XkbServerKeymap::fingerprint(Display* display) {
    const auto state = queryServerKeyboard(display, true);
    return state ? state->mappingSummary : std::string();
}

XkbServerKeymap::Fetched XkbServerKeymap::fetch(Display* display) {
    Fetched fetched;
    if (display == nullptr) {
        return fetched;
    }
    fetched.names = readRulesNames(display);
    fetched.keymap = fetchOverXcb(DisplayString(display));
    if (!fetched.keymap && fetched.names) {
        qzLog("x11: раскладка сервера недоступна через XCB, собираю по именам");
        fetched.keymap = compileKeymap(context_.get(), fetched.names->rules, fetched.names->model,
                                       fetched.names->layoutNames(), fetched.names->options);
    }
    return fetched;
}

} // namespace qz::platform::x11
