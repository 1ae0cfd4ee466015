// The desktop on a wlroots compositor, built around the input method. The services
// other than the keyboard's are small stand-ins until their own implementations land.

#include "platform/wayland/WaylandDesktop.h"

#include "log/Log.h"
#include "platform/wayland/KeyboardFacts.h"
#include "platform/wayland/TextFieldFacts.h"
#include "platform/wayland/WaylandInputHook.h"
#include "platform/wayland/WaylandInputMethod.h"
#include "platform/wayland/WaylandKeyboard.h"
#include "platform/x11/XkbKeyTranslator.h"

#include <cstdlib>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace qz::platform::wayland {
namespace {

// Stand-in: sway's IPC command to lock a layout on every keyboard.
bool swaySwitchLayout(unsigned index) {
    const char* path = std::getenv("SWAYSOCK");
    if (path == nullptr || std::strlen(path) >= sizeof(sockaddr_un::sun_path)) {
        return false;
    }
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return false;
    }
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, path);
    const std::string command = "input type:keyboard xkb_switch_layout " + std::to_string(index);
    std::string message = "i3-ipc";
    const std::uint32_t header[2] = {static_cast<std::uint32_t>(command.size()), 0};
    message.append(reinterpret_cast<const char*>(header), sizeof header);
    message += command;
    bool ok = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
              write(fd, message.data(), message.size()) == static_cast<ssize_t>(message.size());
    char reply[256];
    ok = ok && read(fd, reply, sizeof reply) > 0;
    close(fd);
    return ok;
}

// Stand-in: the layouts of the grab's keymap, named by guess.
class FactsInputSources final : public InputSources {
  public:
    explicit FactsInputSources(KeyboardFacts& facts) : facts_(facts) {
        subscription_ = facts_.observeChanges([this] {
            selected_.reset();
            observers_.notify();
        });
    }
    std::vector<InputSource> enabledKeyboardSources() override {
        std::vector<InputSource> sources;
        const auto keymap = facts_.keymap();
        for (xkb_layout_index_t i = 0; keymap && i < xkb_keymap_num_layouts(keymap.get()); ++i) {
            const char* name = xkb_keymap_layout_get_name(keymap.get(), i);
            const std::string n = name != nullptr ? name : "";
            InputSource s;
            const bool russian = n.find("Russian") != std::string::npos;
            s.id = russian ? "xkb:ru" : (i == 0 ? "xkb:us" : "xkb:" + std::to_string(i));
            s.localizedName = n;
            s.languages = {russian ? "ru" : "en"};
            s.asciiCapable = !russian;
            sources.push_back(s);
        }
        return sources;
    }
    std::optional<InputSource> current() override {
        const auto sources = enabledKeyboardSources();
        const auto group = selected_ ? selected_ : facts_.group();
        if (!group || *group >= sources.size()) {
            return std::nullopt;
        }
        return sources[*group];
    }
    int select(const std::string& id) override {
        const auto sources = enabledKeyboardSources();
        for (unsigned i = 0; i < sources.size(); ++i) {
            if (sources[i].id == id) {
                if (!swaySwitchLayout(i)) {
                    return 1;
                }
                selected_ = i;
                return 0;
            }
        }
        return 2;
    }
    Subscription observeChanges(std::function<void()> observer) override {
        return observers_.subscribe(std::move(observer));
    }

  private:
    KeyboardFacts& facts_;
    std::optional<std::uint32_t> selected_;
    Observers<> observers_;
    Subscription subscription_;
};

// Stand-in: a password field only when the application says so.
class TextFieldAccessibility final : public Accessibility {
  public:
    explicit TextFieldAccessibility(TextFieldFacts& field) : field_(field) {}
    std::optional<FocusedElement> focusedElement() override {
        const TextField field = field_.get();
        constexpr std::uint32_t password = 8, pin = 9, hidden = 0x40, sensitive = 0x80;
        const bool secure = field.active && (field.purpose == password || field.purpose == pin ||
                                             (field.hints & (hidden | sensitive)) != 0);
        return FocusedElement{secure ? secureTextFieldRole : "text", std::nullopt};
    }
    bool isTrusted() override { return true; }
    bool isSecureInputEnabled() override { return false; }
    std::optional<SelectionRead> selectedText() override { return std::nullopt; }

  private:
    TextFieldFacts& field_;
};

class NoSelection final : public SelectionSource {
  public:
    std::optional<std::string> focusedSelection() override { return std::nullopt; }
};

class UnknownWorkspace final : public Workspace {
  public:
    std::optional<Application> frontmostApplication() override { return std::nullopt; }
    Subscription observeActivation(std::function<void()> observer) override {
        return observers_.subscribe(std::move(observer));
    }

  private:
    Observers<> observers_;
};

class Silence final : public Sound {
  public:
    void play(const std::string&) override {}
};

class Desktop final : public platform::Desktop {
  public:
    Desktop(MainQueue& mainQueue, Clock& clock)
        : keyboardFacts_(mainQueue), inputMethod_(mainQueue, clock, keyboardFacts_, textField_),
          hook_(inputMethod_, mainQueue),
          keyboard_(keyboardFacts_, {[this] { return inputMethod_.isActive(); },
                                     [this] { return inputMethod_.replacementFence(); },
                                     [this](std::uint64_t fence, std::vector<TypedAction> actions) {
                                         inputMethod_.type(fence, std::move(actions));
                                     }}),
          sources_(keyboardFacts_), accessibility_(textField_) {
        subscription_ = keyboardFacts_.observeChanges([this] { refreshTranslator(); });
    }

    bool start(std::string& error, std::function<void()> onLost) {
        inputMethod_.setOnLost(std::move(onLost));
        return inputMethod_.start(error);
    }

    InputHook& inputHook() override { return hook_; }
    SyntheticKeyboard& keyboard() override { return keyboard_; }
    InputSources& inputSources() override { return sources_; }
    KeyTranslator& keyTranslator() override { return translator_; }
    Accessibility& accessibility() override { return accessibility_; }
    SelectionSource& selection() override { return selection_; }
    Workspace& workspace() override { return workspace_; }
    Sound& sound() override { return sound_; }

  private:
    void refreshTranslator() {
        const auto keymap = keyboardFacts_.keymap();
        if (!keymap || keymap == translatedKeymap_) {
            return;
        }
        translatedKeymap_ = keymap;
        std::vector<std::string> ids;
        for (const auto& source : sources_.enabledKeyboardSources()) {
            ids.push_back(source.id);
        }
        translator_.setKeymap(keymap, ids);
    }

    KeyboardFacts keyboardFacts_;
    TextFieldFacts textField_;
    WaylandInputMethod inputMethod_;
    WaylandInputHook hook_;
    WaylandKeyboard keyboard_;
    FactsInputSources sources_;
    x11::XkbKeyTranslator translator_;
    x11::XkbKeymapPtr translatedKeymap_;
    TextFieldAccessibility accessibility_;
    NoSelection selection_;
    UnknownWorkspace workspace_;
    Silence sound_;
    Subscription subscription_;
};

} // namespace

std::unique_ptr<platform::Desktop> openWaylandDesktop(MainQueue& mainQueue, Clock& clock,
                                                      const std::filesystem::path&,
                                                      std::string& error,
                                                      std::function<void()> onCompositorLost) {
    auto desktop = std::make_unique<Desktop>(mainQueue, clock);
    if (!desktop->start(error, std::move(onCompositorLost))) {
        return nullptr;
    }
    return desktop;
}

} // namespace qz::platform::wayland
