#pragma once

// A MainQueue for tests: the test's own thread is the main thread, and runUntil()
// turns the loop (posted tasks, timers, watched descriptors) until a condition holds.

#include "platform/MainQueue.h"

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace qz::testing {

class PollMainQueue final : public platform::MainQueue {
  public:
    PollMainQueue();
    ~PollMainQueue() override;

    void post(Task task) override;
    std::shared_ptr<platform::ScheduledTask> postAfter(double delaySeconds, Task task) override;
    std::shared_ptr<platform::ScheduledTask> postRepeating(double periodSeconds,
                                                           Task task) override;
    std::unique_ptr<platform::FdWatch> watchReadable(int fd, Task onReadable) override;
    void runSync(const Task& task) override;
    bool isMainThread() const override;

    // Runs the loop until done() is true (checked after every turn) or the limit passes;
    // returns done().
    bool runUntil(const std::function<bool()>& done, std::chrono::milliseconds limit);
    // Runs the loop for this long.
    void runFor(std::chrono::milliseconds duration);

  private:
    struct Timer;
    struct Watch;
    class WatchHandle;
    void turn(std::chrono::milliseconds maxWait);

    std::thread::id mainThread_;
    std::mutex mutex_;
    std::deque<Task> tasks_;
    std::vector<std::shared_ptr<Timer>> timers_;
    std::vector<std::shared_ptr<Watch>> watches_;
    int wakeRead_ = -1;
    int wakeWrite_ = -1;
};

} // namespace qz::testing
