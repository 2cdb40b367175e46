/*
 * Checks what observers of a property see and when: the current value on subscription, each
 * assignment after it, and the announcement before a change. The harder cases have observers act
 * on the very objects that are calling them, by ending subscriptions, assigning again or
 * destroying the owner. Deliveries run synchronously inside `set` and `notify`, so each test
 * records them in a local and compares the whole sequence. The subscriptions are kept in variables
 * because their end stops delivery.
 */
#include "CorvaleCore/runtime/Observable.h"

#include <gtest/gtest.h>

#include <memory>

#include <string>
#include <vector>

namespace corvale {
namespace {

TEST(ObservableTest, DeliversCurrentValueOnSubscribeThenEveryAssignment) {
    Observable<int> property(1);
    std::vector<int> delivered;
    Subscription subscription = property.subscribe([&](const int& value) { delivered.push_back(value); });
    property.set(2);
    property.set(2);
    property.set(3);
    EXPECT_EQ(delivered, (std::vector<int>{1, 2, 2, 3}));
    EXPECT_EQ(property.value(), 3);
}

TEST(ObservableTest, EndingTheSubscriptionStopsDelivery) {
    Observable<int> property(0);
    int deliveries = 0;
    Subscription subscription = property.subscribe([&](const int&) { ++deliveries; });
    subscription.reset();
    property.set(1);
    {
        // Delivers the current value at once, then ends with the block, so the assignment of 2
        // reaches nobody.
        Subscription scoped = property.subscribe([&](const int&) { ++deliveries; });
    }
    property.set(2);
    EXPECT_EQ(deliveries, 2);  // the two deliveries on subscription
}

TEST(ObservableTest, WillChangeIsAnnouncedBeforeTheValueChanges) {
    WillChangeAnnouncer owner;
    Observable<std::string> name("old", &owner);
    std::vector<std::string> seenAtAnnouncement;
    Subscription announcement = owner.subscribe([&] { seenAtAnnouncement.push_back(name.value()); });
    name.set("new");
    name.set("newer");
    EXPECT_EQ(seenAtAnnouncement, (std::vector<std::string>{"old", "new"}));
}

TEST(ObservableTest, ObserverMayEndSubscriptionsAndAssignDuringDelivery) {
    Observable<int> property(0);
    std::vector<std::string> calls;
    // Declared before `first`, whose observer captures it by reference, and still empty when that
    // observer gets its initial 0.
    Subscription second;
    Subscription first = property.subscribe([&](const int& value) {
        calls.push_back("first " + std::to_string(value));
        if (value == 1) {
            second.reset();
            // Runs a complete nested round inside the round for 1. It calls "first 2"; back in the
            // outer round, the second observer is still in the snapshot but no longer registered,
            // so it gets neither value.
            property.set(2);
        }
    });
    second = property.subscribe([&](const int& value) { calls.push_back("second " + std::to_string(value)); });
    property.set(1);
    EXPECT_EQ(calls, (std::vector<std::string>{"first 0", "second 0", "first 1", "first 2"}));
}

TEST(ObservableTest, SubscriptionMayOutliveTheProperty) {
    Subscription subscription;
    {
        Observable<int> property(0);
        subscription = property.subscribe([](const int&) {});
    }
    // Ending a subscription reaches the list only through a weak pointer, so it does nothing once
    // the property is gone.
    subscription.reset();
}

// An observer may destroy the object that owns the list it is called from (a window closing itself
// on a change, say): delivery must not touch the freed list, and observers after it are not called.
TEST(ObservableTest, ObserverMayDestroyTheOwnerDuringDelivery) {
    struct Owner {
        ObserverList<int> changes;
        WillChangeAnnouncer announcer;
        // The property keeps the address of its sibling, so the announcer must live as long as it
        // does.
        Observable<int> value{0, &announcer};
    };
    auto owner = std::make_unique<Owner>();
    std::vector<std::string> calls;
    Subscription first = owner->changes.add([&](const int&) {
        calls.push_back("first");
        // Frees the list while its `notify` is still running. The round goes on with its own
        // reference to the state, whose observers the list's destructor has cleared, so the second
        // one is skipped.
        owner.reset();
    });
    Subscription second = owner->changes.add([&](const int&) { calls.push_back("second"); });
    owner->changes.notify(1);
    EXPECT_EQ(calls, std::vector<std::string>{"first"});
    first.reset();
    second.reset();

    owner = std::make_unique<Owner>();
    Subscription announced = owner->announcer.subscribe([&] { calls.push_back("announced"); });
    // Without `skippingFirst`, the 0 delivered on subscription would already destroy the owner,
    // before `late` could subscribe.
    Subscription closing = owner->value.subscribe(skippingFirst<int>([&](const int&) { owner.reset(); }));
    Subscription late = owner->value.subscribe([&](const int& value) { calls.push_back(std::to_string(value)); });
    owner->value.set(5);
    // The "0" comes from the subscription of `late`; its 5 never arrives because `closing` ran
    // first.
    EXPECT_EQ(calls, (std::vector<std::string>{"first", "0", "announced"}));
    closing.reset();
    late.reset();
    announced.reset();

    calls.clear();
    owner = std::make_unique<Owner>();
    Subscription destroying = owner->announcer.subscribe([&] { owner.reset(); });
    Subscription notCalled = owner->value.subscribe(skippingFirst<int>([&](const int&) { calls.push_back("value"); }));
    // Here the owner dies during the announcement, so `set` finds its alive marker expired and
    // returns before touching the value or the observers.
    owner->value.set(6);
    EXPECT_TRUE(calls.empty());
}

TEST(ObservableTest, DeliveryHelpers) {
    Observable<int> property(1);
    std::vector<int> skipped, distinct, changes;
    Subscription a = property.subscribe(skippingFirst<int>([&](const int& value) { skipped.push_back(value); }));
    Subscription b = property.subscribe(droppingDuplicates<int>([&](const int& value) { distinct.push_back(value); }));
    Subscription c = property.subscribe(changesOnly<int>([&](const int& value) { changes.push_back(value); }));
    for (int value : {1, 2, 2, 1, 3})
        property.set(value);
    EXPECT_EQ(skipped, (std::vector<int>{1, 2, 2, 1, 3}));
    EXPECT_EQ(distinct, (std::vector<int>{1, 2, 1, 3}));
    // The initial 1 is skipped but remembered as the previous value, so the first assigned 1 is
    // dropped as equal.
    EXPECT_EQ(changes, (std::vector<int>{2, 1, 3}));
}

}  // namespace
}  // namespace corvale
