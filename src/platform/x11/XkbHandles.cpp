#include "platform/x11/XkbHandles.h"

#include "log/Log.h"

#include <cstdarg>
#include <cstdio>
#include <string>

namespace qz::platform::x11 {
namespace {

void logXkbMessage(xkb_context*, xkb_log_level, const char* format, va_list args) {
    char line[512];
    std::vsnprintf(line, sizeof line, format, args);
    std::string message = line;
    while (!message.empty() && message.back() == '\n') {
        message.pop_back();
    }
    qzLog("xkb: " + message);
}

} // namespace

XkbContextPtr newXkbContext() {
    XkbContextPtr context(xkb_context_new(XKB_CONTEXT_NO_FLAGS));
    if (context) {
        xkb_context_set_log_fn(context.get(), logXkbMessage);
    }
    return context;
}

} // namespace qz::platform::x11
