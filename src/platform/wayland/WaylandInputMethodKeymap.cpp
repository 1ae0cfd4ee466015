#include "platform/wayland/WaylandInputMethodKeymap.h"

#include <cstring>
#include <sys/mman.h>

namespace qz::platform::wayland {

std::optional<std::string> readKeymapFile(int fd, std::size_t size) {
    if (fd < 0 || size == 0) {
        return std::nullopt;
    }
    void* data = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    if (data == MAP_FAILED) {
        return std::nullopt;
    }
    const auto* chars = static_cast<const char*>(data);
    std::string text(chars, strnlen(chars, size));
    munmap(data, size);
    return text;
}

bool KeymapUploads::shouldUpload(const std::string& text) {
    if (last_ == text) {
        return false;
    }
    last_ = text;
    return true;
}

} // namespace qz::platform::wayland
