/*
 * Checks how sequences of chunks are joined, without a display. Each case feeds its chunks in
 * order to a fresh reception, and the final progress is compared with the expected one; type and
 * data are compared only for a completed transfer.
 */
#include "CorvaleCore/platform/x11/X11IncrementalReception.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace corvale::x11 {
namespace {

using Progress = X11IncrementalReception::Progress;

// The values only need to differ from each other and from XCB_ATOM_NONE; `other` is the one left
// out of the accepted types.
constexpr xcb_atom_t utf8 = 300, html = 301, other = 302;

struct Chunk {
    xcb_atom_t type;
    std::string bytes;
};

TEST(X11IncrementalReceptionTest, PutsChunksTogetherOnlyOfOneAcceptedTypeWithinTheLimit) {
    struct Case {
        const char* name;
        std::vector<Chunk> chunks;
        std::uint64_t byteLimit;
        // What the last chunk must return; each one before it must return `awaitingChunk`.
        Progress last;
        std::string data;  // when complete
    };
    // With a limit of 5, "abc" leaves room for 2 bytes: "de" fits exactly and the closing chunk
    // needs no room, while "def" is one byte too many.
    const Case cases[] = {
        {"chunks then the closing empty chunk",
         {{utf8, "ab"}, {utf8, "cd"}, {utf8, ""}},
         10,
         Progress::complete,
         "abcd"},
        {"an empty first chunk is an empty transfer", {{html, ""}}, 10, Progress::complete, ""},
        {"the closing chunk may name no type", {{utf8, "ab"}, {XCB_ATOM_NONE, ""}}, 10, Progress::complete, "ab"},
        {"a first chunk of a type not accepted", {{other, "ab"}}, 10, Progress::refused, ""},
        {"a first chunk of no type", {{XCB_ATOM_NONE, ""}}, 10, Progress::refused, ""},
        {"a chunk that changes the type", {{utf8, "ab"}, {html, "cd"}}, 10, Progress::refused, ""},
        {"exactly the limit", {{utf8, "abc"}, {utf8, "de"}, {utf8, ""}}, 5, Progress::complete, "abcde"},
        {"one byte beyond the limit", {{utf8, "abc"}, {utf8, "def"}}, 5, Progress::exceedsLimit, ""},
        {"a limit of nothing", {{utf8, "a"}}, 0, Progress::exceedsLimit, ""},
    };
    const xcb_atom_t accepted[] = {utf8, html};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        X11IncrementalReception reception(accepted, c.byteLimit);
        Progress progress = Progress::awaitingChunk;
        for (const Chunk& chunk : c.chunks) {
            // Stops a case that goes on after its transfer is over, when no further chunk may be
            // given.
            ASSERT_EQ(progress, Progress::awaitingChunk);
            progress = reception.receive(chunk.type, byteViewOf(chunk.bytes));
        }
        EXPECT_EQ(progress, c.last);
        if (c.last == Progress::complete) {
            // The first chunk's type must stay, even where the closing chunk names none.
            EXPECT_EQ(reception.type(), c.chunks.front().type);
            EXPECT_EQ(stringOf(reception.takeData()), c.data);
        }
    }
}

TEST(X11IncrementalReceptionTest, TheNextChunkMayHoldWhatTheLimitLeaves) {
    const xcb_atom_t accepted[] = {utf8};
    X11IncrementalReception reception(accepted, 8);
    EXPECT_EQ(reception.remainingBytes(), 8u);
    ASSERT_EQ(reception.receive(utf8, byteViewOf("abc")), Progress::awaitingChunk);
    // The 3 bytes taken leave 8 - 3 = 5.
    EXPECT_EQ(reception.remainingBytes(), 5u);
}

}  // namespace
}  // namespace corvale::x11
