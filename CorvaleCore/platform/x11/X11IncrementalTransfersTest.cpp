/*
 * Checks how incremental transfers are limited, replaced and timed out, with made-up window ids
 * and hand-set times in place of an X server and a running clock. Each test fills a fresh table,
 * then looks at the keys that a start or a stall check reports as ended and at what a lookup still
 * finds. The time handed to transferAt decides which transfer has waited longest.
 */
#include "CorvaleCore/platform/x11/X11IncrementalTransfers.h"

#include <gtest/gtest.h>

namespace corvale::x11 {
namespace {

using Key = X11IncrementalTransfers::Key;
using Clock = X11IncrementalTransfers::Clock;
using namespace std::chrono_literals;

/// The resource-id mask of an X.Org server: 21 bits chosen by the client, the rest name it.
constexpr std::uint32_t mask = 0x001FFFFF;
const Clock::time_point start = Clock::time_point{} + 1000h;

/// Window `index` of client `client`.
constexpr xcb_window_t window(std::uint32_t client, std::uint32_t index) { return (client << 21) | (index + 1); }

// Ten bytes at offset 0, so a test can move the offset and see a replacement set it back.
X11IncrementalTransfers::Transfer transferAt(Clock::time_point time) {
    return {XCB_ATOM_STRING, std::make_shared<const Bytes>(Bytes(10)), 0, time};
}

TEST(X11IncrementalTransfersTest, NamesTheClientOfAWindow) {
    // The ids 0x600001 and 0x6002BD differ only in the 21 bits under the mask, while window(4, 0)
    // is 0x800001.
    EXPECT_EQ(requestorClient(window(3, 0), mask), requestorClient(window(3, 700), mask));
    EXPECT_NE(requestorClient(window(3, 0), mask), requestorClient(window(4, 0), mask));
}

TEST(X11IncrementalTransfersTest, AClientOverItsLimitLosesItsLongestWaitingTransferOnly) {
    X11IncrementalTransfers transfers(mask);
    // As old as the oldest transfer of client 1, so a limit that looked past the client would end
    // this one.
    EXPECT_TRUE(transfers.start({window(2, 0), 1}, transferAt(start)).empty());
    for (std::uint32_t index = 0; index < X11IncrementalTransfers::perClientLimit; ++index) {
        EXPECT_TRUE(transfers.start({window(1, index), 1}, transferAt(start + std::chrono::seconds(index))).empty());
    }
    // The first transfer of client 1 took a chunk since, so the second one has waited longest.
    transfers.find({window(1, 0), 1})->lastProgress = start + 9s;

    // Window 0 of client 1 now counts from 9 s and window 1 from 1 s, so window 1 has to go.
    const auto ended = transfers.start({window(1, 99), 1}, transferAt(start + 10s));
    EXPECT_EQ(ended, (std::vector<Key>{{window(1, 1), 1}}));
    EXPECT_EQ(transfers.size(), X11IncrementalTransfers::perClientLimit + 1);
    EXPECT_NE(transfers.find({window(1, 0), 1}), nullptr);
    EXPECT_NE(transfers.find({window(2, 0), 1}), nullptr);  // the other client keeps its transfer
    EXPECT_EQ(transfers.find({window(1, 1), 1}), nullptr);
}

TEST(X11IncrementalTransfersTest, OverTheTotalLimitTheLongestWaitingTransferOfAllEnds) {
    X11IncrementalTransfers transfers(mask);
    // The division must leave no remainder, or the table would not be full at the size check
    // below.
    const std::uint32_t clients = X11IncrementalTransfers::totalLimit / X11IncrementalTransfers::perClientLimit;
    std::uint32_t made = 0;
    for (std::uint32_t client = 1; client <= clients; ++client) {
        for (std::uint32_t index = 0; index < X11IncrementalTransfers::perClientLimit; ++index, ++made) {
            EXPECT_TRUE(
                transfers.start({window(client, index), 7}, transferAt(start + std::chrono::seconds(made))).empty());
        }
    }
    ASSERT_EQ(transfers.size(), X11IncrementalTransfers::totalLimit);

    // The new client has no transfer yet, so only the total limit can end one here.
    const auto ended = transfers.start({window(clients + 1, 0), 7}, transferAt(start + 100s));
    EXPECT_EQ(ended, (std::vector<Key>{{window(1, 0), 7}}));
    EXPECT_EQ(transfers.size(), X11IncrementalTransfers::totalLimit);
    EXPECT_NE(transfers.find({window(clients + 1, 0), 7}), nullptr);
}

TEST(X11IncrementalTransfersTest, AStartUnderTheSameKeyReplacesTheTransfer) {
    X11IncrementalTransfers transfers(mask);
    EXPECT_TRUE(transfers.start({window(1, 0), 5}, transferAt(start)).empty());
    const std::uint64_t first = transfers.find({window(1, 0), 5})->serial;
    transfers.find({window(1, 0), 5})->offset = 4;
    EXPECT_TRUE(transfers.start({window(1, 0), 5}, transferAt(start + 1s)).empty());

    EXPECT_EQ(transfers.size(), 1u);
    // The serial tells the new transfer from the one it replaced, though their keys are equal.
    EXPECT_NE(transfers.find({window(1, 0), 5})->serial, first);
    EXPECT_EQ(transfers.find({window(1, 0), 5})->offset, 0u);
}

TEST(X11IncrementalTransfersTest, EndsStalledTransfersAndTellsWhenTheNextStalls) {
    X11IncrementalTransfers transfers(mask);
    EXPECT_EQ(transfers.nextStall(), std::nullopt);
    (void)transfers.start({window(1, 0), 1}, transferAt(start));
    (void)transfers.start({window(1, 0), 2}, transferAt(start + 3s));
    (void)transfers.start({window(2, 0), 1}, transferAt(start + 5s));
    EXPECT_EQ(transfers.nextStall(), start + X11IncrementalTransfers::stallTimeout);

    // By now the three have waited the timeout plus 3 s, exactly the timeout, and 2 s less than
    // it: reaching the timeout already counts as stalled.
    EXPECT_EQ(transfers.endStalled(start + X11IncrementalTransfers::stallTimeout + 3s),
              (std::vector<Key>{{window(1, 0), 1}, {window(1, 0), 2}}));
    EXPECT_FALSE(transfers.runsFor(window(1, 0)));
    EXPECT_TRUE(transfers.runsFor(window(2, 0)));
    EXPECT_EQ(transfers.nextStall(), start + 5s + X11IncrementalTransfers::stallTimeout);

    transfers.end({window(2, 0), 1});
    EXPECT_TRUE(transfers.empty());
}

}  // namespace
}  // namespace corvale::x11
