#include "platform/x11/AtSpiWarnings.h"

#include <glib.h>

namespace qz::platform::x11 {
namespace {

constexpr const char* kDomain = "dbind";

} // namespace

AtSpiWarnings::AtSpiWarnings() {
    handlerId_ = g_log_set_handler(
        kDomain, static_cast<GLogLevelFlags>(G_LOG_LEVEL_WARNING),
        [](const gchar* domain, GLogLevelFlags level, const gchar* message, gpointer self) {
            onWarning(domain, static_cast<int>(level), message, self);
        },
        this);
}

AtSpiWarnings::~AtSpiWarnings() {
    g_log_remove_handler(kDomain, handlerId_);
}

void AtSpiWarnings::onWarning(const char* domain, int level, const char* message, void* self) {
    auto& warnings = *static_cast<AtSpiWarnings*>(self);
    if (!warnings.said_.exchange(true)) {
        g_log_default_handler(domain, static_cast<GLogLevelFlags>(level), message, nullptr);
    }
}

} // namespace qz::platform::x11
