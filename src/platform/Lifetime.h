#pragma once

#include <functional>
#include <memory>

namespace qz::platform {

// Closures that outlive their call hold their target through this token: the
// wrapped callback does nothing once the owner is gone.
class LifetimeToken {
  public:
    LifetimeToken() : alive_(std::make_shared<bool>(true)) {}
    LifetimeToken(const LifetimeToken&) = delete;
    LifetimeToken& operator=(const LifetimeToken&) = delete;

    template <typename F> auto guard(F callback) const {
        return
            [weak = std::weak_ptr<bool>(alive_), callback = std::move(callback)](auto&&... args) {
                if (weak.lock()) {
                    callback(std::forward<decltype(args)>(args)...);
                }
            };
    }

  private:
    std::shared_ptr<bool> alive_;
};

} // namespace qz::platform
