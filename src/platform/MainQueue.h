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

// Owns a scheduled task and cancels it when dropped or replaced, so a timer can never
// outlive the state it was started for (an unmute left from an older replacement).
class [[nodiscard]] Timer {
  public:
    Timer() = default;
    explicit Timer(std::shared_ptr<ScheduledTask> task) : task_(std::move(task)) {}
    ~Timer() { cancel(); }
    Timer(Timer&& other) noexcept = default;
    Timer& operator=(Timer&& other) noexcept {
        if (this != &other) {
            cancel();
            task_ = std::move(other.task_);
        }
        return *this;
    }
    Timer(const Timer&) = delete;
    Timer& operator=(const Timer&) = delete;

    void cancel() {
        if (task_) {
            task_->cancel();
            task_.reset();
        }
    }
    bool isSet() const { return task_ != nullptr; }

  private:
    std::shared_ptr<ScheduledTask> task_;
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
    // The same, owned: the task is cancelled when the returned timer goes.
    Timer after(double delaySeconds, Task task) {
        return Timer(postAfter(delaySeconds, std::move(task)));
    }
    Timer every(double periodSeconds, Task task) {
        return Timer(postRepeating(periodSeconds, std::move(task)));
    }
    // Calls onReadable on the main thread whenever fd has data; nullptr when fd cannot be
    // watched. alreadyRead tells whether a library has data from fd in its own buffer (Xlib
    // reads events during any round trip): asked before the loop sleeps, and onReadable is
    // called then too, since no new data may ever arrive to wake the loop.
    using Buffered = std::function<bool()>;
    virtual std::unique_ptr<FdWatch> watchReadable(int fd, Task onReadable,
                                                   Buffered alreadyRead = {}) = 0;
    // Runs the task on the main thread and waits for it (runs it at once when already there).
    virtual void runSync(const Task& task) = 0;
    virtual bool isMainThread() const = 0;
};

} // namespace qz::platform
