/*
 * Runs the paste service against an in-memory clipboard, a scripted workspace and a scripted
 * keyboard, on a main queue the tests drive by hand. Time passes when a test advances the queue,
 * so waits of seconds run at once and at exact check counts. The fixture starts with the terminal
 * in front and the editor as the usual paste target. Its helpers start a copy or a paste and run
 * what is already due; `runChecks` then lets the destination checks happen one interval at a time.
 * Between those steps a test changes the front application, the held modifiers, the clipboard or
 * the validity flag, and then looks at the collected results and the posted keystrokes.
 */
#include "CorvaleCore/paste/PasteService.h"

#include "CorvaleCore/paste/PasteDefaults.h"
#include "CorvaleCore/platform/MemoryPasteboard.h"
#include "CorvaleCore/runtime/ManualMainQueue.h"
#include "tests/support/PasteboardWrites.h"
#include "tests/support/ScriptedKeyboard.h"
#include "tests/support/ScriptedWorkspace.h"

#include <gtest/gtest.h>
#include <unistd.h>

namespace corvale {
namespace {

using PasteResult = PasteService::PasteResult;
using Representation = ClipboardItem::Representation;

/// A memory clipboard that can be told to refuse writes, or to hold them until the test lets them go
/// through, as a clipboard whose writes end later does.
class RefusablePasteboard final : public Pasteboard {
public:
    [[nodiscard]] std::string name() const override { return board.name(); }
    [[nodiscard]] std::int64_t changeCount() override { return board.changeCount(); }
    [[nodiscard]] std::optional<std::vector<std::shared_ptr<const PasteboardItem>>> pasteboardItems() override {
        return board.pasteboardItems();
    }

    /// The representations of every item on the clipboard, in order.
    std::vector<std::vector<Representation>> contents() {
        std::vector<std::vector<Representation>> all;
        const auto items = board.pasteboardItems();
        // `value()` throws when the board gives no item list, so that ends the test instead of
        // passing for an empty clipboard.
        for (const auto& item : items.value()) {
            auto& representations = all.emplace_back();
            for (const std::string& type : item->types())
                representations.push_back({type, item->dataForType(type).value_or(Bytes{})});
        }
        return all;
    }

    /// Makes the writes held so far, in order.
    void finishHeldWrites() {
        // The list is emptied before the loop starts, so a write that a completion sets off is
        // appended to the fresh list and does not disturb the iteration. `holdsWrites` stays as it
        // was, so later writes are held again until the next call.
        for (auto& [items, completion] : std::exchange(heldWrites, {}))
            board.writeObjects(std::move(items), std::move(completion));
    }

    // Public so that a test can write to it directly, as another application would: the change
    // count moves, but `writes` and the refuse and hold switches are bypassed.
    MemoryPasteboard board{"memory:paste-service"};
    bool refusesWrites = false;
    bool holdsWrites = false;
    int writes = 0;
    std::vector<std::pair<std::vector<NewPasteboardItem>, WriteCompletion>> heldWrites;

protected:
    // A refusal is reported before this returns, while `copy` still requires the service's own
    // completion to come later from the main queue.
    void write(std::vector<NewPasteboardItem> items, WriteCompletion completion) override {
        // Counted before the outcome is decided, so refused and held writes count too, and zero
        // means that the service did not even try.
        ++writes;
        if (refusesWrites) {
            completion(std::nullopt);
        } else if (holdsWrites) {
            heldWrites.emplace_back(std::move(items), std::move(completion));
        } else {
            board.writeObjects(std::move(items), std::move(completion));
        }
    }
};

Representation text(std::string_view value) {
    return {std::string(ClipboardItem::utf8TextType), Bytes(value.begin(), value.end())};
}

Representation origin(std::string_view token) {
    return {std::string(ClipboardItem::originPasteboardType), Bytes(token.begin(), token.end())};
}

// Each inner vector becomes one pasteboard item. `{}` therefore gives an item with no pasteboard
// items at all, while `{{text("fine")}, {}}` gives two, the second without representations.
ClipboardItem itemOf(std::vector<std::vector<Representation>> contents, bool isSensitive = false) {
    std::vector<ClipboardItem::Content> items;
    for (auto& representations : contents)
        items.push_back({std::move(representations)});
    return ClipboardItem(Uuid::random(), Date(), std::move(items), isSensitive);
}

class PasteServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        editor = workspace->launch("org.example.Editor");
        terminal = workspace->launch("org.example.Terminal");
        // With the terminal in front, a paste into the editor has to ask for activation and wait.
        // Tests that want the target in front from the start activate it themselves.
        workspace->activate(terminal);
    }

