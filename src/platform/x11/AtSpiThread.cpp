#include "platform/x11/AtSpiThread.h"

#include <condition_variable>
#include <memory>
#include <pthread.h>

namespace qz::platform::x11 {
namespace {

gboolean runTask(gpointer data) {
    (*static_cast<AtSpiThread::Task*>(data))();
    return G_SOURCE_REMOVE;
}

void deleteTask(gpointer data) {
    delete static_cast<AtSpiThread::Task*>(data);
}

struct Waiter {
    std::mutex mutex;
    std::condition_variable changed;
    bool started = false;
    bool finished = false;
    bool dropped = false;
};

} // namespace

AtSpiThread::AtSpiThread()
    : context_(g_main_context_new()), loop_(g_main_loop_new(context_.get(), FALSE)) {}

AtSpiThread::~AtSpiThread() {
    stop();
}

void AtSpiThread::start(Task setUp, Task tearDown) {
    std::lock_guard lock(mutex_);
    if (running_ || thread_.joinable()) {
        return;
    }
    running_ = true;
    thread_ = std::thread([this, setUp = std::move(setUp), tearDown = std::move(tearDown)] {
        ::pthread_setname_np(::pthread_self(), "qz-atspi");
        threadId_ = std::this_thread::get_id();
        g_main_context_push_thread_default(context_.get());
        if (setUp) {
            setUp();
        }
        g_main_loop_run(loop_.get());
        if (tearDown) {
            tearDown();
        }
        g_main_context_pop_thread_default(context_.get());
        threadId_ = std::thread::id{};
    });
}

void AtSpiThread::stop() {
    {
        std::lock_guard lock(mutex_);
        if (!thread_.joinable()) {
            return;
        }
        running_ = false;
    }
    // Through the queue: quitting a loop that has not started yet would be lost.
    GSource* source = g_idle_source_new();
    g_source_set_callback(
        source,
        [](gpointer loop) -> gboolean {
            g_main_loop_quit(static_cast<GMainLoop*>(loop));
            return G_SOURCE_REMOVE;
        },
        loop_.get(), nullptr);
    g_source_set_priority(source, G_PRIORITY_LOW);
    g_source_attach(source, context_.get());
    g_source_unref(source);
    thread_.join();
}

bool AtSpiThread::post(Task task) {
    std::lock_guard lock(mutex_);
    if (!running_) {
        return false;
    }
    // An idle source, not g_main_context_invoke: that would run the task on the calling
    // thread whenever the context happens to be free.
    GSource* source = g_idle_source_new();
    g_source_set_callback(source, runTask, new Task(std::move(task)), deleteTask);
    g_source_set_priority(source, G_PRIORITY_DEFAULT);
    g_source_attach(source, context_.get());
    g_source_unref(source);
    return true;
}

AtSpiThread::Outcome AtSpiThread::runWithin(std::chrono::milliseconds timeout, Task task) {
    return run(timeout, std::move(task), false);
}

AtSpiThread::Outcome AtSpiThread::runWithinOrFinish(std::chrono::milliseconds timeout, Task task) {
    return run(timeout, std::move(task), true);
}

AtSpiThread::Outcome AtSpiThread::run(std::chrono::milliseconds timeout, Task task,
                                      bool finishStarted) {
    auto waiter = std::make_shared<Waiter>();
    const bool queued = post([waiter, task = std::move(task)] {
        {
            std::lock_guard lock(waiter->mutex);
            if (waiter->dropped) {
                return;
            }
            waiter->started = true;
        }
        task();
        {
            std::lock_guard lock(waiter->mutex);
            waiter->finished = true;
        }
        waiter->changed.notify_all();
    });
    if (!queued) {
        return Outcome::dropped;
    }
    std::unique_lock lock(waiter->mutex);
    if (waiter->changed.wait_for(lock, timeout, [&] { return waiter->finished; })) {
        return Outcome::done;
    }
    if (!waiter->started) {
        waiter->dropped = true;
        return Outcome::dropped;
    }
    if (!finishStarted) {
        return Outcome::late;
    }
    waiter->changed.wait(lock, [&] { return waiter->finished; });
    return Outcome::done;
}

} // namespace qz::platform::x11
