#pragma once

// A real-time main queue for the X11 tests: poll() over the watched file
// descriptors and a timer list, run on the test's thread until a condition
// holds or time runs out. Other threads may post to it.

#include "platform/MainQueue.h"

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace qz::testing {

class PollLoop : public platform::MainQueue {
  public:
    PollLoop();
    ~PollLoop() override;

    void post(Task task) override;
    std::shared_ptr<platform::ScheduledTask> postAfter(double delaySeconds, Task task) override;
    std::shared_ptr<platform::ScheduledTask> postRepeating(double periodSeconds,
                                                           Task task) override;
    std::unique_ptr<platform::FdWatch> watchReadable(int fd, Task onReadable,
                                                     Buffered alreadyRead) override;
    void runSync(const Task& task) override;
    bool isMainThread() const override;

    // Runs until done() holds (true) or the timeout passes (false).
    bool runUntil(const std::function<bool()>& done, double timeoutSeconds = 5.0);
    // Runs for this long.
    void runFor(double seconds);

  private:
    using Clock = std::chrono::steady_clock;
    struct Timer;
    struct Watch;
    class TimerHandle;
    class WatchHandle;

    void runOnce(Clock::time_point deadline);
    void wake();

    std::thread::id thread_;
    int wakeFd_ = -1;
    std::mutex mutex_;
    std::deque<Task> posted_;
    std::vector<std::shared_ptr<Timer>> timers_;
    std::vector<std::shared_ptr<Watch>> watches_;
};

} // namespace qz::testing
