#include "x11/input/PollLoop.h"

#include <algorithm>
#include <condition_variable>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace qz::testing {

struct PollLoop::Timer {
    Clock::time_point due;
    std::chrono::duration<double> period{0};
    Task task;
    bool cancelled = false;
};

struct PollLoop::Watch {
    int fd;
    Task onReadable;
    Buffered alreadyRead;
    bool removed = false;
};

class PollLoop::TimerHandle : public platform::ScheduledTask {
  public:
    explicit TimerHandle(std::weak_ptr<Timer> timer) : timer_(std::move(timer)) {}
    void cancel() override {
        if (auto t = timer_.lock()) {
            t->cancelled = true;
        }
    }

  private:
    std::weak_ptr<Timer> timer_;
};

class PollLoop::WatchHandle : public platform::FdWatch {
  public:
    explicit WatchHandle(std::shared_ptr<Watch> watch) : watch_(std::move(watch)) {}
    ~WatchHandle() override { watch_->removed = true; }

  private:
    std::shared_ptr<Watch> watch_;
};

PollLoop::PollLoop() : thread_(std::this_thread::get_id()), wakeFd_(::eventfd(0, EFD_NONBLOCK)) {}

PollLoop::~PollLoop() {
    ::close(wakeFd_);
}

void PollLoop::wake() {
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto n = ::write(wakeFd_, &one, sizeof one);
}

void PollLoop::post(Task task) {
    {
        std::lock_guard lock(mutex_);
        posted_.push_back(std::move(task));
    }
    wake();
}

std::shared_ptr<platform::ScheduledTask> PollLoop::postAfter(double delaySeconds, Task task) {
    auto timer = std::make_shared<Timer>();
    timer->due = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                    std::chrono::duration<double>(delaySeconds));
    timer->task = std::move(task);
    timers_.push_back(timer);
    return std::make_shared<TimerHandle>(timer);
}

std::shared_ptr<platform::ScheduledTask> PollLoop::postRepeating(double periodSeconds, Task task) {
    auto handle = postAfter(periodSeconds, std::move(task));
    timers_.back()->period = std::chrono::duration<double>(periodSeconds);
    return handle;
}

std::unique_ptr<platform::FdWatch> PollLoop::watchReadable(int fd, Task onReadable,
                                                           Buffered alreadyRead) {
    auto watch = std::make_shared<Watch>(Watch{fd, std::move(onReadable), std::move(alreadyRead)});
    watches_.push_back(watch);
    return std::make_unique<WatchHandle>(watch);
}

void PollLoop::runSync(const Task& task) {
    if (isMainThread()) {
        task();
        return;
    }
    std::mutex m;
    std::condition_variable cv;
    bool done = false;
    post([&] {
        task();
        std::lock_guard lock(m);
        done = true;
        cv.notify_one();
    });
    std::unique_lock lock(m);
    cv.wait(lock, [&] { return done; });
}

bool PollLoop::isMainThread() const {
    return std::this_thread::get_id() == thread_;
}

bool PollLoop::runUntil(const std::function<bool()>& done, double timeoutSeconds) {
    const auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                             std::chrono::duration<double>(timeoutSeconds));
    while (!done()) {
        if (Clock::now() >= deadline) {
            return false;
        }
        runOnce(deadline);
    }
    return true;
}

void PollLoop::runFor(double seconds) {
    runUntil([] { return false; }, seconds);
}

void PollLoop::runOnce(Clock::time_point deadline) {
    std::deque<Task> tasks;
    {
        std::lock_guard lock(mutex_);
        tasks.swap(posted_);
    }
    bool ran = !tasks.empty();
    for (auto& task : tasks) {
        task();
    }
    const auto now = Clock::now();
    for (const auto& timer : std::vector(timers_)) {
        if (timer->cancelled || timer->due > now) {
            continue;
        }
        if (timer->period.count() > 0) {
            timer->due = now + std::chrono::duration_cast<Clock::duration>(timer->period);
        } else {
            timer->cancelled = true;
        }
        ran = true;
        timer->task();
    }
    std::erase_if(timers_, [](const auto& t) { return t->cancelled; });
    std::erase_if(watches_, [](const auto& w) { return w->removed; });
    for (const auto& watch : std::vector(watches_)) {
        if (!watch->removed && watch->alreadyRead && watch->alreadyRead()) {
            ran = true;
            watch->onReadable();
        }
    }
    if (ran) {
        return; // the caller checks its condition before anything waits
    }

    auto wakeAt = deadline;
    for (const auto& timer : timers_) {
        wakeAt = std::min(wakeAt, timer->due);
    }
    {
        std::lock_guard lock(mutex_);
        if (!posted_.empty()) {
            wakeAt = Clock::now();
        }
    }
    std::vector<pollfd> fds{{wakeFd_, POLLIN, 0}};
    const auto watches = watches_;
    for (const auto& w : watches) {
        fds.push_back({w->fd, POLLIN, 0});
    }
    const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(wakeAt - Clock::now());
    ::poll(fds.data(), fds.size(), static_cast<int>(std::max<long long>(0, wait.count() + 1)));
    if (fds[0].revents != 0) {
        std::uint64_t count = 0;
        [[maybe_unused]] const auto n = ::read(wakeFd_, &count, sizeof count);
    }
    for (std::size_t i = 0; i < watches.size(); ++i) {
        if (fds[i + 1].revents != 0 && !watches[i]->removed) {
            watches[i]->onReadable();
        }
    }
}

} // namespace qz::testing
