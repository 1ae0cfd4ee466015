#pragma once

// Virtual time for tests: a clock that only moves when told (or when a job
// "sleeps"), a main queue whose delayed tasks run as time is advanced, and a
// serial queue whose jobs run when the test lets time pass.

#include "platform/Clock.h"
#include "platform/MainQueue.h"
#include "platform/SerialQueue.h"

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace qz::fakes {

class VirtualClock : public platform::Clock {
  public:
    double now() const override { return now_; }
    // Sleeping moves virtual time on; the sleeps are recorded for pacing checks.
    void sleepFor(double seconds) override;
    void set(double seconds) { now_ = seconds; }

    std::vector<double> sleeps;

  private:
    double now_ = 1000.0; // uptime is never 0 in practice
};

class VirtualMainQueue : public platform::MainQueue {
  public:
    explicit VirtualMainQueue(VirtualClock& clock) : clock_(clock) {}

    void post(Task task) override;
    std::shared_ptr<platform::ScheduledTask> postAfter(double delaySeconds, Task task) override;
    std::shared_ptr<platform::ScheduledTask> postRepeating(double periodSeconds,
                                                           Task task) override;
    std::unique_ptr<platform::FdWatch> watchReadable(int fd, Task onReadable,
                                                     Buffered alreadyRead) override;
    void runSync(const Task& task) override { task(); }
    bool isMainThread() const override { return true; }

    // Runs every task due by now, including those they post for now. True when any ran.
    bool runDue();
    // The due time of the earliest pending task, if any.
    std::optional<double> nextDue() const;
    std::size_t pending() const;

  private:
    struct Entry;
    std::shared_ptr<Entry> schedule(double due, double period, Task task);

    VirtualClock& clock_;
    std::vector<std::shared_ptr<Entry>> entries_;
    std::uint64_t sequence_ = 0;
};

class ManualSerialQueue : public platform::SerialQueue {
  public:
    void async(Job job) override { jobs_.push_back(std::move(job)); }
    // Runs queued jobs (and jobs they queue) in order. True when any ran.
    bool runAll();
    std::size_t pending() const { return jobs_.size(); }

  private:
    std::deque<Job> jobs_;
};

// The three together: advance() lets time pass the way the real program would
// experience it, running typing jobs and due main-queue tasks in time order.
class VirtualTime {
  public:
    VirtualTime() : mainQueue(clock) {}

    void advance(double seconds);
    // Runs everything that is ready now, without moving time.
    void settle() { advance(0); }
    double now() const { return clock.now(); }
    // While held, typing jobs wait (a replacement still in progress).
    bool holdSynth = false;

    VirtualClock clock;
    VirtualMainQueue mainQueue;
    ManualSerialQueue synthQueue;
    ManualSerialQueue logQueue;
};

} // namespace qz::fakes
