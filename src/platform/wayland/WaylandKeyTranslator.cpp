#include "platform/wayland/WaylandKeyTranslator.h"

namespace qz::platform::wayland {

WaylandKeyTranslator::WaylandKeyTranslator(KeyboardFacts& facts,
                                           std::shared_ptr<const LayoutDescriptions> descriptions)
    : facts_(facts), descriptions_(std::move(descriptions)) {}

void WaylandKeyTranslator::refresh() {
    if (!keymap_.update(facts_)) {
        return;
    }
    std::vector<std::string> ids;
    for (const auto& source : describeGrabLayouts(keymap_.keymap().get(), *descriptions_)) {
        ids.push_back(source.id);
    }
    translator_.setKeymap(keymap_.keymap(), std::move(ids));
}

platform::TranslatedKey WaylandKeyTranslator::translate(const std::string& sourceId,
                                                        platform::KeyCode keyCode, bool shift,
                                                        std::uint32_t deadKeyState) {
    refresh();
    return translator_.translate(sourceId, keyCode, shift, deadKeyState);
}

bool WaylandKeyTranslator::hasKey102nd() {
    refresh();
    return translator_.hasKey102nd();
}

} // namespace qz::platform::wayland
