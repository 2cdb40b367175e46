/*
 * Tests the monitor's decisions without a desktop: a memory pasteboard serves as the clipboard, a
 * scripted reader holds each capture until the test answers it, and a scripted workspace supplies
 * the applications and their notifications. The main queue is pumped by hand, so virtual time
 * moves just where a test advances it, and a test can act between a poll's request and the
 * completion of its answer. The usual course is to start and answer the origin read, copy, let a
 * poll run, answer it, and compare `delivered`. Requests add up over a reader's life, so counts
 * include the origin read at the start.
 */
#include "CorvaleCore/capture/CaptureError.h"
#include "CorvaleCore/capture/ClipboardMonitor.h"
#include "CorvaleCore/capture/ClipboardMonitorIntl.h"

#include "CorvaleCore/capture/CaptureDefaults.h"
#include "CorvaleCore/platform/MemoryPasteboard.h"
#include "CorvaleCore/platform/PasteboardRegistry.h"
#include "CorvaleCore/runtime/ManualMainQueue.h"
#include "tests/support/ScriptedClipboardReader.h"
#include "tests/support/ScriptedWorkspace.h"

#include <gtest/gtest.h>

#include <atomic>

namespace corvale {
namespace {

using testing::ScriptedApplication;
using testing::ScriptedClipboardReader;
using testing::ScriptedWorkspace;

// Virtual time on the manual queue: advancing by `pollInterval * 4` gives the timer four chances
// to poll without any real waiting.
constexpr Duration pollInterval{0.5};
constexpr std::string_view passwordManagerIdentifier = "org.keepassxc.KeePassXC";
constexpr std::string_view editorIdentifier = "org.gnome.TextEditor";

/// What the three callbacks received, in order.
struct Delivered {
    // Each callback fills a list of its own, so the order is kept within a list but not between
    // the three.
    std::vector<std::pair<std::optional<std::string>, std::int64_t>> changes;
    std::vector<std::string> failures;
    std::vector<std::optional<ClipboardItem>> newContent;
};

/// The texts of delivered items; "<nothing>" for an empty delivery.
std::vector<std::string> textsOf(const std::vector<std::optional<ClipboardItem>>& items) {
    // An item without text gives "<no text>", which keeps it apart from a delivery that carried no
    // item at all.
    std::vector<std::string> texts;
    for (const auto& item : items)
        texts.push_back(item ? item->text().value_or("<no text>") : "<nothing>");
    return texts;
}

// An answer with just the change count filled in. The tests use it to pass a count that does not
// fit the request, or to add an item by hand.
Result<ClipboardReadResult> resultFor(std::int64_t changeCount) {
    ClipboardReadResult result;
    result.changeCount = changeCount;
    return result;
}

/// A monitor of a memory clipboard, with a reader and a workspace that the test drives, on a main
/// queue pumped by hand.
class ClipboardMonitorTest : public ::testing::Test {
public:
    void SetUp() override {
        // The counter gives each test a board of its own. `makeMonitor` opens the board again by
        // name and has to reach this same object, so two tests using one name could see each
        // other's contents.
        static std::atomic<int> boards{0};
        auto opened = openPasteboard("memory:monitor-" + std::to_string(boards++));
        ASSERT_TRUE(opened) << opened.error().message;
        board = std::dynamic_pointer_cast<MemoryPasteboard>(*opened);
        makeMonitor(std::make_shared<ScriptedClipboardReader>());
    }

    /// A new monitor of the clipboard, in place of the one there was.
    void makeMonitor(std::shared_ptr<ScriptedClipboardReader> scriptedReader) {
        reader = std::move(scriptedReader);
        auto made = ClipboardMonitor::make(
            queue, pollInterval, board->name(), reader,
            [workspace = workspace] { return sampleApplicationActivity(*workspace); }, workspace);
        ASSERT_TRUE(made) << made.error().message;
        // The fixture lets go of the earlier monitor here. Rules, byte budget and the password
        // setting are not carried over, and the new monitor polls nothing until the test calls
        // `start()`.
        monitor = *made;
        monitor->setOnClipboardChange([this](const std::optional<std::string>& origin, std::int64_t count) {
            delivered.changes.emplace_back(origin, count);
        });
        monitor->setOnCaptureFailure([this](const std::string& message) { delivered.failures.push_back(message); });
        monitor->setOnNewContent(
            [this](const std::optional<ClipboardItem>& item) { delivered.newContent.push_back(item); });
    }