    /// Pastes `item` into `target`, collecting the completions, and runs what is due now: the write
    /// and the steps up to the first destination check.
    void paste(const ClipboardItem& item, std::shared_ptr<RunningApplication> target) {
        // The validity callback reads the fixture's flag each time it is asked, so a test can
        // invalidate a paste that is already waiting.
        service->paste(
            item, std::move(target), [this] { return stillValid; }, nullptr,
            [this](PasteResult result) { results.push_back(result); });
        queue->runUntilIdle();
    }

    /// Copies `item` and runs the main queue until the copy ended: the change count of its write, or
    /// nothing when nothing was written.
    std::optional<std::int64_t> copy(const ClipboardItem& item) {
        // The outer optional tells whether the completion ran, the inner one whether the write
        // succeeded. A single optional could not tell a failed copy from one that has not ended.
        std::optional<std::optional<std::int64_t>> ended;
        service->copyToPasteboard(item, [&](std::optional<std::int64_t> changeCount) { ended = changeCount; });
        EXPECT_FALSE(ended.has_value()) << "completed inside the call, not on the main queue";
        queue->runUntilIdle();
        EXPECT_TRUE(ended.has_value()) << "the copy did not end";
        return ended.value_or(std::nullopt);
    }

    /// Runs the destination checks due within `checks` retry intervals. The margin covers the
    /// rounding of due times that add up the interval check by check.
    void runChecks(int checks) { queue->advance(PasteDefaults::destinationRetryInterval * checks + Duration(1e-9)); }

    // Each entry of `posted` is a whole event sequence, so one paste counts as one although it has
    // four events.
    [[nodiscard]] std::size_t keystrokes() const { return keyboard->posted.size(); }

    std::shared_ptr<ManualMainQueue> queue = std::make_shared<ManualMainQueue>();
    std::shared_ptr<RefusablePasteboard> pasteboard = std::make_shared<RefusablePasteboard>();
    std::shared_ptr<testing::ScriptedWorkspace> workspace = std::make_shared<testing::ScriptedWorkspace>();
    std::shared_ptr<testing::ScriptedKeyboard> keyboard = std::make_shared<testing::ScriptedKeyboard>();
    // Members are initialised in the order they are declared, so the four collaborators must stay
    // above this line.
    std::shared_ptr<PasteService> service = PasteService::make(queue, pasteboard, workspace, keyboard);
    std::shared_ptr<testing::ScriptedApplication> editor;
    std::shared_ptr<testing::ScriptedApplication> terminal;
    ClipboardItem hello = itemOf({{text("hello")}});
    bool stillValid = true;
    // Keeps every completion instead of the latest, so a paste that completed twice would show up.
    std::vector<PasteResult> results;
};

TEST_F(PasteServiceTest, ItemsThatCannotBeWrittenLeaveTheClipboardUntouched) {
    // Goes straight to the board, which gives a known change count and leaves `writes` at zero.
    ASSERT_TRUE(testing::writeAndWait(pasteboard->board, {}));
    const std::int64_t before = pasteboard->changeCount();
    const std::string onePassword(ClipboardItem::sensitivePasteboardTypes[1]);
    // The last two cases put a good pasteboard item in front of the bad one: a single unusable
    // pasteboard item rejects the whole write, not just itself.
    const std::pair<const char*, ClipboardItem> cases[] = {
        {"no pasteboard items", itemOf({})},
        {"a type twice", itemOf({{text("a"), text("b")}})},
        {"only a sensitive marker", itemOf({{text("fine")}, {{onePassword, {}}}})},
        {"a pasteboard item without representations", itemOf({{text("fine")}, {}})},
    };
    for (const auto& [name, item] : cases) {
        EXPECT_EQ(copy(item), std::nullopt) << name;
        EXPECT_EQ(pasteboard->writes, 0) << name;
    }
    EXPECT_EQ(pasteboard->changeCount(), before);
    EXPECT_EQ(service->publication(), std::nullopt);
}

