#include "platform/ThreadSerialQueue.h"

#include <pthread.h>
#include <utility>

namespace qz::platform {

ThreadSerialQueue::ThreadSerialQueue(std::string label)
    : label_(std::move(label)), worker_([this] { run(); }) {}

ThreadSerialQueue::~ThreadSerialQueue() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_one();
    worker_.join();
}

void ThreadSerialQueue::async(Job job) {
    {
        std::lock_guard lock(mutex_);
        jobs_.push_back(std::move(job));
    }
    wake_.notify_one();
}

void ThreadSerialQueue::run() {
    // Linux thread names are at most 15 bytes.
    ::pthread_setname_np(::pthread_self(), label_.substr(0, 15).c_str());
    for (;;) {
        Job job;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
            if (jobs_.empty()) {
                return; // stopping and drained
            }
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        try {
            if (job) {
                job();
            }
        } catch (...) {
            // One failing job must not take the worker (and the process) down.
        }
    }
}

} // namespace qz::platform