    /// Another application copies `text`, with extra representations: the clipboard changes as its
    /// owner does, not through a write of this process.
    void copy(std::string_view text, std::vector<NewPasteboardItem::Representation> extra = {}) {
        NewPasteboardItem item;
        ASSERT_TRUE(item.setString(text, ClipboardItem::utf8TextType));
        for (auto& representation : extra)
            ASSERT_TRUE(item.setData(representation.data, representation.type));
        // The provider holds its own copy of `item`, because a reader may ask for the data long
        // after this function has returned.
        board->provideItems({{item.types(), [item](std::string_view type) { return item.dataForType(type); }}});
    }

    /// Starts the monitor and lets its first poll learn the origin of what is on the clipboard.
    void startAndObserve() {
        monitor->start();
        queue->advance(pollInterval);
        ASSERT_EQ(reader->waitingCount(), 1u);
        reader->answerFrom(*board);
        queue->runUntilIdle();
        // Drops the origin report of the first poll, so a test compares just what it caused
        // itself. The reader's request list is not reset: the origin read stays at index 0 and the
        // first capture after it is index 1.
        delivered = {};
    }

    /// Lets the timer poll once, when no notification already did.
    void pollIfIdle() {
        if (reader->waitingCount() == 0) queue->advance(pollInterval);
    }

    /// Answers the capture in flight from the clipboard as it is and runs its completion.
    void answerCapture() {
        ASSERT_EQ(reader->waitingCount(), 1u);
        // The answer is taken from the board as it is now, not as it was when the capture was
        // requested. A copy made in between therefore gives the answer a newer change count than
        // the request, which is how the tests provoke a dropped result.
        reader->answerFrom(*board);
        queue->runUntilIdle();
    }