TEST_F(PasteServiceTest, EveryItemCarriesTheOriginTokenAndSensitiveItemsTheConcealedMarker) {
    const std::string concealed(ClipboardItem::concealedPasteboardType);
    const ClipboardItem secret = itemOf({{text("pass"), {concealed, {'k', 'e', 'e', 'p'}}}, {text("word")}}, true);
    ASSERT_TRUE(copy(secret));
    const std::string token = service->publication()->token;
    EXPECT_TRUE(Uuid::parse(token).has_value()) << token;
    // Added markers go after the representations an item already has. The first pasteboard item
    // brought a concealed marker, which keeps its place and data, so it gains just the token; the
    // second gains the token and then an empty marker.
    EXPECT_EQ(pasteboard->contents(),
              (std::vector<std::vector<Representation>>{
                  {text("pass"), {concealed, {'k', 'e', 'e', 'p'}}, origin(token)},  // keeps its own data
                  {text("word"), origin(token), {concealed, {}}},
              }));

    // Sensitive only by the caller's word: every item gets the marker.
    ASSERT_TRUE(copy(itemOf({{text("pin")}}, true)));
    const std::string second = service->publication()->token;
    EXPECT_NE(second, token);
    EXPECT_EQ(pasteboard->contents(),
              (std::vector<std::vector<Representation>>{{text("pin"), origin(second), {concealed, {}}}}));
}

TEST_F(PasteServiceTest, PublicationFollowsTheItemsTokenUntilSomeoneElseWrites) {
    const ClipboardItem captured = itemOf({{text("again"), origin("TOKEN-7")}, {text("second")}});
    const std::optional<std::int64_t> written = copy(captured);
    const std::int64_t version = pasteboard->changeCount();
    EXPECT_EQ(written, version);
    EXPECT_EQ(service->publication(), (PasteService::Publication{"TOKEN-7", version}));
    // Just the first pasteboard item carried the token, yet the second is written with the same
    // one, not with a new one.
    EXPECT_EQ(pasteboard->contents()[1], (std::vector<Representation>{text("second"), origin("TOKEN-7")}));
    EXPECT_EQ(service->publicationVersion("TOKEN-7"), version);
    EXPECT_EQ(service->publicationVersion("TOKEN-8"), std::nullopt);
    EXPECT_EQ(service->publicationVersion(std::nullopt), std::nullopt);

    NewPasteboardItem other;
    ASSERT_TRUE(other.setString("someone else", ClipboardItem::utf8TextType));
    ASSERT_TRUE(testing::writeAndWait(pasteboard->board, {other}));
    // The token still matches; the answer is nothing because the foreign write moved the change
    // count past the publication's version.
    EXPECT_EQ(service->publicationVersion("TOKEN-7"), std::nullopt);
}

TEST_F(PasteServiceTest, RefusedWriteKeepsThePublicationAndReportsRestoreFailed) {
    ASSERT_TRUE(copy(hello));
    // Must be a copy: `publication()` returns a reference, and comparing that with itself later
    // would prove nothing.
    const auto publication = service->publication();
    pasteboard->refusesWrites = true;
    EXPECT_EQ(copy(itemOf({{text("next")}})), std::nullopt);
    EXPECT_EQ(service->publication(), publication);

    paste(hello, editor);
    EXPECT_EQ(results, std::vector{PasteResult::restoreFailed});
}

TEST_F(PasteServiceTest, APasteWaitsForItsWriteAndANewerCopySupersedesItMeanwhile) {
    pasteboard->holdsWrites = true;
    paste(hello, editor);
    // The target is already in front with no modifier held, so the unfinished write is all that
    // keeps the paste from going on.
    workspace->activate(editor);
    runChecks(3);
    EXPECT_TRUE(results.empty());
    EXPECT_EQ(editor->activationRequests, 0) << "nothing happens before the item is on the clipboard";
    pasteboard->finishHeldWrites();
    queue->runUntilIdle();
    runChecks(1);
    EXPECT_EQ(results, std::vector{PasteResult::sent});

    // A copy made while the paste's write is under way ends the paste; both writes land in order.
    results.clear();
    paste(itemOf({{text("pasted")}}), editor);
    std::optional<std::optional<std::int64_t>> copied;
    // Two writes are now held, the paste's and then this one. Letting them go in that order leaves
    // "copied" on the clipboard, and the superseded paste must not act on its own write when it
    // lands.
    service->copyToPasteboard(itemOf({{text("copied")}}), [&](auto changeCount) { copied = changeCount; });
    pasteboard->finishHeldWrites();
    queue->runUntilIdle();
    // Sixty intervals are about three seconds of virtual time, longer than a paste waits at most,
    // so a paste still alive would have completed by now.
    runChecks(60);
    EXPECT_TRUE(results.empty());
    // The one keystroke is from the first half of the test.
    EXPECT_EQ(keystrokes(), 1u);
    ASSERT_TRUE(copied.has_value() && copied->has_value());
    EXPECT_EQ(**copied, pasteboard->changeCount());
    EXPECT_EQ(service->publication()->version, **copied);
    EXPECT_EQ(pasteboard->contents().front().front(), text("copied"));
}

