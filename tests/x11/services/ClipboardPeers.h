#pragma once

// Other clients of the CLIPBOARD selection, written against the bare protocol so the
// clipboard under test meets an independent implementation: an owner serving from a
// thread of its own (optionally in INCR chunks), and a requestor.

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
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

struct Answer {
    std::string type;
    std::string data;               // format 8
    std::vector<std::string> atoms; // type ATOM (TARGETS)
};

class ClipboardRequestor {
  public:
    explicit ClipboardRequestor(const std::string& display);
    ~ClipboardRequestor();
    ClipboardRequestor(const ClipboardRequestor&) = delete;
    ClipboardRequestor& operator=(const ClipboardRequestor&) = delete;

    // None when the owner refuses or does not answer in time.
    std::optional<Answer>
    request(const std::string& target,
            std::chrono::milliseconds timeout = std::chrono::milliseconds(2000));

  private:
    class State;
    std::unique_ptr<State> state_;
};

} // namespace qz::testing
