#include "platform/x11/X11Desktop.h"

#include "platform/x11/AccessibilitySwitch.h"
#include "platform/x11/AtSpiAccessibility.h"
#include "platform/x11/ForeignGrabDetector.h"
#include "platform/x11/SoundPlayer.h"
#include "platform/x11/SyntheticLedger.h"
#include "platform/x11/X11InputHook.h"
#include "platform/x11/X11InputSources.h"
#include "platform/x11/X11Selection.h"
#include "platform/x11/X11Session.h"
#include "platform/x11/X11SyntheticKeyboard.h"
#include "platform/x11/X11Workspace.h"
#include "platform/x11/XkbKeyTranslator.h"

#include <X11/Xlib.h>
#include <cstdlib>

namespace qz::platform::x11 {
namespace {

// Long enough for a busy main thread, short enough that a stuck one costs no more than a
// slow replacement.
constexpr double catchUpWait = 0.2;

class Desktop final : public X11Desktop {
  public:
    Desktop(MainQueue& mainQueue, Clock& clock, const std::filesystem::path& resourcesDir)
        : ledger_(clock), session_(mainQueue), hook_(session_, ledger_),
          keyboard_(
              ledger_, clock, {}, [this] { return accessibility_.isSecureInputEnabled(); },
              [this] { session_.waitUntilHandled(catchUpWait); }),
          sources_(session_, &translator_, &ledger_),
          accessibility_(std::make_unique<ForeignGrabDetector>()), workspace_(mainQueue),
          sound_(resourcesDir) {
        // Before the applications are asked: Qt and Chromium show a password field's role
        // only while the desktop's accessibility is on.
        accessibilitySwitch_.enable();
        accessibility_.start();
    }
    ~Desktop() override {
        accessibility_.stop();
        accessibilitySwitch_.restore();
    }

    bool connected() { return session_.connect(); }

    InputHook& inputHook() override { return hook_; }
    SyntheticKeyboard& keyboard() override { return keyboard_; }
    InputSources& inputSources() override { return sources_; }
    KeyTranslator& keyTranslator() override { return translator_; }
    Accessibility& accessibility() override { return accessibility_; }
    SelectionSource& selection() override { return selection_; }
    Workspace& workspace() override { return workspace_; }
    Sound& sound() override { return sound_; }

  private:
    AccessibilitySwitch accessibilitySwitch_;
    SyntheticLedger ledger_;
    XkbKeyTranslator translator_;
    X11Session session_;
    X11InputHook hook_;
    X11SyntheticKeyboard keyboard_;
    X11InputSources sources_;
    AtSpiAccessibility accessibility_;
    X11Selection selection_;
    X11Workspace workspace_;
    SoundPlayer sound_;
};

} // namespace

std::vector<std::string> missingInputExtensions() {
    std::vector<std::string> missing;
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        return missing;
    }
    // Raw key events and device grabs (XInput 2.2), our typing (XTEST), layouts (XKB).
    for (const char* name : {"XInputExtension", "XTEST", "XKEYBOARD"}) {
        int opcode = 0;
        int event = 0;
        int error = 0;
        if (!XQueryExtension(display, name, &opcode, &event, &error)) {
            missing.emplace_back(name);
        }
    }
    XCloseDisplay(display);
    return missing;
}

std::unique_ptr<X11Desktop> openX11Desktop(MainQueue& mainQueue, Clock& clock,
                                           const std::filesystem::path& resourcesDir,
                                           std::string& error) {
    // Xlib is used from several threads, each with its own connection.
    XInitThreads();
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || *display == '\0') {
        error = std::getenv("WAYLAND_DISPLAY") != nullptr
                    ? "сеанс Wayland без X11: переменная DISPLAY не задана"
                    : "переменная DISPLAY не задана";
        return nullptr;
    }
    if (Display* probe = XOpenDisplay(nullptr)) {
        XCloseDisplay(probe);
    } else {
        error = std::string("не удалось открыть дисплей X11 ") + display;
        return nullptr;
    }
    auto desktop = std::make_unique<Desktop>(mainQueue, clock, resourcesDir);
    if (!desktop->connected()) {
        error = std::string("не удалось подключиться к дисплею X11 ") + display;
        return nullptr;
    }
    return desktop;
}

} // namespace qz::platform::x11
