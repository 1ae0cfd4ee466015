// The desktop on a wlroots compositor, built around the input method. Accessibility,
// selection, workspace and sound are small stand-ins until their own implementations land.

#include "platform/wayland/WaylandDesktop.h"

#include "log/Log.h"
#include "platform/wayland/CompositorLayouts.h"
#include "platform/wayland/KeyboardFacts.h"
#include "platform/wayland/TextFieldFacts.h"
#include "platform/wayland/WaylandInputHook.h"
#include "platform/wayland/WaylandInputMethod.h"
#include "platform/wayland/WaylandInputSources.h"
#include "platform/wayland/WaylandKeyTranslator.h"
#include "platform/wayland/WaylandKeyboard.h"

namespace qz::platform::wayland {
namespace {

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
          sources_(keyboardFacts_, compositorLayoutsFrom(processEnvironment())),
          translator_(keyboardFacts_), accessibility_(textField_) {}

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
    KeyboardFacts keyboardFacts_;
    TextFieldFacts textField_;
    WaylandInputMethod inputMethod_;
    WaylandInputHook hook_;
    WaylandKeyboard keyboard_;
    WaylandInputSources sources_;
    WaylandKeyTranslator translator_;
    TextFieldAccessibility accessibility_;
    NoSelection selection_;
    UnknownWorkspace workspace_;
    Silence sound_;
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
