/*
 * Checks that a wrapped member function or lambda reaches its owner with its arguments, and that
 * the wrapper neither prolongs the owner's life nor acts after its end.
 */
#include "CorvaleCore/runtime/WeakCallback.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace corvale {
namespace {

struct Counter {
    int total = 0;
    void add(int amount) { total += amount; }
};

TEST(WeakCallbackTest, CallsTheOwnerWhileItLivesAndNothingAfter) {
    auto owner = std::make_shared<Counter>();
    // The wrapper calls through std::invoke with the locked owner first, which is why a plain
    // member function pointer works here.
    std::function<void(int)> callback = weakCallback(owner, &Counter::add);
    callback(2);
    callback(3);
    EXPECT_EQ(owner->total, 5);
    EXPECT_EQ(owner.use_count(), 1);  // the callback does not keep the owner alive

    std::weak_ptr<Counter> gone = owner;
    owner.reset();
    EXPECT_TRUE(gone.expired());
    callback(7);  // does nothing
}

TEST(WeakCallbackTest, AcceptsLambdasTakingTheOwner) {
    auto owner = std::make_shared<Counter>();
    auto callback = weakCallback(owner, [](Counter& counter, int a, int b) { counter.total = a * b; });
    callback(6, 7);
    EXPECT_EQ(owner->total, 42);
}

}  // namespace
}  // namespace corvale
