#pragma once

// Another client owning the CLIPBOARD selection, written against the bare protocol so the
// transfer under test meets an independent implementation: it serves from a thread of its
// own, optionally in INCR chunks.

#include <cstddef>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace qz::testing {

using Targets = std::vector<std::pair<std::string, std::string>>; // (target, data)

class ClipboardOwner {
  public:
    // Data longer than incrChunk bytes is sent with INCR in chunks of that size (0: never).
    ClipboardOwner(const std::string& display, Targets targets, std::size_t incrChunk = 0);
    ~ClipboardOwner(); // stops serving; the clipboard then has no owner
    ClipboardOwner(const ClipboardOwner&) = delete;
    ClipboardOwner& operator=(const ClipboardOwner&) = delete;

    bool owns() const;

  private:
    class State; // keeps Xlib's macros away from the test's headers
    std::unique_ptr<State> state_;
};

} // namespace qz::testing
