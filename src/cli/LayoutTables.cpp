#include "cli/LayoutTables.h"

#include "cli/StaticInputSources.h"
#include "layouts/DynamicKeymap.h"
#include "platform/x11/XkbKeyTranslator.h"

namespace qz::cli {

struct LayoutTables::Parts {
    std::unique_ptr<platform::x11::XkbKeyTranslator> translator;
    std::unique_ptr<StaticInputSources> sources;
    std::unique_ptr<layouts::DynamicKeymap> keymap;
};

LayoutTables::LayoutTables(const std::string& layouts) : parts_(std::make_unique<Parts>()) {
    auto built = platform::x11::XkbKeyTranslator::fromNames(layouts);
    if (!built.translator) {
        return;
    }
    parts_->translator = std::move(built.translator);
    parts_->sources = std::make_unique<StaticInputSources>(std::move(built.sources));
    parts_->keymap =
        std::make_unique<layouts::DynamicKeymap>(*parts_->sources, *parts_->translator);
    parts_->keymap->rebuild("", "");
}

LayoutTables::~LayoutTables() = default;

bool LayoutTables::ok() const {
    return parts_->keymap && parts_->keymap->isReady();
}

} // namespace qz::cli
