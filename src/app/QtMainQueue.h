#pragma once

// The main queue on the Qt event loop: posted tasks, timers and file
// descriptor watches all run on the thread of the application object.

#include "platform/MainQueue.h"

#include <QObject>

namespace qz::app {

class QtMainQueue : public platform::MainQueue {
  public:
    explicit QtMainQueue(QObject& context);

    void post(Task task) override;
    std::shared_ptr<platform::ScheduledTask> postAfter(double delaySeconds, Task task) override;
    std::shared_ptr<platform::ScheduledTask> postRepeating(double periodSeconds,
                                                           Task task) override;
    std::unique_ptr<platform::FdWatch> watchReadable(int fd, Task onReadable,
                                                     Buffered alreadyRead) override;
    void runSync(const Task& task) override;
    bool isMainThread() const override;

  private:
    QObject& context_;
};

} // namespace qz::app
