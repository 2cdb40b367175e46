/*
 * Pins down the order in which X11RequestorTurns hands out work, using plain integers as work. The
 * numbers of one client lie close together, so a drained list shows at a glance whose turn each
 * piece took.
 */
#include "CorvaleCore/platform/x11/X11RequestorTurns.h"

#include <gtest/gtest.h>

#include <vector>

namespace corvale::x11 {
namespace {

// Pops until nothing is left, so the queue is empty afterwards.
std::vector<int> drain(X11RequestorTurns<int>& turns) {
    std::vector<int> order;
    while (auto work = turns.pop())
        order.push_back(*work);
    return order;
}

constexpr std::size_t unbounded = 100;

TEST(X11RequestorTurnsTest, ClientsTakeTurnsAndEachKeepsItsOwnOrder) {
    X11RequestorTurns<int> turns;
    for (int work = 1; work <= 4; ++work)
        EXPECT_EQ(turns.push(7, work, unbounded), std::nullopt);  // a client that floods
    EXPECT_EQ(turns.push(9, 100, unbounded), std::nullopt);
    EXPECT_EQ(turns.push(8, 200, unbounded), std::nullopt);
    EXPECT_EQ(turns.push(9, 101, unbounded), std::nullopt);

    // The turns start as 7, 9, 8. Client 8 leaves after 200 and client 9 after 101, so client 7
    // finishes alone with 3 and 4.
    EXPECT_EQ(drain(turns), (std::vector<int>{1, 100, 200, 2, 101, 3, 4}));
    EXPECT_TRUE(turns.empty());
}

TEST(X11RequestorTurnsTest, AClientThatComesBackQueuesBehindTheOthers) {
    X11RequestorTurns<int> turns;
    (void)turns.push(1, 10, unbounded);
    (void)turns.push(2, 20, unbounded);
    (void)turns.push(2, 21, unbounded);
    EXPECT_EQ(turns.pop(), 10);
    (void)turns.push(1, 11, unbounded);  // client 1 had nothing waiting: it comes after client 2's turn
    EXPECT_EQ(drain(turns), (std::vector<int>{20, 11, 21}));
    EXPECT_EQ(turns.pop(), std::nullopt);
}

TEST(X11RequestorTurnsTest, AClientAtItsLimitLosesItsOldestWorkOnly) {
    X11RequestorTurns<int> turns;
    EXPECT_EQ(turns.push(1, 10, 2), std::nullopt);
    EXPECT_EQ(turns.push(1, 11, 2), std::nullopt);
    EXPECT_EQ(turns.push(2, 20, 2), std::nullopt);
    // Dropping 10 does not cost client 1 its turn: 12 still comes out before 20.
    EXPECT_EQ(turns.push(1, 12, 2), 10);
    EXPECT_EQ(turns.push(1, 13, 2), 11);
    EXPECT_EQ(drain(turns), (std::vector<int>{12, 20, 13}));
}

}  // namespace
}  // namespace corvale::x11
