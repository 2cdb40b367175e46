#include "CorvaleCore/platform/x11/X11RequestorTurns.h"

#include <gtest/gtest.h>

#include <vector>

namespace corvale::x11 {
namespace {

std::vector<int> drain(X11RequestorTurns<int>& turns) {
    std::vector<int> order;
    while (auto work = turns.pop())
        order.push_back(*work);
    return order;
}

TEST(X11RequestorTurnsTest, ClientsTakeTurnsAndEachKeepsItsOwnOrder) {
    X11RequestorTurns<int> turns;
    for (int work = 1; work <= 4; ++work)
        turns.push(7, work);  // a client that floods
    turns.push(9, 100);
    turns.push(8, 200);
    turns.push(9, 101);
    EXPECT_EQ(turns.waitingFor(7), 4u);
    EXPECT_EQ(turns.waitingFor(9), 2u);
    EXPECT_EQ(turns.waitingFor(5), 0u);

    EXPECT_EQ(drain(turns), (std::vector<int>{1, 100, 200, 2, 101, 3, 4}));
    EXPECT_TRUE(turns.empty());
    EXPECT_EQ(turns.waitingFor(7), 0u);
}

TEST(X11RequestorTurnsTest, AClientThatComesBackQueuesBehindTheOthers) {
    X11RequestorTurns<int> turns;
    turns.push(1, 10);
    turns.push(2, 20);
    turns.push(2, 21);
    EXPECT_EQ(turns.pop(), 10);
    turns.push(1, 11);  // client 1 had nothing waiting: it comes after client 2's turn
    EXPECT_EQ(drain(turns), (std::vector<int>{20, 11, 21}));
    EXPECT_EQ(turns.pop(), std::nullopt);
}

}  // namespace
}  // namespace corvale::x11
