#pragma once

// The grab's keymap as the compositor sends it (a file descriptor to map), and the
// rule for passing it on to our virtual keyboard: only when its text changed. The
// compositor sends the grab the keymap of whichever keyboard is active, and at times
// that is our own virtual keyboard; re-sending every keymap would make the two
// feed each other without end.

#include <cstddef>
#include <optional>
#include <string>

namespace qz::platform::wayland {

// The keymap text in fd (size bytes, NUL-terminated or not); none when unreadable.
std::optional<std::string> readKeymapFile(int fd, std::size_t size);

class KeymapUploads {
  public:
    // True when text differs from the one last uploaded: upload it now.
    bool shouldUpload(const std::string& text);
    bool uploaded() const { return last_.has_value(); }

  private:
    std::optional<std::string> last_;
};

} // namespace qz::platform::wayland
