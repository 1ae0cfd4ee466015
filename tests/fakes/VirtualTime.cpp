#include "fakes/VirtualTime.h"

#include <algorithm>
#include <optional>

namespace qz::fakes {

void VirtualClock::sleepFor(double seconds) {
    sleeps.push_back(seconds);
    if (seconds > 0) {
        now_ += seconds;
    }
}

struct VirtualMainQueue::Entry : platform::ScheduledTask {
    double due = 0;
    double period = 0; // > 0 for repeating tasks
    std::uint64_t sequence = 0;
    Task task;
    bool cancelled = false;
    void cancel() override { cancelled = true; }
};

std::shared_ptr<VirtualMainQueue::Entry> VirtualMainQueue::schedule(double due, double period,
                                                                    Task task) {
    auto entry = std::make_shared<Entry>();
    entry->due = due;
    entry->period = period;
    entry->sequence = sequence_++;
    entry->task = std::move(task);
    entries_.push_back(entry);
    return entry;
}

void VirtualMainQueue::post(Task task) {
    schedule(clock_.now(), 0, std::move(task));
}

std::shared_ptr<platform::ScheduledTask> VirtualMainQueue::postAfter(double delaySeconds,
                                                                     Task task) {
    return schedule(clock_.now() + std::max(0.0, delaySeconds), 0, std::move(task));
}

std::shared_ptr<platform::ScheduledTask> VirtualMainQueue::postRepeating(double periodSeconds,
                                                                         Task task) {
    return schedule(clock_.now() + periodSeconds, periodSeconds, std::move(task));
}

std::unique_ptr<platform::FdWatch> VirtualMainQueue::watchReadable(int, Task, Buffered) {
    return nullptr;
}

std::optional<double> VirtualMainQueue::nextDue() const {
    std::optional<double> best;
    for (const auto& e : entries_) {
        if (!e->cancelled && (!best || e->due < *best)) {
            best = e->due;
        }
    }
    return best;
}

std::size_t VirtualMainQueue::pending() const {
    return static_cast<std::size_t>(std::count_if(entries_.begin(), entries_.end(),
                                                  [](const auto& e) { return !e->cancelled; }));
}

bool VirtualMainQueue::runDue() {
    bool ranAny = false;
    for (;;) {
        std::erase_if(entries_, [](const auto& e) { return e->cancelled; });
        auto next =
            std::min_element(entries_.begin(), entries_.end(), [](const auto& a, const auto& b) {
                return a->due != b->due ? a->due < b->due : a->sequence < b->sequence;
            });
        if (next == entries_.end() || (*next)->due > clock_.now()) {
            return ranAny;
        }
        auto entry = *next;
        if (entry->period > 0) {
            entry->due += entry->period;
            entry->sequence = sequence_++;
        } else {
            entries_.erase(next);
        }
        ranAny = true;
        Task task = entry->task; // the task may cancel its own entry
        task();
    }
}

bool ManualSerialQueue::runAll() {
    bool ranAny = false;
    while (!jobs_.empty()) {
        Job job = std::move(jobs_.front());
        jobs_.pop_front();
        job();
        ranAny = true;
    }
    return ranAny;
}

void VirtualTime::advance(double seconds) {
    const double target = clock.now() + std::max(0.0, seconds);
    for (;;) {
        bool progressed = true;
        while (progressed) {
            progressed = logQueue.runAll();
            progressed = (!holdSynth && synthQueue.runAll()) || progressed;
            progressed = mainQueue.runDue() || progressed;
        }
        // A typing job that slept may have carried time past the target.
        const auto due = mainQueue.nextDue();
        if (!due || *due > std::max(target, clock.now())) {
            break;
        }
        clock.set(std::max(clock.now(), *due));
    }
    clock.set(std::max(clock.now(), target));
}

} // namespace qz::fakes