TEST_F(PasteServiceTest, TargetComesToTheFrontAndGetsTheKeystroke) {
    paste(hello, editor);
    EXPECT_TRUE(results.empty());
    // The scripted application just counts the request and does not come to the front by itself,
    // so the next check still finds the terminal there.
    EXPECT_EQ(editor->activationRequests, 1);
    runChecks(1);
    EXPECT_EQ(keystrokes(), 0u);  // not in front yet
    workspace->activate(editor);
    runChecks(1);
    EXPECT_EQ(results, std::vector{PasteResult::sent});
    ASSERT_EQ(keystrokes(), 1u);
    // The events nest: the first key goes down before the second and comes up after it, so the
    // second is pressed and released while the first is held.
    EXPECT_EQ(keyboard->posted[0], (std::vector<KeyEvent>{{37, true}, {55, true}, {55, false}, {37, false}}));
    runChecks(60);
    EXPECT_EQ(results.size(), 1u);
}

TEST_F(PasteServiceTest, EarlyFailures) {
    // Carries the process id of the test itself, which is what makes it this application.
    const auto self = std::make_shared<testing::ScriptedApplication>("org.corvale.Corvale", ::getpid());
    const auto gone = workspace->launch("org.example.Gone");
    workspace->terminate(gone);
    const auto refusing = workspace->launch("org.example.Refusing");
    refusing->refusesActivation = true;

    struct Case {
        const char* name;
        std::shared_ptr<RunningApplication> target;
        bool valid;
        bool mayPost;
        PasteResult result;
        // Whether the item reached the clipboard. Validity is asked before the write, so that case
        // leaves the clipboard alone; the other failures come after it and leave the item there.
        bool written;
    };
    const Case cases[] = {
        {"no longer valid", editor, false, true, PasteResult::interrupted, false},
        {"no target", nullptr, true, true, PasteResult::targetUnavailable, true},
        {"this application", self, true, true, PasteResult::targetUnavailable, true},
        {"target quit", gone, true, true, PasteResult::targetUnavailable, true},
        {"activation refused", refusing, true, true, PasteResult::targetUnavailable, true},
        {"may not post", editor, true, false, PasteResult::accessibilityRequired, true},
    };
    for (const Case& c : cases) {
        results.clear();
        stillValid = c.valid;
        keyboard->mayPost = c.mayPost;
        const std::int64_t before = pasteboard->changeCount();
        paste(itemOf({{text(c.name)}}), c.target);
        // No retry interval has passed yet, so these failures are reported without waiting for a
        // destination check.
        EXPECT_EQ(results, std::vector{c.result}) << c.name;
        EXPECT_EQ(pasteboard->changeCount() != before, c.written) << c.name;
        runChecks(60);
        EXPECT_EQ(results.size(), 1u) << c.name;
    }
    EXPECT_EQ(keystrokes(), 0u);
}

TEST_F(PasteServiceTest, HeldModifiersDelayTheKeystrokeUntilReleased) {
    workspace->activate(editor);
    // Control counts as held as well, although the paste keystroke uses it itself.
    keyboard->held = KeyboardModifier::control | KeyboardModifier::shift;
    paste(hello, editor);
    EXPECT_EQ(editor->activationRequests, 0);  // already in front
    runChecks(20);
    EXPECT_TRUE(results.empty());
    EXPECT_EQ(keystrokes(), 0u);
    keyboard->held = 0;
    runChecks(1);
    EXPECT_EQ(results, std::vector{PasteResult::sent});
    EXPECT_EQ(keystrokes(), 1u);
}

TEST_F(PasteServiceTest, ModifiersHeldThroughEveryCheckInterrupt) {
    workspace->activate(editor);
    keyboard->held = KeyboardModifier::super;
    paste(hello, editor);
    // Pins the limit exactly: after all checks but one the paste is still waiting, and the last
    // one ends it.
    runChecks(PasteDefaults::destinationAttempts - 1);
    EXPECT_TRUE(results.empty());
    runChecks(1);
    EXPECT_EQ(results, std::vector{PasteResult::interrupted});
    EXPECT_EQ(keystrokes(), 0u);
    EXPECT_EQ(queue->scheduledCount(), 0u);
}

