/*
 * Checks that a start-up clipboard read reports an origin token only when the answer fits what the
 * clipboard still holds. One table of cases runs through both the blocking and the asynchronous
 * read, with a reader that answers from its own thread, fails, or stays silent until cancelled. A
 * case first writes to a fresh board, then reads, then compares the observation and the number of
 * cancellations. Two further tests cover a pasteboard name that cannot be opened and a read
 * through the real capture helper.
 */
#include "CorvaleCore/capture/ClipboardOwnershipBootstrap.h"

#include "CorvaleCore/capture/CaptureError.h"
#include "CorvaleCore/platform/PasteboardRegistry.h"
#include "CorvaleCore/runtime/ManualMainQueue.h"
#include "tests/support/PasteboardWrites.h"
#include "tests/support/ScriptedClipboardReader.h"
#include "tests/support/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace corvale {
namespace {

using namespace std::chrono_literals;

/// What the reader does with a request: its answer, or nothing to leave the caller waiting.
using Answer = std::optional<Result<ClipboardReadResult>>;
using Behaviour = std::function<Answer(const ClipboardReadRequest&)>;

/// A reader that answers on a thread of its own, as the capture runner answers on its queue.
class ThreadedReader final : public ClipboardReading {
public:
    explicit ThreadedReader(Behaviour behaviour) : behaviour_(std::move(behaviour)) {}
    ~ThreadedReader() override {
        // A std::thread that is still joinable when destroyed ends the program, and the thread
        // bodies use `this`, so they must finish before the members go.
        for (auto& thread : threads_)
            thread.join();
    }

    void read(ClipboardReadRequest request, Completion completion) override {
        // Recorded on the calling thread before the new thread starts, so a test can inspect
        // `requests` without a lock once read() has returned.
        requests.push_back(request);
        threads_.emplace_back([this, request, completion = std::move(completion)] {
            if (auto answer = behaviour_(request)) {
                completion(*std::move(answer));
            } else {
                // Written on the reader's thread without a lock; cancel() joins that thread before
                // it looks at the field.
                pending_ = completion;
            }
        });
    }

    void cancel() override {
        ++cancellations;
        for (auto& thread : threads_)
            thread.join();
        // Joined threads can't be joined again, so they are dropped here and the destructor finds
        // none left.
        threads_.clear();
        if (pending_) {
            // The late failure reaches a caller that has already given up, which must ignore it.
            // Emptying the field first keeps a second cancel() from answering again.
            std::exchange(pending_, nullptr)(fail(corvaleError(ErrorDomain::capture, "cancelled")));
        }
    }

