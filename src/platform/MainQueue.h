#pragma once

#include <functional>
#include <memory>

namespace qz::platform {

// A task scheduled for later; cancel() makes sure it does not run (again).
// Dropping the handle does not cancel.
class ScheduledTask {
  public:
    virtual ~ScheduledTask() = default;
    virtual void cancel() = 0;
};

// Stops watching when destroyed.
class FdWatch {
  public:
    virtual ~FdWatch() = default;
};

// The main thread's queue: everything of the engine runs here, in order.
class MainQueue {
  public:
    using Task = std::function<void()>;
    virtual ~MainQueue() = default;

    // Runs the task later on the main thread, after what is already queued.
    virtual void post(Task task) = 0;
    // Runs the task once after the delay; the handle can cancel it.
    virtual std::shared_ptr<ScheduledTask> postAfter(double delaySeconds, Task task) = 0;
    // Runs the task every period until cancelled.
    virtual std::shared_ptr<ScheduledTask> postRepeating(double periodSeconds, Task task) = 0;
    // Calls onReadable on the main thread whenever fd has data; nullptr when fd cannot be watched.
    virtual std::unique_ptr<FdWatch> watchReadable(int fd, Task onReadable) = 0;
    // Runs the task on the main thread and waits for it (runs it at once when already there).
    virtual void runSync(const Task& task) = 0;
    virtual bool isMainThread() const = 0;
};

} // namespace qz::platform
