#pragma once

// Observer registrations that end when their handle goes: no slot for the owner to
// clear by hand, and no call into an observer that is gone.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace qz::platform {

// Unregisters when dropped or reset; a no-op once the subject is gone. Move-only.
class [[nodiscard]] Subscription {
  public:
    Subscription() = default;
    explicit Subscription(std::function<void()> unsubscribe)
        : unsubscribe_(std::move(unsubscribe)) {}
    ~Subscription() { reset(); }
    Subscription(Subscription&& other) noexcept
        : unsubscribe_(std::exchange(other.unsubscribe_, {})) {}
    Subscription& operator=(Subscription&& other) noexcept {
        if (this != &other) {
            reset();
            unsubscribe_ = std::exchange(other.unsubscribe_, {});
        }
        return *this;
    }
    Subscription(const Subscription&) = delete;
    Subscription& operator=(const Subscription&) = delete;

    void reset() {
        if (auto unsubscribe = std::exchange(unsubscribe_, {})) {
            unsubscribe();
        }
    }
    bool isActive() const { return static_cast<bool>(unsubscribe_); }

  private:
    std::function<void()> unsubscribe_;
};

// The subject's side: the observers of one event, called in the order they came.
// One thread (the subject's); an observer may subscribe or unsubscribe from within a
// call: one removed then is not called, one added then is called from the next event.
template <typename... Args> class Observers {
  public:
    using Observer = std::function<void(Args...)>;

    Observers() = default;
    Observers(const Observers&) = delete;
    Observers& operator=(const Observers&) = delete;

    Subscription subscribe(Observer observer) {
        const std::uint64_t id = registry_->next++;
        registry_->observers.emplace(id, std::move(observer));
        return Subscription([weak = std::weak_ptr<Registry>(registry_), id] {
            if (const auto registry = weak.lock()) {
                registry->observers.erase(id);
            }
        });
    }

    void notify(Args... args) const {
        // Kept alive across the calls: an observer may drop the subject.
        const std::shared_ptr<Registry> registry = registry_;
        std::vector<std::uint64_t> ids;
        ids.reserve(registry->observers.size());
        for (const auto& entry : registry->observers) {
            ids.push_back(entry.first);
        }
        for (const std::uint64_t id : ids) {
            const auto it = registry->observers.find(id);
            if (it == registry->observers.end()) {
                continue;
            }
            // A copy: the observer may unsubscribe itself while it runs.
            const Observer observer = it->second;
            observer(args...);
        }
    }

    bool empty() const { return registry_->observers.empty(); }

  private:
    struct Registry {
        std::map<std::uint64_t, Observer> observers;
        std::uint64_t next = 0;
    };
    std::shared_ptr<Registry> registry_ = std::make_shared<Registry>();
};

} // namespace qz::platform
