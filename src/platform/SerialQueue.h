#pragma once

#include <functional>

namespace qz::platform {

// One worker that runs jobs one after another, off the caller's thread.
class SerialQueue {
  public:
    using Job = std::function<void()>;
    virtual ~SerialQueue() = default;
    // Queues the job and returns at once.
    virtual void async(Job job) = 0;
};

} // namespace qz::platform
