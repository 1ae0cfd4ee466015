#pragma once

// Turns SIGTERM and SIGINT into a clean quit of the event loop: the signal
// handler only writes to a pipe, the loop reads it and quits.

#include <QSocketNotifier>
#include <functional>
#include <memory>

namespace qz::app {

class SignalQuitter {
  public:
    explicit SignalQuitter(std::function<void()> onSignal);
    ~SignalQuitter();
    SignalQuitter(const SignalQuitter&) = delete;
    SignalQuitter& operator=(const SignalQuitter&) = delete;

  private:
    std::unique_ptr<QSocketNotifier> notifier_;
    std::function<void()> onSignal_;
};

} // namespace qz::app