    std::vector<ClipboardReadRequest> requests;
    std::atomic<int> cancellations{0};

private:
    Behaviour behaviour_;
    Completion pending_;
    std::vector<std::thread> threads_;
};

struct BootstrapCase {
    // Also becomes the test name suffix, so it must be unique and made of letters and digits only.
    std::string description;
    std::optional<std::string> origin;  // the token on the clipboard
    // Left empty, the test answers with readLikeTheHelper() on the case's own board.
    Behaviour behaviour;
    ClipboardOwnershipObservation expected;
    int cancellations = 0;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// BootstrapCase.
void PrintTo(const BootstrapCase& c, std::ostream* out) { *out << c.description; }

class ClipboardOwnershipBootstrapTest : public ::testing::TestWithParam<BootstrapCase> {};

std::shared_ptr<Pasteboard> memoryBoard() {
    // The counter gives a new name per call, so no case sees the contents or change count left by
    // another.
    static std::atomic<int> boards{0};
    return *openPasteboard("memory:bootstrap-" + std::to_string(boards++));
}

// Without an origin the item carries text alone, which stands for another application's write. A
// failed ASSERT leaves only this function, not the test that called it.
void copy(Pasteboard& board, const std::optional<std::string>& origin) {
    NewPasteboardItem item;
    ASSERT_TRUE(item.setString("contents", ClipboardItem::utf8TextType));
    if (origin) {
        ASSERT_TRUE(item.setString(*origin, ClipboardItem::originPasteboardType));
    }
    ASSERT_TRUE(testing::writeAndWait(board, {item}));
}

TEST_P(ClipboardOwnershipBootstrapTest, ReadsTheOriginOnlyWhenTheAnswerFitsTheClipboard) {
    const BootstrapCase& c = GetParam();
    const auto board = memoryBoard();
    copy(*board, c.origin);
    // Taken after the write, since the request is expected to carry the count of the contents
    // being read.
    const std::int64_t count = board->changeCount();
    auto reader = std::make_shared<ThreadedReader>([&](const ClipboardReadRequest& request) {
        return c.behaviour ? c.behaviour(request) : Answer(testing::readLikeTheHelper(*board, request));
    });

    EXPECT_EQ(ClipboardOwnershipBootstrap::read(board->name(), reader, 50ms), c.expected);
    ASSERT_EQ(reader->requests.size(), 1u);
    EXPECT_EQ(reader->requests[0], ClipboardReadRequest::make(board->name(), count, false, 0, true));
    EXPECT_EQ(reader->cancellations, c.cancellations);
}

// The asynchronous form answers the same on the main queue, and once only, also when the answer and
// the time-out both arrive.
TEST_P(ClipboardOwnershipBootstrapTest, AnswersTheSameOnTheMainQueueWithoutBlocking) {
    const BootstrapCase& c = GetParam();
    const auto board = memoryBoard();
    copy(*board, c.origin);
    auto reader = std::make_shared<ThreadedReader>([&](const ClipboardReadRequest& request) {
        return c.behaviour ? c.behaviour(request) : Answer(testing::readLikeTheHelper(*board, request));
    });
    auto mainQueue = std::make_shared<ManualMainQueue>();
    std::vector<ClipboardOwnershipObservation> observations;
    ClipboardOwnershipBootstrap::read(
        board->name(), reader, 6s, mainQueue,
        [&](ClipboardOwnershipObservation observed) { observations.push_back(observed); });
    EXPECT_TRUE(observations.empty());  // nothing before the main queue runs
    // The silent case would never satisfy this wait; its observation comes only from the time-out
    // below.
    if (c.cancellations == 0) {
        ASSERT_TRUE(mainQueue->runUntil([&] { return !observations.empty(); }, 30s));
    }
    // Makes the 6 s time-out fall due. After an answer it finds the completion already taken and
    // returns before cancelling, so one observation and zero cancellations remain. In the silent
    // case it cancels the reader, whose failure answer then finds no completion to call.
    mainQueue->advance(6s);
    ASSERT_EQ(observations.size(), 1u);
    EXPECT_EQ(observations[0], c.expected);
    EXPECT_EQ(reader->cancellations, c.cancellations);
}

// An expected `{}` means no origin and `succeeded` false, unlike ForeignContents, where the read
// succeeds and finds no token.
INSTANTIATE_TEST_SUITE_P(
    Answers, ClipboardOwnershipBootstrapTest,
    ::testing::Values(BootstrapCase{"OwnWrite", "TOKEN-3", {}, {"TOKEN-3", true}},
                      BootstrapCase{"ForeignContents", std::nullopt, {}, {std::nullopt, true}},
                      BootstrapCase{"HelperFailed",
                                    "TOKEN-3",
                                    [](const ClipboardReadRequest&) {
                                        return Answer(fail(corvaleError(ErrorDomain::capture, "crashed")));
                                    },
                                    {}},
                      BootstrapCase{"AnswerForAnotherCount",
                                    "TOKEN-3",
                                    [](const ClipboardReadRequest& request) {
                                        ClipboardReadResult result;
                                        // If the request names count 4, the answer claims 5 and is
                                        // discarded, although its token matches the one on the
                                        // board.
                                        result.changeCount = request.changeCount + 1;
                                        result.origin = "TOKEN-3";
                                        return Answer(result);
                                    },
                                    {}},
                      BootstrapCase{"ClipboardChangedMeanwhile",
                                    "TOKEN-3",
                                    [](const ClipboardReadRequest& request) {
                                        auto board = *openPasteboard(request.name);
                                        ClipboardReadResult result = testing::readLikeTheHelper(*board, request);
                                        // Writes after the answer was taken but before it is
                                        // delivered. The answer still fits the request, so only
                                        // the final comparison with the board's current count can
                                        // reject it.
                                        copy(*board, std::nullopt);
                                        return Answer(result);
                                    },
                                    {}},
                      BootstrapCase{
                          "NoAnswerInTime", "TOKEN-3", [](const ClipboardReadRequest&) { return Answer(); }, {}, 1}),
    [](const auto& info) { return info.param.description; });

TEST(ClipboardOwnershipBootstrapNameTest, UnknownPasteboardIsNotObserved) {
    auto reader = std::make_shared<testing::ScriptedClipboardReader>();
    EXPECT_EQ(ClipboardOwnershipBootstrap::read("no-such-board", reader, 50ms), ClipboardOwnershipObservation{});
    auto mainQueue = std::make_shared<ManualMainQueue>();
    // Starts empty, so the comparison below also proves that the completion ran.
    std::optional<ClipboardOwnershipObservation> observed;
    ClipboardOwnershipBootstrap::read("no-such-board", reader, 50ms, mainQueue,
                                      [&](ClipboardOwnershipObservation observation) { observed = observation; });
    mainQueue->runUntilIdle();
    EXPECT_EQ(observed, ClipboardOwnershipObservation{});
    EXPECT_TRUE(reader->requests().empty());
}

TEST(ClipboardOwnershipBootstrapProcessTest, TheCaptureHelperReadsTheTokenOfASharedClipboard) {
    testing::TemporaryDirectory folder;
    const auto board = openPasteboard("file:" + (folder / "board").string());
    ASSERT_TRUE(board) << board.error().message;
    copy(**board, "TOKEN-9");
    EXPECT_EQ(ClipboardOwnershipBootstrap::read((*board)->name()), (ClipboardOwnershipObservation{"TOKEN-9", true}));
    // Replaces the tokened contents, so the second read must succeed with no origin instead of
    // repeating TOKEN-9.
    copy(**board, std::nullopt);
    EXPECT_EQ(ClipboardOwnershipBootstrap::read((*board)->name()), (ClipboardOwnershipObservation{std::nullopt, true}));
}

}  // namespace
}  // namespace corvale
