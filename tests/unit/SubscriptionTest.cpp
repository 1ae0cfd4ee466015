#include "platform/Subscription.h"

#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qz::platform {
namespace {

TEST(Subscription, ObserversAreCalledInOrderUntilTheirHandleGoes) {
    Observers<int> subject;
    std::vector<std::string> calls;
    auto first = subject.subscribe([&](int v) { calls.push_back("first " + std::to_string(v)); });
    std::optional<Subscription> second =
        subject.subscribe([&](int v) { calls.push_back("second " + std::to_string(v)); });
    subject.notify(1);
    second.reset();
    subject.notify(2);
    // Moved: the new owner keeps it; replaced by assignment: the old one ends.
    Subscription moved = std::move(first);
    EXPECT_FALSE(first.isActive()); // NOLINT(bugprone-use-after-move)
    subject.notify(3);
    moved = subject.subscribe([&](int v) { calls.push_back("third " + std::to_string(v)); });
    subject.notify(4);
    EXPECT_EQ(calls,
              (std::vector<std::string>{"first 1", "second 1", "first 2", "first 3", "third 4"}));
    moved.reset();
    EXPECT_TRUE(subject.empty());
}

TEST(Subscription, AHandleOutlivingItsSubjectIsHarmless) {
    auto subject = std::make_unique<Observers<>>();
    int calls = 0;
    Subscription handle = subject->subscribe([&] { ++calls; });
    subject->notify();
    subject.reset();
    handle.reset(); // no subject to tell
    EXPECT_EQ(calls, 1);
}

// Observers that change the list while they are being called.
TEST(Subscription, ChangesDuringANotification) {
    Observers<> subject;
    std::vector<std::string> calls;
    Subscription later;
    Subscription added;
    Subscription self;
    self = subject.subscribe([&] {
        calls.push_back("self");
        self.reset();  // ends itself while it runs
        later.reset(); // one not yet called this time is not called
        added = subject.subscribe([&] { calls.push_back("added"); });
    });
    later = subject.subscribe([&] { calls.push_back("later"); });
    subject.notify();
    EXPECT_EQ(calls, (std::vector<std::string>{"self"})); // "added" waits for the next one
    subject.notify();
    EXPECT_EQ(calls, (std::vector<std::string>{"self", "added"}));

    // An observer may drop the subject itself.
    auto owned = std::make_unique<Observers<>>();
    int after = 0;
    const auto dropping = owned->subscribe([&] { owned.reset(); });
    const auto next = owned->subscribe([&] { ++after; });
    owned->notify();
    EXPECT_EQ(owned, nullptr);
    EXPECT_EQ(after, 1);
}

} // namespace
} // namespace qz::platform
