#pragma once

// A thread running its own GLib main context, for libatspi: AT-SPI calls block on
// D-Bus and must never run on the main thread. Tasks are queued to the context;
// callers may wait for a task with a timeout.

#include "platform/x11/AtSpiHandles.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <thread>

namespace qz::platform::x11 {

class AtSpiThread {
  public:
    using Task = std::function<void()>;

    AtSpiThread();
    ~AtSpiThread(); // stops
    AtSpiThread(const AtSpiThread&) = delete;
    AtSpiThread& operator=(const AtSpiThread&) = delete;

    // setUp runs first on the new thread (with the context as its thread default),
    // tearDown after the loop has ended. Returns at once.
    void start(Task setUp, Task tearDown);
    // Ends the loop once queued tasks have run, then joins. setUp may still be blocked
    // connecting to the bus: this waits for it.
    void stop();

    // Queues the task; false when the thread is not running.
    bool post(Task task);

    enum class Outcome {
        done,    // the task ran
        dropped, // it had not started in time and never will
        late,    // it started but had not finished in time; it finishes on its own
    };
    // Queues the task and waits up to timeout for it.
    Outcome runWithin(std::chrono::milliseconds timeout, Task task);
    // Same, but once the task has started, waits for it to finish however long it takes.
    Outcome runWithinOrFinish(std::chrono::milliseconds timeout, Task task);

    bool isCurrent() const { return std::this_thread::get_id() == threadId_.load(); }
    GMainContext* context() const { return context_.get(); }

  private:
    Outcome run(std::chrono::milliseconds timeout, Task task, bool finishStarted);

    GMainContextPtr context_;
    GMainLoopPtr loop_;
    std::mutex mutex_;
    bool running_ = false;
    std::atomic<std::thread::id> threadId_{};
    std::thread thread_;
};

} // namespace qz::platform::x11
