#pragma once

#include "platform/SerialQueue.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

namespace qz::platform {

// A SerialQueue on its own worker thread. Destruction runs what is still queued, then joins.
class ThreadSerialQueue : public SerialQueue {
  public:
    // The label names the worker thread (cut to the system's limit) for debuggers.
    explicit ThreadSerialQueue(std::string label);
    ~ThreadSerialQueue() override;
    ThreadSerialQueue(const ThreadSerialQueue&) = delete;
    ThreadSerialQueue& operator=(const ThreadSerialQueue&) = delete;

    void async(Job job) override;

    const std::string& label() const { return label_; }

  private:
    void run();

    std::string label_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Job> jobs_;
    bool stopping_ = false;
    std::thread worker_; // last: started after everything it uses exists
};

} // namespace qz::platform