TEST_F(PasteServiceTest, TargetThatNeverComesToTheFrontInterrupts) {
    paste(hello, editor);
    runChecks(PasteDefaults::destinationAttempts);
    EXPECT_EQ(results, std::vector{PasteResult::interrupted});
}

TEST_F(PasteServiceTest, TargetThatLosesTheFrontAfterHavingItInterrupts) {
    // Keeps the paste waiting while the editor is in front; without it the first check there would
    // send the keystroke, and there would be no front to lose.
    keyboard->held = KeyboardModifier::alt;
    paste(hello, editor);
    workspace->activate(editor);
    runChecks(3);
    workspace->activate(terminal);
    // The target was seen in front, so a single check ends the paste. One that has not been in
    // front yet would go on waiting.
    runChecks(1);
    EXPECT_EQ(results, std::vector{PasteResult::interrupted});
    EXPECT_EQ(keystrokes(), 0u);
}

TEST_F(PasteServiceTest, ChangesWhileWaitingEndThePaste) {
    struct Case {
        const char* name;
        std::function<void()> change;
        PasteResult result;
    };
    const Case cases[] = {
        {"request no longer valid", [&] { stillValid = false; }, PasteResult::interrupted},
        {"clipboard changed", [&] { ASSERT_TRUE(testing::writeAndWait(pasteboard->board, {})); },
         PasteResult::interrupted},
        {"target quit", [&] { workspace->terminate(editor); }, PasteResult::targetUnavailable},
    };
    for (const Case& c : cases) {
        results.clear();
        stillValid = true;
        // A new editor for each case, since the last one quits it and the one before is still in
        // front. The changes read the `editor` member when they run, so they act on this one.
        editor = workspace->launch("org.example.Editor");
        paste(hello, editor);
        runChecks(2);
        c.change();
        // Bringing the target to the front would complete the paste at the next check, so the
        // result there is owed to the change alone.
        workspace->activate(editor);
        runChecks(1);
        EXPECT_EQ(results, std::vector{c.result}) << c.name;
    }
    EXPECT_EQ(keystrokes(), 0u);
}

TEST_F(PasteServiceTest, SupersededPasteNeverCompletes) {
    std::vector<PasteResult> first;
    // Calls the service directly to give this paste its own result list, so its completion cannot
    // be mistaken for that of the second paste.
    service->paste(
        hello, editor, [] { return true; }, nullptr, [&](PasteResult result) { first.push_back(result); });
    runChecks(2);
    paste(itemOf({{text("second")}}), editor);
    workspace->activate(editor);
    runChecks(60);
    EXPECT_TRUE(first.empty());
    EXPECT_EQ(results, std::vector{PasteResult::sent});
    EXPECT_EQ(keystrokes(), 1u);

    results.clear();
    // Makes the next paste wait for the editor, so that there is something to cancel.
    workspace->activate(terminal);
    paste(hello, editor);
    service->cancelPendingPaste();
    workspace->activate(editor);
    runChecks(60);
    EXPECT_TRUE(results.empty());
    EXPECT_EQ(keystrokes(), 1u);
}

TEST_F(PasteServiceTest, KeystrokeThatCannotBeMadeOrPostedIsReported) {
    workspace->activate(editor);
    // The target is in front and no modifier is held, so the check gets as far as the keystroke
    // and fails on the missing key.
    keyboard->layout->keys = {{8, 54, {"c"}}};  // no key types v
    paste(hello, editor);
    runChecks(1);
    EXPECT_EQ(results, std::vector{PasteResult::eventCreationFailed});

    // Permission gone between the call and the check.
    results.clear();
    keyboard->layout = testing::ScriptedKeyboard::usLayout();
    // The held modifier keeps the paste pending past a check, so the permission can be withdrawn
    // after the request was accepted. Releasing it then lets the next check reach the keystroke.
    keyboard->held = KeyboardModifier::shift;
    paste(hello, editor);
    runChecks(1);
    keyboard->held = 0;
    keyboard->mayPost = false;
    runChecks(1);
    EXPECT_EQ(results, std::vector{PasteResult::accessibilityRequired});
    EXPECT_EQ(keystrokes(), 0u);
}

TEST_F(PasteServiceTest, ChecksDoNothingOnceTheServiceIsGone) {
    paste(hello, editor);
    workspace->activate(editor);
    // The fixture gives up its reference while a check is due and the editor is in front. If the
    // scheduled work owned the service, it would live on and post the keystroke.
    service.reset();
    runChecks(60);
    EXPECT_TRUE(results.empty());
    EXPECT_EQ(keystrokes(), 0u);
}

}  // namespace
}  // namespace corvale
