#include "app/QtMainQueue.h"

#include <QAbstractEventDispatcher>
#include <QMetaObject>
#include <QPointer>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>
#include <cmath>

namespace qz::app {
namespace {

// The timer belongs to the context object, so a task runs even when its handle
// is dropped; the handle only keeps a guarded pointer to cancel it.
class TimerTask : public platform::ScheduledTask {
  public:
    TimerTask(QObject& context, double seconds, bool repeating, platform::MainQueue::Task task)
        : timer_(new QTimer(&context)) {
        QTimer* timer = timer_;
        timer->setSingleShot(!repeating);
        timer->setTimerType(Qt::PreciseTimer);
        QObject::connect(timer, &QTimer::timeout, timer,
                         [timer, repeating, task = std::move(task)] {
                             if (!repeating) {
                                 timer->deleteLater();
                             }
                             task();
                         });
        timer->start(static_cast<int>(std::lround(std::max(0.0, seconds) * 1000.0)));
    }

    void cancel() override {
        if (timer_) {
            timer_->stop();
            timer_->deleteLater();
            timer_ = nullptr;
        }
    }

  private:
    QPointer<QTimer> timer_;
};

class SocketWatch : public platform::FdWatch {
  public:
    SocketWatch(int fd, platform::MainQueue::Task task, platform::MainQueue::Buffered alreadyRead)
        : notifier_(fd, QSocketNotifier::Read), task_(std::move(task)) {
        QObject::connect(&notifier_, &QSocketNotifier::activated, &notifier_, [this] { task_(); });
        if (auto* dispatcher = QAbstractEventDispatcher::instance(); dispatcher && alreadyRead) {
            QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, &notifier_,
                             [this, alreadyRead = std::move(alreadyRead)] {
                                 if (alreadyRead()) {
                                     task_();
                                 }
                             });
        }
    }

  private:
    QSocketNotifier notifier_;
    platform::MainQueue::Task task_;
};

} // namespace

QtMainQueue::QtMainQueue(QObject& context) : context_(context) {}

void QtMainQueue::post(Task task) {
    QMetaObject::invokeMethod(&context_, std::move(task), Qt::QueuedConnection);
}

std::shared_ptr<platform::ScheduledTask> QtMainQueue::postAfter(double delaySeconds, Task task) {
    auto handle = std::make_shared<TimerTask>(context_, delaySeconds, false, std::move(task));
    return handle;
}

std::shared_ptr<platform::ScheduledTask> QtMainQueue::postRepeating(double periodSeconds,
                                                                    Task task) {
    return std::make_shared<TimerTask>(context_, periodSeconds, true, std::move(task));
}

std::unique_ptr<platform::FdWatch> QtMainQueue::watchReadable(int fd, Task onReadable,
                                                              Buffered alreadyRead) {
    if (fd < 0) {
        return nullptr;
    }
    return std::make_unique<SocketWatch>(fd, std::move(onReadable), std::move(alreadyRead));
}

void QtMainQueue::runSync(const Task& task) {
    if (isMainThread()) {
        task();
        return;
    }
    QMetaObject::invokeMethod(&context_, task, Qt::BlockingQueuedConnection);
}

bool QtMainQueue::isMainThread() const {
    return QThread::currentThread() == context_.thread();
}

} // namespace qz::app
