/*
 * Runs posted tasks, timers and descriptor callbacks on the thread that constructed the queue,
 * while that thread is inside runUntil() or runFor(). Both go through turn(), which polls and then
 * runs readable watches, posted tasks and due timers, in that order. Other threads can add tasks
 * and timers under mutex_, and a byte in a pipe cuts the poll short for a new task. Callbacks run
 * with the mutex released, so they can post or schedule more.
 */
#include "x11/services/PollMainQueue.h"

#include <algorithm>
#include <condition_variable>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace qz::testing {

using Clock = std::chrono::steady_clock;

struct PollMainQueue::Timer : platform::ScheduledTask {
    Clock::time_point due;
    Clock::duration period{}; // zero: once
    Task task;
    bool cancelled = false;
    void cancel() override { cancelled = true; }
};

struct PollMainQueue::Watch {
    int fd;
    Task onReadable;
    bool active = true;
};

class PollMainQueue::WatchHandle : public platform::FdWatch {
  public:
    explicit WatchHandle(std::shared_ptr<Watch> watch) : watch_(std::move(watch)) {}
    // Only marks the watch; turn() removes it later, so a callback may drop its own handle while
    // it is running.
    ~WatchHandle() override { watch_->active = false; }

  private:
    std::shared_ptr<Watch> watch_;
};

PollMainQueue::PollMainQueue() : mainThread_(std::this_thread::get_id()) {
    int fds[2];
    // Non-blocking at both ends: the drain in turn() stops at an empty pipe, and post() does not
    // hang on a full one, which wakes the poll anyway.
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0) {
        wakeRead_ = fds[0];
        wakeWrite_ = fds[1];
    }
}

PollMainQueue::~PollMainQueue() {
    ::close(wakeRead_);
    ::close(wakeWrite_);
}

void PollMainQueue::post(Task task) {
    {
        std::lock_guard lock(mutex_);
        tasks_.push_back(std::move(task));
    }
    const char byte = 1;
    [[maybe_unused]] const auto n = ::write(wakeWrite_, &byte, 1);
}

std::shared_ptr<platform::ScheduledTask> PollMainQueue::postAfter(double delaySeconds, Task task) {
    auto timer = std::make_shared<Timer>();
    timer->due = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                    std::chrono::duration<double>(delaySeconds));
    timer->task = std::move(task);
    std::lock_guard lock(mutex_);
    // No byte is written for a timer, so it is noticed when the poll next returns: in an idle loop
    // a 5 ms delay can take about 20 ms.
    timers_.push_back(timer);
    return timer;
}

std::shared_ptr<platform::ScheduledTask> PollMainQueue::postRepeating(double periodSeconds,
                                                                      Task task) {
    auto timer = std::make_shared<Timer>();
    timer->period =
        std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(periodSeconds));
    timer->due = Clock::now() + timer->period;
    timer->task = std::move(task);
    std::lock_guard lock(mutex_);
    timers_.push_back(timer);
    return timer;
}

std::unique_ptr<platform::FdWatch> PollMainQueue::watchReadable(int fd, Task onReadable) {
    if (fd < 0) {
        return nullptr;
    }
    auto watch = std::make_shared<Watch>(Watch{fd, std::move(onReadable)});
    // Unlike tasks_ and timers_, watches_ is not guarded by mutex_, so this belongs on the main
    // thread.
    watches_.push_back(watch);
    return std::make_unique<WatchHandle>(watch);
}

void PollMainQueue::runSync(const Task& task) {
    // Waiting on the main thread would block the very loop that has to run the task.
    if (isMainThread()) {
        task();
        return;
    }
    std::mutex doneMutex;
    std::condition_variable doneChanged;
    bool done = false;
    post([&] {
        task();
        std::lock_guard lock(doneMutex);
        done = true;
        // Notifying under the lock keeps the waiter from returning, and destroying the condition
        // variable, before the call is over.
        doneChanged.notify_all();
    });
    std::unique_lock lock(doneMutex);
    doneChanged.wait(lock, [&] { return done; });
}

bool PollMainQueue::isMainThread() const {
    return std::this_thread::get_id() == mainThread_;
}

bool PollMainQueue::runUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const auto deadline = Clock::now() + limit;
    while (!done()) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) {
            return done();
        }
        turn(std::min(left, std::chrono::milliseconds(20)));
    }
    return true;
}

void PollMainQueue::runFor(std::chrono::milliseconds duration) {
    runUntil([] { return false; }, duration);
}

void PollMainQueue::turn(std::chrono::milliseconds maxWait) {
    std::erase_if(watches_, [](const auto& w) { return !w->active; });
    std::vector<pollfd> fds = {{wakeRead_, POLLIN, 0}};
    for (const auto& w : watches_) {
        fds.push_back({w->fd, POLLIN, 0});
    }
    ::poll(fds.data(), fds.size(), static_cast<int>(maxWait.count()));
    char drain[64];
    // Drained before the tasks are taken: a task posted after this leaves its byte for the next
    // poll. In the other order its byte could be swallowed while the task stayed queued.
    while (::read(wakeRead_, drain, sizeof drain) > 0) {
    }
    // fds[0] is the pipe, so fds[i] belongs to watches[i - 1]. The copy keeps that pairing when a
    // callback adds a watch.
    const auto watches = watches_;
    for (std::size_t i = 1; i < fds.size(); ++i) {
        if ((fds[i].revents & POLLIN) != 0 && watches[i - 1]->active) {
            watches[i - 1]->onReadable();
        }
    }
    std::deque<Task> ready;
    {
        std::lock_guard lock(mutex_);
        ready.swap(tasks_);
    }
    for (auto& task : ready) {
        task();
    }
    std::vector<std::shared_ptr<Timer>> due;
    {
        std::lock_guard lock(mutex_);
        std::erase_if(timers_, [](const auto& t) { return t->cancelled; });
        for (const auto& t : timers_) {
            if (t->due <= Clock::now()) {
                due.push_back(t);
            }
        }
    }
    for (const auto& t : due) {
        // A task run earlier in this round may have cancelled this one.
        if (t->cancelled) {
            continue;
        }
        t->task();
        if (t->period == Clock::duration::zero()) {
            t->cancelled = true;
        } else {
            // Counts from the planned time, not from now, so delays do not add up: a 100 ms timer
            // due at 100 and run at 118 is next due at 200.
            t->due += t->period;
        }
    }
}

} // namespace qz::testing