    std::shared_ptr<ManualMainQueue> queue = std::make_shared<ManualMainQueue>();
    std::shared_ptr<ScriptedWorkspace> workspace = std::make_shared<ScriptedWorkspace>();
    std::shared_ptr<MemoryPasteboard> board;
    std::shared_ptr<ScriptedClipboardReader> reader;
    std::shared_ptr<ClipboardMonitor> monitor;
    Delivered delivered;
};

TEST_F(ClipboardMonitorTest, FirstPollAfterStartReadsOnlyTheOriginOfUnchangedContents) {
    copy("already there", {{std::string(ClipboardItem::originPasteboardType), bytesOf("TOKEN-7")}});
    // The monitor made in `SetUp` would see the copy as a new change. One constructed after the
    // copy records the present change count as its starting point, so its first poll has nothing
    // but the origin left to learn.
    makeMonitor(std::make_shared<ScriptedClipboardReader>());
    monitor->start();
    queue->advance(pollInterval);

    ASSERT_EQ(reader->requests().size(), 1u);
    const ClipboardReadRequest request = reader->requests()[0];
    EXPECT_TRUE(request.originOnly);
    EXPECT_EQ(request.name, board->name());
    EXPECT_EQ(request.changeCount, board->changeCount());
    answerCapture();
    EXPECT_EQ(delivered.changes, (decltype(delivered.changes){{"TOKEN-7", board->changeCount()}}));
    EXPECT_TRUE(delivered.newContent.empty());
    EXPECT_TRUE(delivered.failures.empty());

    // Polls without a change read nothing more.
    queue->advance(pollInterval * 10);
    EXPECT_EQ(reader->requests().size(), 1u);
}

// `description` names the case, `text` to `maxPayloadBytes` set up the copy and the monitor, and
// `origin`, `newContent` and `failures` say what the callbacks must receive. The designated
// initialisers below have to follow this order of the fields.
struct DeliveryCase {
    std::string description;
    std::string text;
    std::vector<NewPasteboardItem::Representation> extra = {};
    bool includeSensitive = false;
    std::int64_t maxPayloadBytes = ClipboardMonitor::defaultMaxPayloadBytes;
    std::optional<std::string> origin = std::nullopt;
    std::vector<std::string> newContent;
    std::size_t failures = 0;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case by name instead
// of dumping its bytes.
void PrintTo(const DeliveryCase& c, std::ostream* out) { *out << c.description; }

class ClipboardMonitorDeliveryTest : public ClipboardMonitorTest, public ::testing::WithParamInterface<DeliveryCase> {};

TEST_P(ClipboardMonitorDeliveryTest, ReportsEachChangeOnce) {
    const DeliveryCase& c = GetParam();
    monitor->setIncludeSensitiveContent(c.includeSensitive);
    monitor->setMaxPayloadBytes(c.maxPayloadBytes);
    startAndObserve();

    copy(c.text, c.extra);
    queue->advance(pollInterval);
    ASSERT_EQ(reader->requests().size(), 2u);
    // Index 0 is the origin read at the start, index 1 this change. The request is a full one even
    // for the case with a token: `copy` does not go through the process's own write path, so the
    // monitor has to find the token in the answer.
    EXPECT_FALSE(reader->requests()[1].originOnly);
    EXPECT_EQ(reader->requests()[1].includeSensitive, c.includeSensitive);
    answerCapture();

    EXPECT_EQ(delivered.changes, (decltype(delivered.changes){{c.origin, board->changeCount()}}));
    EXPECT_EQ(textsOf(delivered.newContent), c.newContent);
    EXPECT_EQ(delivered.failures.size(), c.failures);
    if (c.failures > 0) {
        EXPECT_EQ(delivered.failures[0], ClipboardMonitorIntl::storageLimitExceeded());
    }

    // The change counts as handled whether it was delivered, withheld or refused, so four more
    // intervals must not lead to another read.
    queue->advance(pollInterval * 4);
    EXPECT_EQ(reader->requests().size(), 2u) << "an unchanged clipboard is read again";
}

// Added to a copy to mark it as a password. The two password cases differ in `includeSensitive`
// alone: off gives an empty delivery, on gives the text.
const NewPasteboardItem::Representation concealedMarker{std::string(ClipboardItem::concealedPasteboardType),
                                                        bytesOf("")};

// The descriptions become parts of the test names, so they have to be unique and made of letters
// and digits. In the last case the 23 bytes of "too long for the budget" meet a budget of 4, which
// gives both one failure message and one empty delivery.
INSTANTIATE_TEST_SUITE_P(
    Changes, ClipboardMonitorDeliveryTest,
    ::testing::Values(DeliveryCase{.description = "PlainText", .text = "hello", .newContent = {"hello"}},
                      DeliveryCase{.description = "OwnWriteIsRecognisedNotCaptured",
                                   .text = "restored",
                                   .extra = {{std::string(ClipboardItem::originPasteboardType), bytesOf("TOKEN-1")}},
                                   .origin = "TOKEN-1",
                                   .newContent = {"<nothing>"}},
                      DeliveryCase{.description = "PasswordWhileNotAllowed",
                                   .text = "s3cret",
                                   .extra = {concealedMarker},
                                   .newContent = {"<nothing>"}},
                      DeliveryCase{.description = "PasswordWhileAllowed",
                                   .text = "s3cret",
                                   .extra = {concealedMarker},
                                   .includeSensitive = true,
                                   .newContent = {"s3cret"}},
                      DeliveryCase{.description = "OverTheByteBudget",
                                   .text = "too long for the budget",
                                   .maxPayloadBytes = 4,
                                   .newContent = {"<nothing>"},
                                   .failures = 1}),
    [](const auto& info) { return info.param.description; });

TEST_F(ClipboardMonitorTest, RequestsCarryTheByteBudgetClamped) {
    // Each pair is the budget set and the limit sent. The setter stores the value as it is; the
    // clamping shows in the request, so -5 is sent as 0, 1'000 stays 1'000, and 100'000'000 comes
    // down to `payloadByteLimit`.
    const std::vector<std::pair<std::int64_t, std::int64_t>> cases = {
        {100'000'000, CaptureDefaults::payloadByteLimit},
        {CaptureDefaults::payloadByteLimit, CaptureDefaults::payloadByteLimit},
        {1'000, 1'000},
        {0, 0},
        {-5, 0},
    };
    startAndObserve();
    for (const auto& [budget, sent] : cases) {
        monitor->setMaxPayloadBytes(budget);
        // Each round needs a fresh copy, since an unchanged clipboard is not read again and no
        // request would carry the new budget.
        copy("text");
        queue->advance(pollInterval);
        ASSERT_EQ(reader->waitingCount(), 1u);
        EXPECT_EQ(reader->requests().back().byteLimit, sent) << budget;
        answerCapture();
    }
}

/// A script step: what happens in the workspace and on the clipboard.
using Script = std::function<void(ClipboardMonitorTest&)>;

// `blockedAtPoll` and `blocked` differ when the pause begins after the request: the contents were
// asked for in full, but the answer must still be withheld. Both flags are false for a copy that
// is delivered as usual.
struct PauseCase {
    std::string description;
    std::vector<IgnoredApplication> rules;
    Script beforePoll;           // ends with the copy; a notification may poll at once
    Script duringCapture = {};   // while the capture is being read
    bool blockedAtPoll = false;  // the request asks for the origin only
    bool blocked = false;        // no content is delivered
    bool pausedAfterwards = false;
};

void PrintTo(const PauseCase& c, std::ostream* out) { *out << c.description; }

class ClipboardMonitorPauseTest : public ClipboardMonitorTest, public ::testing::WithParamInterface<PauseCase> {
public:
    // Both are set at the start of the test body rather than in `SetUp`, so the scripts may use
    // them just because they run after that.
    std::shared_ptr<ScriptedApplication> passwordManager;
    std::shared_ptr<ScriptedApplication> editor;
};

TEST_P(ClipboardMonitorPauseTest, NeverCapturesAChangeMadeDuringAPause) {
    const PauseCase& c = GetParam();
    // Both applications run and the editor is in front when the monitor starts. A running rule for
    // the password manager therefore pauses capture from the beginning, while a foreground rule
    // takes effect once a script brings it to the front.
    editor = workspace->launch(std::string(editorIdentifier));
    passwordManager = workspace->launch(std::string(passwordManagerIdentifier));
    workspace->activate(editor);
    monitor->setIgnoredApplications(c.rules);
    startAndObserve();

    c.beforePoll(*this);
    pollIfIdle();
    ASSERT_EQ(reader->waitingCount(), 1u);
    EXPECT_EQ(reader->requests().back().originOnly, c.blockedAtPoll);
    EXPECT_EQ(reader->requests().back().changeCount, board->changeCount());
    if (c.duringCapture) c.duringCapture(*this);
    answerCapture();

    // Blocked or not, the origin and count are reported once and the content handler is called
    // once; a block shows as an empty delivery, not as a missing one.
    EXPECT_EQ(delivered.changes, (decltype(delivered.changes){{std::nullopt, board->changeCount()}}));
    EXPECT_EQ(textsOf(delivered.newContent), std::vector<std::string>{c.blocked ? "<nothing>" : "copied"});
    EXPECT_TRUE(delivered.failures.empty());
    EXPECT_EQ(monitor->pauseReason().value().has_value(), c.pausedAfterwards);
}

// This rule and the next name the same application and differ in the condition alone. With the
// password manager behind the editor, the running rule matches and the foreground rule does not.
const IgnoredApplication foregroundRule{passwordManagerIdentifier, "KeePassXC",
                                        IgnoredApplication::Condition::foreground};
const IgnoredApplication runningRule{passwordManagerIdentifier, "KeePassXC", IgnoredApplication::Condition::running};

// The cases cover a pause at the poll, a pause that ended before the poll, and a pause that began
// while the capture was being read.
INSTANTIATE_TEST_SUITE_P(
    IgnoredApplications, ClipboardMonitorPauseTest,
    ::testing::Values(PauseCase{.description = "NoRules",
                                .rules = {},
                                .beforePoll = [](ClipboardMonitorTest& t) { t.copy("copied"); }},
                      PauseCase{.description = "IgnoredApplicationInFront",
                                .rules = {foregroundRule},
                                .beforePoll =
                                    [](ClipboardMonitorTest& t) {
                                        // A `Script` takes the base fixture; the cast holds
                                        // because the test body passes itself, which is a
                                        // `ClipboardMonitorPauseTest`.
                                        auto& self = static_cast<ClipboardMonitorPauseTest&>(t);
                                        t.workspace->activate(self.passwordManager);
                                        t.copy("copied");
                                    },
                                .blockedAtPoll = true,
                                .blocked = true,
                                .pausedAfterwards = true},
                      PauseCase{.description = "ForegroundRuleForAnApplicationBehind",
                                .rules = {foregroundRule},
                                .beforePoll = [](ClipboardMonitorTest& t) { t.copy("copied"); }},
                      PauseCase{.description = "RunningRuleForAnApplicationBehind",
                                .rules = {runningRule},
                                .beforePoll = [](ClipboardMonitorTest& t) { t.copy("copied"); },
                                .blockedAtPoll = true,
                                .blocked = true,
                                .pausedAfterwards = true},
                      PauseCase{.description = "CopiedInIgnoredApplicationThenLeftBeforeThePoll",
                                .rules = {foregroundRule},
                                .beforePoll =
                                    [](ClipboardMonitorTest& t) {
                                        auto& self = static_cast<ClipboardMonitorPauseTest&>(t);
                                        t.workspace->activate(self.passwordManager);
                                        t.copy("copied");
                                        // This switch is announced and polls at once, while the
                                        // poll for the reported copy still waits on the queue. The
                                        // poll finds the editor in front, yet the change was made
                                        // during the pause, so it may ask for the origin alone.
                                        t.workspace->activate(self.editor);
                                    },
                                .blockedAtPoll = true,
                                .blocked = true},
                      PauseCase{.description = "CopiedInIgnoredApplicationThenLeftUnannounced",
                                .rules = {foregroundRule},
                                .beforePoll =
                                    [](ClipboardMonitorTest& t) {
                                        auto& self = static_cast<ClipboardMonitorPauseTest&>(t);
                                        t.workspace->activate(self.passwordManager);
                                        t.copy("copied");
                                        // With `false` the workspace sends no notification. The
                                        // next poll is the first to find the editor in front, and
                                        // it must still hold the change against the pause that was
                                        // known until then.
                                        t.workspace->activate(self.editor, false);
                                    },
                                .blockedAtPoll = true,
                                .blocked = true},
                      PauseCase{.description = "CopiedWhileIgnoredApplicationRanThenItQuit",
                                .rules = {runningRule},
                                .beforePoll =
                                    [](ClipboardMonitorTest& t) {
                                        auto& self = static_cast<ClipboardMonitorPauseTest&>(t);
                                        t.queue->advance(pollInterval);  // the pause is published
                                        t.copy("copied");
                                        // The password manager no longer runs when this
                                        // notification polls, so the running rule has stopped
                                        // matching; the block has to come from the pause that was
                                        // in force when the copy was made.
                                        t.workspace->terminate(self.passwordManager);
                                    },
                                .blockedAtPoll = true,
                                .blocked = true},
                      PauseCase{.description = "IgnoredApplicationComesToFrontDuringTheCapture",
                                .rules = {foregroundRule},
                                .beforePoll = [](ClipboardMonitorTest& t) { t.copy("copied"); },
                                .duringCapture =
                                    [](ClipboardMonitorTest& t) {
                                        auto& self = static_cast<ClipboardMonitorPauseTest&>(t);
                                        // The full capture is already under way and no
                                        // notification tells of the switch, so the activity has to
                                        // be sampled again on completion. Otherwise "copied" would
                                        // be delivered.
                                        t.workspace->activate(self.passwordManager, false);
                                    },
                                .blocked = true,
                                .pausedAfterwards = true},
                      PauseCase{.description = "RuleAddedDuringTheCaptureForTheApplicationThatWasInFront",
                                .rules = {},
                                .beforePoll = [](ClipboardMonitorTest& t) { t.copy("copied"); },
                                .duringCapture =
                                    [](ClipboardMonitorTest& t) {
                                        // The rules change twice while the answer is awaited.
                                        // First the password manager, now in front, is ignored;
                                        // then the editor returns and is ignored in its place. The
                                        // editor was also in front when the capture was requested,
                                        // so the result is withheld, and the pause goes on because
                                        // the editor is in front at the end.
                                        auto& self = static_cast<ClipboardMonitorPauseTest&>(t);
                                        t.workspace->activate(self.passwordManager, false);
                                        t.monitor->setIgnoredApplications({foregroundRule});
                                        t.workspace->activate(self.editor, false);
                                        t.monitor->setIgnoredApplications(
                                            {IgnoredApplication(editorIdentifier, "Editor")});
                                    },
                                .blocked = true,
                                .pausedAfterwards = true}),
    [](const auto& info) { return info.param.description; });

TEST_F(ClipboardMonitorTest, AssigningRulesPublishesThePauseAtOnceAndOnlyOnChange) {
    workspace->activate(workspace->launch(std::string(passwordManagerIdentifier)));
    int announcements = 0;
    std::vector<std::optional<CapturePauseReason>> published;
    Subscription announced = monitor->objectWillChange().subscribe([&] { ++announcements; });
    Subscription observed = monitor->pauseReason().subscribe(
        changesOnly<std::optional<CapturePauseReason>>([&](const auto& reason) { published.push_back(reason); }));

    monitor->setIgnoredApplications({foregroundRule});
    // The same rules give the same pause reason, so this second assignment must neither announce
    // nor publish anything.
    monitor->setIgnoredApplications({foregroundRule});
    EXPECT_EQ(published, (std::vector<std::optional<CapturePauseReason>>{CapturePauseReason{foregroundRule}}));
    monitor->setIgnoredApplications({});
    EXPECT_EQ(published.size(), 2u);
    EXPECT_EQ(published.back(), std::nullopt);
    // Three assignments but two changes: nothing to paused, and paused to nothing. The
    // announcements do not pass through `changesOnly`, so this count shows that the repeated
    // assignment was not announced either.
    EXPECT_EQ(announcements, 2);
    EXPECT_EQ(reader->requests().size(), 0u) << "assigning rules reads nothing";
}

TEST_F(ClipboardMonitorTest, ChangeDuringTheCaptureDropsItsResultAndTheNextPollTakesTheNewerOne) {
    startAndObserve();
    copy("first");
    queue->advance(pollInterval);
    // Copied while the capture of "first" is in flight. The answer below is read from the board as
    // it then is, so its count no longer fits the request, and neither an origin nor contents may
    // be reported from it.
    copy("second");
    queue->advance(pollInterval * 3);
    EXPECT_EQ(reader->requests().size(), 2u) << "a poll started a second capture while one was in flight";
    answerCapture();
    EXPECT_TRUE(delivered.changes.empty());
    EXPECT_TRUE(delivered.newContent.empty());

    queue->advance(pollInterval);
    answerCapture();
    EXPECT_EQ(delivered.changes, (decltype(delivered.changes){{std::nullopt, board->changeCount()}}));
    EXPECT_EQ(textsOf(delivered.newContent), std::vector<std::string>{"second"});
}

// A pasteboard that reports its changes is captured without waiting for the timer, and a burst of
// changes during a capture is taken up as soon as that capture ends, all at the same virtual time.
TEST_F(ClipboardMonitorTest, ReportedChangesArePolledAtOnceAndABurstRightAfterTheCapture) {
    startAndObserve();
    const Duration started = queue->now();
    copy("first");
    queue->runUntilIdle();
    ASSERT_EQ(reader->waitingCount(), 1u);
    EXPECT_FALSE(reader->requests().back().originOnly);

    copy("second");
    copy("third");
    queue->runUntilIdle();
    EXPECT_EQ(reader->waitingCount(), 1u) << "a second capture started while one was in flight";
    answerCapture();  // the clipboard moved on: this answer is dropped and the newest is polled
    ASSERT_EQ(reader->waitingCount(), 1u);
    EXPECT_EQ(reader->requests().back().changeCount, board->changeCount());
    answerCapture();

    // "first" was requested but answered after the clipboard had moved on, and "second" was
    // replaced before a poll could ask for it, so just the newest copy of the burst arrives.
    EXPECT_EQ(textsOf(delivered.newContent), std::vector<std::string>{"third"});
    // The virtual clock has not moved since the start of the test, so the timer cannot have made
    // these polls.
    EXPECT_EQ(queue->now(), started);
    EXPECT_EQ(reader->requests().size(), 3u);  // origin at start, "first", "third"
}

// This process's own writes go through the pasteboard the monitor watches: the change each makes is
// known with its origin, and no capture is started for it; other changes are read as ever.
TEST_F(ClipboardMonitorTest, OwnWritesAreKnownWithoutReadingTheClipboard) {
    startAndObserve();
    // Writes with `writeObjects`, the path that the monitor follows as this process's own, unlike
    // `copy`. Pumping the queue afterwards runs the poll that had to wait for the write to end.
    const auto write = [&](std::string_view text, std::optional<std::string_view> origin) {
        NewPasteboardItem item;
        ASSERT_TRUE(item.setString(text, ClipboardItem::utf8TextType));
        if (origin) {
            ASSERT_TRUE(item.setString(*origin, ClipboardItem::originPasteboardType));
        }
        board->writeObjects({item}, nullptr);
        queue->runUntilIdle();
    };

    write("restored", "TOKEN-OWN");
    EXPECT_EQ(reader->waitingCount(), 0u);
    EXPECT_EQ(delivered.changes, (decltype(delivered.changes){{"TOKEN-OWN", board->changeCount()}}));
    EXPECT_EQ(delivered.newContent, (std::vector<std::optional<ClipboardItem>>{std::nullopt}));
    queue->advance(pollInterval * 4);
    // The origin read made in `startAndObserve` is the one request; the own write was settled from
    // its change count and the token it wrote.
    EXPECT_EQ(reader->requests().size(), 1u) << "only the origin at start was read";

    // A write without a token tells nothing: its change is read.
    write("unmarked", std::nullopt);
    ASSERT_EQ(reader->waitingCount(), 1u);
    answerCapture();

    // Another application's copy after an own write is read.
    write("restored again", "TOKEN-OWN-2");
    copy("copied elsewhere");
    queue->runUntilIdle();
    // The monitor knows the own write by its exact change count. The copy after it has a later
    // count, so it is not covered by that knowledge and has to be read.
    ASSERT_EQ(reader->waitingCount(), 1u);
    EXPECT_EQ(reader->requests().back().changeCount, board->changeCount());
    answerCapture();
    EXPECT_EQ(textsOf(delivered.newContent).back(), "copied elsewhere");
}

TEST_F(ClipboardMonitorTest, ReportedChangeIsNotPolledOnceTheMonitorStopped) {
    startAndObserve();
    copy("first");  // its poll waits on the main queue
    // The poll for "first" is already queued and stays there. When it runs it has to notice that
    // the monitor has stopped, and must ask the reader for nothing.
    monitor->stop();
    queue->runUntilIdle();
    EXPECT_EQ(reader->waitingCount(), 0u);
    copy("second");  // no longer observed
    queue->runUntilIdle();
    EXPECT_EQ(reader->waitingCount(), 0u);
    EXPECT_EQ(reader->requests().size(), 1u);
}

TEST_F(ClipboardMonitorTest, ResultsThatDoNotFitTheirPollAreDroppedOrReported) {
    // There is no field for expected contents, because all three answers must lead to no delivery,
    // not even an empty one.
    struct Case {
        std::string description;
        std::function<Result<ClipboardReadResult>(std::int64_t count)> answer;
        std::vector<std::string> failures;
        std::size_t changes;
    };
    // A failed read reports its message but no change. An answer for `count - 1` belongs to other
    // contents and is dropped silently. A password item that arrives once the setting is off is
    // withheld, while its origin is still reported, hence the one change.
    const std::vector<Case> cases = {
        {"HelperFailed",
         [](std::int64_t) { return fail(corvaleError(ErrorDomain::capture, "helper died")); },
         {"helper died"},
         0},
        {"ResultForAnotherCount", [](std::int64_t count) { return resultFor(count - 1); }, {}, 0},
        {"SensitiveItemAfterTheSettingWasTurnedOff",
         [](std::int64_t count) {
             ClipboardItem item(Uuid::random(), Date::now(),
                                {{{{std::string(ClipboardItem::concealedPasteboardType), {}},
                                   {std::string(ClipboardItem::utf8TextType), bytesOf("pw")}}}},
                                true);
             auto result = resultFor(count);
             result->item = item;
             return result;
         },
         {},
         1},
    };
    startAndObserve();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.description);
        delivered = {};
        // The setting is on when the poll makes its request and off before the answer comes, so
        // the monitor has to judge the item by the setting at completion and not by the one the
        // request carried.
        monitor->setIncludeSensitiveContent(true);
        copy("text");
        queue->advance(pollInterval);
        monitor->setIncludeSensitiveContent(false);
        reader->answer(c.answer(board->changeCount()));
        queue->runUntilIdle();
        EXPECT_EQ(delivered.failures, c.failures);
        EXPECT_EQ(delivered.changes.size(), c.changes);
        EXPECT_TRUE(delivered.newContent.empty());
    }
}

TEST_F(ClipboardMonitorTest, FailureOfABlockedCaptureIsNotReported) {
    workspace->activate(workspace->launch(std::string(passwordManagerIdentifier)));
    monitor->setIgnoredApplications({foregroundRule});
    startAndObserve();
    copy("text");
    queue->advance(pollInterval);
    // The same error that reaches the user in the "HelperFailed" case above stays silent here,
    // because the contents were not going to be captured anyway.
    reader->answer(fail(corvaleError(ErrorDomain::capture, "helper died")));
    queue->runUntilIdle();
    EXPECT_TRUE(delivered.failures.empty());
    EXPECT_TRUE(delivered.newContent.empty());
}

TEST_F(ClipboardMonitorTest, EveryApplicationNotificationPollsAtOnce) {
    const std::vector<std::pair<std::string, Script>> notifications = {
        {"launch", [](ClipboardMonitorTest& t) { (void)t.workspace->launch("org.example.New"); }},
        {"activation", [](ClipboardMonitorTest& t) { t.workspace->activate(t.workspace->launch(std::nullopt)); }},
        {"termination", [](ClipboardMonitorTest& t) { t.workspace->terminate(t.workspace->launch(std::nullopt)); }},
    };
    startAndObserve();
    for (const auto& [name, notify] : notifications) {
        SCOPED_TRACE(name);
        // The queue is not pumped between the copy and the check below, so the poll for the
        // reported change still waits there and the capture must come from a notification.
        copy(name);
        notify(*this);
        ASSERT_EQ(reader->waitingCount(), 1u);
        answerCapture();
        EXPECT_EQ(textsOf(delivered.newContent).back(), name);
    }
}

TEST_F(ClipboardMonitorTest, StopDuringACaptureCancelsItAndTheRestartCapturesThatChange) {
    startAndObserve();
    copy("copied just before the stop");
    queue->advance(pollInterval);
    ASSERT_EQ(reader->waitingCount(), 1u);

    // Cancels the capture in flight. This reader answers a cancellation, so pumping the queue
    // brings that answer back, and it must be dropped as belonging to a stopped monitor.
    monitor->stop();
    queue->runUntilIdle();
    EXPECT_GE(reader->cancellations(), 1);
    EXPECT_EQ(reader->waitingCount(), 0u);
    EXPECT_TRUE(delivered.failures.empty()) << "the cancellation reached the user";
    EXPECT_FALSE(workspace->hasObservers());
    queue->advance(pollInterval * 4);
    // The two requests are the origin read and the cancelled capture.
    EXPECT_EQ(reader->requests().size(), 2u) << "a stopped monitor polled";

    monitor->start();
    queue->advance(pollInterval);
    ASSERT_EQ(reader->waitingCount(), 1u);
    // A full read, because the cancelled change has to count as unhandled again. If it still
    // counted as handled, the restart would ask for the origin alone and this copy would be lost.
    EXPECT_FALSE(reader->requests().back().originOnly);
    answerCapture();
    EXPECT_EQ(textsOf(delivered.newContent), std::vector<std::string>{"copied just before the stop"});
}

TEST_F(ClipboardMonitorTest, StopDuringABlockedCaptureKeepsThatChangeUncaptured) {
    auto passwordManager = workspace->launch(std::string(passwordManagerIdentifier));
    workspace->activate(passwordManager);
    monitor->setIgnoredApplications({foregroundRule});
    startAndObserve();
    copy("secret");
    queue->advance(pollInterval);
    workspace->terminate(passwordManager);  // the pause ends while the capture runs
    monitor->stop();
    queue->runUntilIdle();

    monitor->start();
    queue->advance(pollInterval);
    ASSERT_EQ(reader->waitingCount(), 1u);
    // As in the test before, the change is taken up again after the restart, but here it was made
    // during a pause. The block has to outlast both the end of the pause and the stop, so the
    // request is for the origin alone.
    EXPECT_TRUE(reader->requests().back().originOnly);
    answerCapture();
    EXPECT_EQ(textsOf(delivered.newContent), std::vector<std::string>{"<nothing>"});
}

TEST_F(ClipboardMonitorTest, LateAnswersOfEarlierGenerationsAreDropped) {
    // A reader that does not answer cancellations leaves the first capture waiting after the
    // restart, so its answer can still arrive late.
    makeMonitor(std::make_shared<ScriptedClipboardReader>(/*answersCancellation=*/false));
    startAndObserve();
    copy("before the restart");
    queue->advance(pollInterval);
    monitor->start();  // a restart while the first capture is still on its way
    queue->advance(pollInterval);
    // One request for each start. Both concern the same unchanged clipboard, so the change count
    // cannot tell the answers apart; the monitor has to recognise the earlier one by its
    // generation.
    ASSERT_EQ(reader->waitingCount(), 2u);

    reader->answerFrom(*board);  // the stale one
    queue->runUntilIdle();
    EXPECT_TRUE(delivered.changes.empty());
    EXPECT_TRUE(delivered.newContent.empty());

    reader->answerFrom(*board);
    queue->runUntilIdle();
    EXPECT_EQ(textsOf(delivered.newContent), std::vector<std::string>{"before the restart"});
}

TEST_F(ClipboardMonitorTest, AnswerArrivingAfterTheMonitorIsGoneDoesNothing) {
    makeMonitor(std::make_shared<ScriptedClipboardReader>(/*answersCancellation=*/false));
    startAndObserve();
    copy("late");
    queue->advance(pollInterval);
    std::weak_ptr<ClipboardMonitor> gone = monitor;
    monitor.reset();
    // The fixture held the last strong reference. If the timer, an observer or the pending capture
    // kept another, the monitor would live on here with its polling.
    EXPECT_TRUE(gone.expired());
    EXPECT_GE(reader->cancellations(), 1);
    EXPECT_FALSE(workspace->hasObservers());

    reader->answerFrom(*board);
    queue->runUntilIdle();
    EXPECT_TRUE(delivered.newContent.empty());
    // The timer has to go with the monitor; nothing may stay scheduled that would run without it.
    EXPECT_EQ(queue->scheduledCount(), 0u);
}

TEST(ApplicationActivityTest, SamplesTheFrontAndTheRunningApplicationsThatHaveNotEnded) {
    ScriptedWorkspace workspace;
    auto editor = workspace.launch(std::string(editorIdentifier));
    auto ended = workspace.launch("org.example.Ended");
    (void)workspace.launch(std::nullopt);
    workspace.activate(ended);
    ended->terminated = true;  // ended between the calls: still listed, and still in front
    // The ended application counts neither as in front nor as running, even though the workspace
    // still lists it. The one launched without an identifier is left out as well, so the editor
    // remains as the only entry and the front is empty.
    EXPECT_EQ(sampleApplicationActivity(workspace),
              (ApplicationActivity{std::nullopt, {std::string(editorIdentifier)}}));

    workspace.activate(editor);
    EXPECT_EQ(sampleApplicationActivity(workspace),
              (ApplicationActivity{std::string(editorIdentifier), {std::string(editorIdentifier)}}));
}

}  // namespace
}  // namespace corvale
