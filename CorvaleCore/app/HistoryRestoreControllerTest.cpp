/*
 * Drives the restore controller with scripted neighbours, so that a load, a swap in the history,
 * the end of a paste, a click and the passing of time happen only when a test makes them happen. A
 * test builds a `Fixture`, asks the controller for a restore, may disturb the request while its
 * load waits, then ends the load (and, where there is one, the swap or the paste) and compares
 * what the history, the paste side and the alerts recorded. The controller and the paste side
 * share one memory clipboard, whose change count decides whether an earlier write is still the one
 * on it. Each fixture also takes over the process's log sink while it lives, so fixtures have to
 * follow one another and not overlap.
 */
#include "CorvaleCore/app/HistoryRestoreController.h"

#include "CorvaleCore/platform/MemoryPasteboard.h"
#include "CorvaleCore/runtime/Logger.h"
#include "CorvaleCore/runtime/ObserverList.h"
#include "CorvaleCore/settings/PreferencesFile.h"
#include "tests/support/LocalizedTexts.h"
#include "tests/support/ScriptedRestoreHistory.h"
#include "tests/support/ScriptedWorkspace.h"
#include "tests/support/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <mutex>

namespace corvale {
namespace {

using namespace corvale::testing;
using PasteResult = PasteService::PasteResult;

/// A paste side on a memory clipboard: writes succeed unless told otherwise and are remembered as
/// the publication as `PasteService` does; pastes wait until the test ends them.
class ScriptedPasteSide final : public HistoryPasteService {
public:
    // The controller must be given this same clipboard; with two different ones the change counts
    // of writes and publications could not be compared.
    explicit ScriptedPasteSide(std::shared_ptr<MemoryPasteboard> pasteboard) : pasteboard_(std::move(pasteboard)) {}

    // A paste held open after its write. The test asks `isStillValid` whether the controller still
    // stands by the request, and calls `completion` to end it with a result of its choice.
    struct Paste {
        ClipboardItem item;
        std::shared_ptr<RunningApplication> target;
        PasteService::Validity isStillValid;
        PasteService::Completion completion;
    };

    /// Writes at once, and completes before it returns.
    void copyToPasteboard(const ClipboardItem& item, PasteService::CopyCompletion completion) override {
        // The completion runs inside the call, so by the time a test's `finishLoad` returns, the
        // controller has already published or given the lease back, and no queue has to run.
        const std::optional<std::int64_t> written = write(item);
        if (completion) completion(written);
    }
    /// Writes at once and tells of it, then waits for the test to end the paste.
    void paste(const ClipboardItem& item, std::shared_ptr<RunningApplication> target,
               PasteService::Validity isStillValid, std::function<void(std::int64_t changeCount)> written,
               PasteService::Completion completion) override {
        // `written` is called only for a write that succeeded, and before the paste is stored, so
        // the controller can publish before the paste can end.
        if (const std::optional<std::int64_t> changeCount = write(item); changeCount && written) written(*changeCount);
        // Stored after a failed write too; the paste then still waits for the test to end it.
        pastes.push_back({item, std::move(target), std::move(isStillValid), std::move(completion)});
    }
    // The version of the last write, as long as that write is still on the clipboard. If the write
    // left the change count at 5 and another copy moved it to 6, the answer is nothing, even for
    // the right token.
    [[nodiscard]] std::optional<std::int64_t> publicationVersion(const std::optional<std::string>& token) override {
        // All three must hold: something was written, the token is that write's, and the clipboard
        // has not changed since. A missing token equals no stored one, so it gets no version.
        if (!publication || token != publication->token || pasteboard_->changeCount() != publication->version)
            return std::nullopt;
        return publication->version;
    }
    // Only counts the call; pastes already stored stay open, and the test can still complete them.
    void cancelPendingPaste() override { ++cancellations; }

    // The one way onto the clipboard for both copies and pastes. Gives the change count after the
    // write, or nothing when writes are set to fail.
    std::optional<std::int64_t> write(const ClipboardItem& item) {
        // Recorded before the outcome is known, so `copied` counts attempts: a failed write shows
        // up as one copied item and no publication.
        copied.push_back(item);
        if (!writesSucceed) return std::nullopt;
        // An empty offer is enough to move the change count. The tests read the item from
        // `copied`, never from the clipboard.
        pasteboard_->provideItems({});
        // The count has to be read after the offer; the one from before it would never match in
        // `publicationVersion`.
        publication = {item.clipboardOrigin().value_or(""), pasteboard_->changeCount()};
        return publication->version;
    }

    // When false, `write` leaves the clipboard and the last publication untouched.
    bool writesSucceed = true;
    std::vector<ClipboardItem> copied;
    std::vector<Paste> pastes;
    // The last write that succeeded. It is not cleared when the clipboard changes hands;
    // `publicationVersion` finds that out by comparing counts.
    std::optional<PasteService::Publication> publication;
    int cancellations = 0;

private:
    std::shared_ptr<MemoryPasteboard> pasteboard_;
};

/// Clicks that the test makes.
class ScriptedClicks final : public PointerClicks {
public:
    // The observation lasts as long as the subscription handed back, which is how a test can tell
    // that `stop` has let go of it.
    [[nodiscard]] Subscription observeClicks(ClickObserver observer) override {
        return observers.add(std::move(observer));
    }
    // Reaches the observers before it returns. The timestamp is free, so a test can make a click
    // that happened before the request began; it is on the same scale as `Fixture::now`.
    void click(double timestamp) { observers.notify(PointerClick{.timestamp = timestamp, .button = 1}); }

    // Open to the tests, which check that it is empty once the controller has stopped.
    ObserverList<PointerClick> observers;
};

// Keeps the text of each log message so that a test can count an exact line. The lock lets records
// arrive from another thread while the lines are being read.
class RecordingSink final : public LogSink {
public:
    void write(const LogRecord& record) override {
        std::lock_guard lock(mutex);
        // Copied into a string of its own, so the line does not depend on the record, which is
        // only lent for this call.
        lines.emplace_back(record.message);
    }
    // Hands out a copy, so the caller can go through the lines without holding the lock.
    std::vector<std::string> snapshot() {
        std::lock_guard lock(mutex);
        return lines;
    }

    std::mutex mutex;
    std::vector<std::string> lines;
};

// The id is random, so entries are told apart by id even when their previews are equal.
HistoryEntry entryNamed(const std::string& preview) {
    HistoryEntry entry;
    entry.id = Uuid::random();
    entry.preview = preview;
    return entry;
}

/// The text item of `entry`, carrying the origin token `token` (none when empty).
ClipboardItem itemOf(const HistoryEntry& entry, const std::string& token, bool sensitive = false) {
    // One content with the preview as its text and, beside it, the token in a representation of
    // its own. That is where `clipboardOrigin()` finds it when the item is written.
    ClipboardItem::Content content;
    content.representations.push_back({std::string(ClipboardItem::utf8TextType), bytesOf(entry.preview)});
    if (!token.empty())
        content.representations.push_back({std::string(ClipboardItem::originPasteboardType), bytesOf(token)});
    // The item takes the entry's id, which lets a test check that the right entry was written. The
    // date is arbitrary, as no expectation looks at it.
    return ClipboardItem(entry.id, Date{7e8}, {content}, sensitive);
}

// Expected texts are looked up by key, so the tests do not repeat the wording of the alerts.
std::string english(std::string_view key) { return englishText("HistoryRestoreControllerIntl", key); }

// Expected when the clipboard could not be written, whether for a plain restore, for a swap or as
// the result of a paste. It brings no buttons of its own, unlike the alert for a failed load.
RestoreAlert restoreFailureAlert() {
    return {.message = english("restoreFailed"),
            .informativeText = english("restoreFailureMessage"),
            .buttons = {},
            .destructiveButton = std::nullopt};
}

// Expected when the entry reached the clipboard but the paste into the application did not work
// out.
RestoreAlert pasteFailureAlert() {
    return {.message = english("pasteFailed"),
            .informativeText = english("pasteFailureMessage"),
            .buttons = {},
            .destructiveButton = std::nullopt};
}

/// One controller over scripted parts: three history entries (newest first), this application and
/// an editor running, the editor in front, immediate paste off, the paste permission granted, and
/// the gate's clock at 100 s until the test moves it.
struct Fixture {
    // Members are initialised in the order they stand, and many use an earlier one: the settings
    // need the folder, the paste side needs the clipboard, the applications need the workspace.
    // Moving one above what it uses would read an object that does not exist yet.
    TemporaryDirectory folder;
    std::shared_ptr<SettingsStore> settings = SettingsStore::make(PreferencesFile::open(folder / "preferences.json"));
    // Read through `this` by the permission callbacks at each call, so a test can take the
    // permission away in the middle of a request. For the same reason a fixture must stay where it
    // was built.
    bool accessGranted = true;
    // Counts calls of the first permission callback only. A rise across a step shows that the
    // controller had the permission checked again.
    int accessChecks = 0;
    std::shared_ptr<PastePermissionStore> permissions = PastePermissionStore::make(
        [this] {
            ++accessChecks;
            return accessGranted;
        },
        [this] { return accessGranted; }, [] {}, [this] { return accessGranted; });
    std::shared_ptr<ScriptedRestoreHistory> history = std::make_shared<ScriptedRestoreHistory>();
    std::shared_ptr<MemoryPasteboard> pasteboard = std::make_shared<MemoryPasteboard>("memory:restore-controller");
    std::shared_ptr<ScriptedPasteSide> pasteSide = std::make_shared<ScriptedPasteSide>(pasteboard);
    std::shared_ptr<ScriptedWorkspace> workspace = std::make_shared<ScriptedWorkspace>();
    // Its process identifier is passed to the controller as `ownProcess`, so the controller can
    // tell its own application in front from a foreign one.
    std::shared_ptr<ScriptedApplication> self = workspace->launch("org.corvale.Corvale");
    std::shared_ptr<ScriptedApplication> editor = workspace->launch("org.example.Editor");
    // Running but not in front until a test activates it; it plays the application the user
    // switches to.
    std::shared_ptr<ScriptedApplication> terminal = workspace->launch("org.example.Terminal");
    std::shared_ptr<ScriptedClicks> clicks = std::make_shared<ScriptedClicks>();
    // The time the controller sees. It moves only when a test assigns to it, and the tests place
    // their clicks relative to it.
    double now = 100;
    bool canRestore = true;
    std::vector<RestoreAlert> alerts;
    // The index of the button the user presses in each alert: 0 for the first, 1 for the second.
    // It must be set before the step that raises the alert, because the answer is given at once.
    std::size_t alertAnswer = 0;
    std::shared_ptr<RecordingSink> log = std::make_shared<RecordingSink>();
    // The last member, so it is let go of first, while everything its callbacks read still exists.
    std::shared_ptr<HistoryRestoreController> controller;

    Fixture() {
        // Installed before the controller is made, so that nothing it logs is missed.
        setProcessLogSink(log);
        history->setEntries({entryNamed("newest"), entryNamed("second"), entryNamed("third")});
        // Three applications have been launched, so the one in front is set explicitly and does
        // not depend on the order of launching.
        workspace->activate(editor);
        // The callbacks look at the fixture's fields each time they are called, which is why a
        // test can change `canRestore`, `now` or `alertAnswer` while a request is under way. They
        // hold a plain `this`, so the controller must not outlive the fixture.
        controller = HistoryRestoreController::make({
            .store = history,
            .settings = settings,
            .permissions = permissions,
            .canRestore = [this] { return canRestore; },
            .pasteService = pasteSide,
            .pasteboard = pasteboard,
            .workspace = workspace,
            .clicks = clicks,
            .clock = [this] { return now; },
            .alerts =
                [this](const RestoreAlert& alert) {
                    alerts.push_back(alert);
                    return alertAnswer;
                },
            .ownProcess = self->processIdentifier(),
        });
        // From here on the controller follows clicks and changes of the front application; the
        // cases in which those end a request depend on it.
        controller->start();
    }
    // Runs before the members are destroyed, so the sink is withdrawn first. It resets the sink
    // for the whole process, which would also silence a second fixture alive at the same time.
    ~Fixture() { setProcessLogSink(nullptr); }

    // May also be called while a load or a swap is waiting; the controller is expected to notice
    // the change before it writes.
    void setImmediatePaste(bool on) { settings->immediatelyPasteFromGlobalMenu().set(on); }

    /// The clipboard changes hands, as when another application copies.
    void someoneCopies() { pasteboard->provideItems({}); }

    /// Chooses the entry at `index` in the menu (no paste) and lets it load with the token `token`.
    void restoreAndLoad(std::size_t index, const std::string& token) {
        // Kept by value, so the item that is loaded belongs to the entry that was asked for,
        // whatever happens to the list meanwhile.
        const HistoryEntry entry = history->entries()[index];
        controller->restore(entry, nullptr, false, std::nullopt);
        // A failed assertion leaves only this helper and not the test, so callers still check the
        // sizes they rely on.
        ASSERT_TRUE(history->finishLoad(itemOf(entry, token)));
    }
};

/// How the user can go on before a restore has loaded.
enum class MovingOn { click, clipboardChange, timeout, newerRestore, cancel, restoringRefused, otherAppToFront };

/// A paste into the editor, chosen while it was in front; the load is still on its way.
void beginPasteIntoEditor(Fixture& fixture) {
    // Must come before the request: with immediate paste off, the controller treats a paste
    // request as a plain write without a target.
    fixture.setImmediatePaste(true);
    fixture.controller->restore(fixture.history->entries()[1], fixture.editor, true, std::nullopt);
}

// The menu's way: load, write, and tell the history what the clipboard holds now.
TEST(HistoryRestoreControllerTest, AChosenEntryIsWrittenAndPublished) {
    Fixture fixture;
    fixture.restoreAndLoad(1, "token-second");
    // The finished load has left the list, and nothing else was asked for.
    ASSERT_EQ(fixture.history->loads.size(), std::size_t{0});
    ASSERT_EQ(fixture.pasteSide->copied.size(), std::size_t{1});
    EXPECT_EQ(fixture.pasteSide->copied[0].id(), fixture.history->entries()[1].id);
    ASSERT_EQ(fixture.history->published.size(), std::size_t{1});
    EXPECT_EQ(fixture.history->published[0].first, std::optional<std::string>("token-second"));
    // The history must get the count from after the write. With an older one it would take its own
    // entry for a foreign change.
    EXPECT_EQ(fixture.history->published[0].second, fixture.pasteboard->changeCount());
    // After a successful write the lease stays with the clipboard, so the token must not be given
    // back.
    EXPECT_TRUE(fixture.history->released.empty());
    EXPECT_TRUE(fixture.alerts.empty());
    EXPECT_EQ(fixture.pasteSide->cancellations, 1);  // the earlier paste, if any, is abandoned
}

// Leaves the load waiting on purpose and looks at the request itself: the entry that was chosen,
// marked as meant for the clipboard.
TEST(HistoryRestoreControllerTest, TheLoadIsForTheClipboard) {
    Fixture fixture;
    fixture.controller->restore(fixture.history->entries()[2], nullptr, false, std::nullopt);
    ASSERT_EQ(fixture.history->loads.size(), std::size_t{1});
    EXPECT_EQ(fixture.history->loads[0].id, fixture.history->entries()[2].id);
    EXPECT_TRUE(fixture.history->loads[0].forClipboard);
}

// Whatever the user does in between, a request they moved on from writes nothing and gives its
// lease back, without a word.
TEST(HistoryRestoreControllerTest, ARequestTheUserMovedOnFromEndsSilently) {
    // `pastes` picks how the request starts: as a paste into the editor, or as a plain write
    // without a target. Switching applications can only end the former.
    struct Case {
        const char* name;
        MovingOn movingOn;
        bool pastes;
    };
    const Case cases[] = {
        {"a click after choosing", MovingOn::click, false},
        {"a click while a paste loads", MovingOn::click, true},
        {"the clipboard changed", MovingOn::clipboardChange, false},
        {"the load took over 3 s", MovingOn::timeout, false},
        {"a newer restore", MovingOn::newerRestore, false},
        {"cancelled by the application", MovingOn::cancel, true},
        {"restoring refused meanwhile", MovingOn::restoringRefused, false},
        {"another application came to the front", MovingOn::otherAppToFront, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh fixture for each case, so the counters start at zero. It is gone at the end of
        // the round, before the next one takes over the log sink.
        Fixture fixture;
        const HistoryEntry entry = fixture.history->entries()[1];
        if (c.pastes) {
            beginPasteIntoEditor(fixture);
        } else {
            fixture.controller->restore(entry, nullptr, false, std::nullopt);
        }
        switch (c.movingOn) {
            case MovingOn::click:
                // The request began at 100 s, so this click at 100.01 s is later and ends it.
                fixture.clicks->click(fixture.now + 0.01);
                break;
            case MovingOn::clipboardChange:
                fixture.someoneCopies();
                break;
            case MovingOn::timeout:
                // Moves the clock from 100 s to 103.001 s, just past the limit of 3 s. Nothing
                // runs at this point; the controller can only find out when it reads the clock
                // after the load.
                fixture.now += 3.001;
                break;
            case MovingOn::newerRestore:
                // Two loads now wait. The one answered below is the older, and the newer stays
                // open, so any write would have come from the request that was replaced.
                fixture.controller->restore(fixture.history->entries()[2], nullptr, false, std::nullopt);
                break;
            case MovingOn::cancel:
                fixture.controller->cancelPending();
                break;
            case MovingOn::restoringRefused:
                // Only a flag changes and the controller is not told, so it has to ask
                // `canRestore` again once the load is done.
                fixture.canRestore = false;
                break;
            case MovingOn::otherAppToFront:
                // The editor is in front again when the load ends, so looking at the front
                // application only then would miss the switch. The activation itself has to end
                // the request.
                fixture.workspace->activate(fixture.terminal);
                fixture.workspace->activate(fixture.editor);  // even coming back does not revive it
                break;
        }
        // The load goes through even though nobody wants it any more, and its item brings a lease
        // that has to be returned.
        ASSERT_TRUE(fixture.history->finishLoad(itemOf(entry, "token-second")));
        EXPECT_TRUE(fixture.pasteSide->copied.empty());
        EXPECT_TRUE(fixture.pasteSide->pastes.empty());
        EXPECT_TRUE(fixture.history->published.empty());
        // Exactly one token: a lease that is forgotten fails here, and so does one that is given
        // back twice.
        EXPECT_EQ(fixture.history->released, std::vector<std::string>{"token-second"});
        EXPECT_TRUE(fixture.alerts.empty());
    }
}

// A click at the very moment the request began (the press that chose it) does not end it; any
// later one does.
TEST(HistoryRestoreControllerTest, OnlyClicksAfterTheStartEndARequest) {
    // `clickAfterStart` is in seconds from the start of the request at 100 s. Clicks at 100 s and
    // 99.5 s let it go on; one at 100.001 s ends it, so only a strictly later time counts.
    struct Case {
        const char* name;
        double clickAfterStart;
        bool written;
    };
    const Case cases[] = {
        {"at the start", 0.0, true},
        {"before the start", -0.5, true},
        {"a millisecond later", 0.001, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture fixture;
        const HistoryEntry entry = fixture.history->entries()[0];
        fixture.controller->restore(entry, nullptr, false, std::nullopt);
        // The click is delivered after the request began in each case; only its timestamp differs.
        // The controller therefore has to compare times and cannot go by the order of arrival.
        fixture.clicks->click(fixture.now + c.clickAfterStart);
        ASSERT_TRUE(fixture.history->finishLoad(itemOf(entry, "token")));
        ASSERT_EQ(fixture.pasteSide->copied.size(), std::size_t(c.written ? 1 : 0));
    }
}

TEST(HistoryRestoreControllerTest, ALoadFinishingAfterTheControllerIsGoneDoesNothing) {
    Fixture fixture;
    fixture.controller->restore(fixture.history->entries()[0], nullptr, false, std::nullopt);
    // Drops the fixture's hold on the controller while the load waits. The waiting callback must
    // neither keep the controller alive nor touch it afterwards.
    fixture.controller.reset();
    ASSERT_TRUE(fixture.history->finishLoad(itemOf(fixture.history->entries()[0], "token")));
    EXPECT_TRUE(fixture.pasteSide->copied.empty());
    EXPECT_TRUE(fixture.history->released.empty());
}

// Here it is the loaded item that is marked sensitive, so the refusal comes after the load and a
// lease is already held. Kept: one write and nothing released. Not kept: no write, one token
// released, and no alert.
TEST(HistoryRestoreControllerTest, ASensitiveEntryIsWrittenOnlyWhileSensitiveContentIsKept) {
    struct Case {
        const char* name;
        bool kept;
    };
    const Case cases[] = {
        {"kept", true},
        {"not kept", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture fixture;
        fixture.settings->persistSensitiveContent().set(c.kept);
        const HistoryEntry entry = fixture.history->entries()[0];
        fixture.controller->restore(entry, nullptr, false, std::nullopt);
        ASSERT_TRUE(fixture.history->finishLoad(itemOf(entry, "secret-token", true)));
        ASSERT_EQ(fixture.pasteSide->copied.size(), std::size_t(c.kept ? 1 : 0));
        ASSERT_EQ(fixture.history->released.size(), std::size_t(c.kept ? 0 : 1));
        EXPECT_TRUE(fixture.alerts.empty());
    }
}

TEST(HistoryRestoreControllerTest, AFailedWriteGivesTheLeaseBackAndSaysSo) {
    Fixture fixture;
    // The write is still attempted, but it returns no change count, which is the only sign of
    // failure the controller gets.
    fixture.pasteSide->writesSucceed = false;
    fixture.restoreAndLoad(0, "token");
    EXPECT_EQ(fixture.history->released, std::vector<std::string>{"token"});
    EXPECT_TRUE(fixture.history->published.empty());
    EXPECT_EQ(fixture.alerts, std::vector<RestoreAlert>{restoreFailureAlert()});
}

// The load failure names the error and offers to remove the entry; only the second button does.
TEST(HistoryRestoreControllerTest, ALoadFailureOffersToRemoveTheEntry) {
    struct Case {
        const char* name;
        int answer;
    };
    const Case cases[] = {
        {"ok", 0},
        {"remove from history", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture fixture;
        // Set before the load fails, because the alert is raised and answered inside `finishLoad`.
        fixture.alertAnswer = static_cast<std::size_t>(c.answer);
        const HistoryEntry entry = fixture.history->entries()[1];
        fixture.controller->restore(entry, nullptr, false, std::nullopt);
        ASSERT_TRUE(fixture.history->finishLoad(fail(corvaleError("Corvale.Storage", "The payload file is missing."))));
        // The text of the error becomes the informative text as it is. The destructive button is
        // given by index, and 1 is the second button, the one that removes the entry.
        const RestoreAlert expected{.message = english("loadFailed"),
                                    .informativeText = "The payload file is missing.",
                                    .buttons = {english("ok"), english("removeFromHistory")},
                                    .destructiveButton = 1};
        EXPECT_EQ(fixture.alerts, std::vector<RestoreAlert>{expected});
        // Answer 1 removes just the entry that failed to load; answer 0 leaves the history alone.
        EXPECT_EQ(fixture.history->removed, c.answer == 1 ? std::vector<Uuid>{entry.id} : std::vector<Uuid>{});
        EXPECT_TRUE(fixture.pasteSide->copied.empty());
    }
}

TEST(HistoryRestoreControllerTest, ALoadFailureOfARequestTheUserMovedOnFromIsNotShown) {
    Fixture fixture;
    fixture.controller->restore(fixture.history->entries()[1], nullptr, false, std::nullopt);
    // At 101 s, a second after the request began, so the request is over before the failure
    // arrives. A failed load brings no item, so there is no lease to return either.
    fixture.clicks->click(fixture.now + 1);
    ASSERT_TRUE(fixture.history->finishLoad(fail(corvaleError("Corvale.Storage", "The payload file is missing."))));
    EXPECT_TRUE(fixture.alerts.empty());
}

TEST(HistoryRestoreControllerTest, PastePreviousNeedsTwoEntries) {
    struct Case {
        const char* name;
        int entries;
    };
    const Case cases[] = {
        {"none", 0},
        {"one", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture fixture;
        std::vector<HistoryEntry> shown = fixture.history->entries();
        // Cuts the three entries down to none or to the newest one.
        shown.resize(static_cast<std::size_t>(c.entries));
        fixture.history->setEntries(std::move(shown));
        fixture.controller->pastePreviousItem();
        EXPECT_TRUE(fixture.history->loads.empty());
        // The shortcut gives up before it starts a request, so a paste that is still on its way is
        // not abandoned for nothing.
        EXPECT_EQ(fixture.pasteSide->cancellations, 0);
        const std::vector<std::string> lines = fixture.log->snapshot();
        // Compares whole lines, so the logged text must match to the letter and appear once per
        // key press.
        EXPECT_EQ(std::count(lines.begin(), lines.end(),
                             "Previous-entry paste hot key pressed, but fewer than two history entries are available"),
                  std::ptrdiff_t{1});
    }
}

// Without immediate paste the shortcut swaps the two newest entries and writes the second.
TEST(HistoryRestoreControllerTest, PastePreviousWithoutPasteSwapsInTheSecondEntry) {
    Fixture fixture;
    const HistoryEntry newest = fixture.history->entries()[0];
    const HistoryEntry second = fixture.history->entries()[1];
    fixture.controller->pastePreviousItem();
    // The steps come in a fixed order: load the second entry, ask the history to swap, write,
    // publish. The test stops after each of the first two to see that nothing has run ahead.
    ASSERT_EQ(fixture.history->loads.size(), std::size_t{1});
    EXPECT_EQ(fixture.history->loads[0].id, second.id);
    ASSERT_TRUE(fixture.history->finishLoad(itemOf(second, "token-second")));
    ASSERT_EQ(fixture.history->swaps.size(), std::size_t{1});
    EXPECT_EQ(fixture.history->swaps[0].first, newest.id);
    EXPECT_EQ(fixture.history->swaps[0].second, second.id);
    EXPECT_TRUE(fixture.pasteSide->copied.empty());  // not before the history agreed
    // The history agrees to the swap; only now may the clipboard be written.
    ASSERT_TRUE(fixture.history->finishSwap(true));
    ASSERT_EQ(fixture.pasteSide->copied.size(), std::size_t{1});
    EXPECT_EQ(fixture.pasteSide->copied[0].id(), second.id);
    ASSERT_EQ(fixture.history->published.size(), std::size_t{1});
    EXPECT_TRUE(fixture.history->undone.empty());
    EXPECT_TRUE(fixture.history->released.empty());
}

// With immediate paste the shortcut pastes the second entry into the application in front,
// without swapping.
TEST(HistoryRestoreControllerTest, PastePreviousWithPastePastesIntoTheFrontApplication) {
    Fixture fixture;
    fixture.setImmediatePaste(true);
    const HistoryEntry second = fixture.history->entries()[1];
    fixture.controller->pastePreviousItem();
    ASSERT_TRUE(fixture.history->finishLoad(itemOf(second, "token-second")));
    // A paste leaves the order of the history alone; swapping belongs to the shortcut without
    // immediate paste.
    EXPECT_TRUE(fixture.history->swaps.empty());
    ASSERT_EQ(fixture.pasteSide->pastes.size(), std::size_t{1});
    // The shortcut names no target, so the controller has to take the application in front, which
    // is the editor.
    EXPECT_EQ(fixture.pasteSide->pastes[0].target, std::shared_ptr<RunningApplication>(fixture.editor));
    // Published right after the write, before the keystroke.
    ASSERT_EQ(fixture.history->published.size(), std::size_t{1});
}

// What can go wrong on the way of a swap: each ends with the history and the clipboard as they
// were and the lease given back; only a failed write says so.
TEST(HistoryRestoreControllerTest, ASwapThatCannotFinishLeavesEverythingAsItWas) {
    // `trouble` selects which disturbance the steps below carry out. `swapAsked` says whether the
    // request gets as far as asking the history, and `undone` whether an agreed swap has to be
    // taken back.
    struct Case {
        const char* name;
        std::string trouble;
        bool swapAsked;
        bool undone;
        bool alert;
    };
    const Case cases[] = {
        {"a newer entry arrived before the load", "newer entry", false, false, false},
        {"immediate paste switched on before the load", "paste on", false, false, false},
        {"the history refused the swap", "refused", true, false, false},
        {"a click while swapping", "click", true, true, false},
        {"immediate paste switched on while swapping", "paste on while swapping", true, true, false},
        {"the write failed", "write fails", true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture fixture;
        const HistoryEntry newest = fixture.history->entries()[0];
        const HistoryEntry second = fixture.history->entries()[1];
        fixture.controller->pastePreviousItem();
        // The list becomes new, newest, second, third. The two entries noted at the key press are
        // no longer the two at the top, so the swap must not be asked for.
        if (c.trouble == "newer entry") {
            std::vector<HistoryEntry> shown = fixture.history->entries();
            shown.insert(shown.begin(), entryNamed("new"));
            fixture.history->setEntries(std::move(shown));
        }
        if (c.trouble == "paste on") fixture.setImmediatePaste(true);
        ASSERT_TRUE(fixture.history->finishLoad(itemOf(second, "token-second")));
        ASSERT_EQ(fixture.history->swaps.size(), std::size_t(c.swapAsked ? 1 : 0));
        if (c.swapAsked) {
            // From here the history has been asked already. If it agrees although the request is
            // over, the swap has to be undone, while a refused swap leaves nothing to undo.
            if (c.trouble == "click") fixture.clicks->click(fixture.now + 0.5);
            if (c.trouble == "paste on while swapping") fixture.setImmediatePaste(true);
            if (c.trouble == "write fails") fixture.pasteSide->writesSucceed = false;
            ASSERT_TRUE(fixture.history->finishSwap(c.trouble != "refused"));
        }
        // The failed write counts as one attempt; in the other cases the clipboard is not even
        // tried.
        ASSERT_EQ(fixture.pasteSide->copied.size(), std::size_t(c.trouble == "write fails" ? 1 : 0));
        EXPECT_TRUE(fixture.history->published.empty());
        using Swaps = std::vector<std::pair<Uuid, Uuid>>;
        // The undo names the same pair in the same order as the swap: newest first, then second.
        const Swaps expectedUndone = c.undone ? Swaps{{newest.id, second.id}} : Swaps{};
        EXPECT_EQ(fixture.history->undone, expectedUndone);
        EXPECT_EQ(fixture.history->released, std::vector<std::string>{"token-second"});
        EXPECT_EQ(fixture.alerts,
                  c.alert ? std::vector<RestoreAlert>{restoreFailureAlert()} : std::vector<RestoreAlert>{});
    }
}

// Which application a paste goes to, or whether it is abandoned before loading, from the target
// the menu names and the application in front when the user chose.
TEST(HistoryRestoreControllerTest, ThePasteTargetFollowsTheFrontApplication) {
    // `target` and `front` are names looked up in the map below; an empty one means no
    // application. `loads` is false where the paste is abandoned before anything is asked of the
    // history.
    struct Case {
        const char* name;
        std::string target;
        std::string front;
        bool loads;
    };
    const Case cases[] = {
        {"the target is in front", "editor", "editor", true},
        {"this application is in front", "editor", "self", true},
        {"this application is in front, no target", "", "self", true},
        {"no target and nothing in front", "", "", true},
        {"another application is in front", "editor", "terminal", false},
        {"no target, another application in front", "", "terminal", false},
        {"a target, nothing in front", "editor", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture fixture;
        const std::map<std::string, std::shared_ptr<ScriptedApplication>> applications{
            {"editor", fixture.editor}, {"self", fixture.self}, {"terminal", fixture.terminal}};
        if (c.front.empty()) {
            // The editor was in front, so ending it leaves no application there.
            fixture.workspace->terminate(fixture.editor);
        } else {
            fixture.workspace->activate(applications.at(c.front));
        }
        fixture.setImmediatePaste(true);
        const std::shared_ptr<RunningApplication> chosen =
            c.target.empty() ? nullptr : std::shared_ptr<RunningApplication>(applications.at(c.target));
        fixture.controller->restore(fixture.history->entries()[1], chosen, true, std::nullopt);
        // The decision falls when the user chooses. An abandoned request starts no load, so it
        // never holds a lease that would have to be returned.
        ASSERT_EQ(fixture.history->loads.size(), std::size_t(c.loads ? 1 : 0));
        if (!c.loads) continue;
        ASSERT_TRUE(fixture.history->finishLoad(itemOf(fixture.history->entries()[1], "token")));
        ASSERT_EQ(fixture.pasteSide->pastes.size(), std::size_t{1});
        // The target is passed on as the menu gave it. With this application in front and no
        // target named, the paste side gets none and is not handed this application instead.
        EXPECT_EQ(fixture.pasteSide->pastes[0].target, chosen);
    }
}

// Without immediate paste switched on, a menu's paste request only writes, whoever is in front.
TEST(HistoryRestoreControllerTest, APasteRequestWithoutImmediatePasteOnlyWrites) {
    Fixture fixture;
    // With immediate paste on, a target of the editor and the terminal in front would end the
    // request before its load. Here it goes on, because no paste is going to happen.
    fixture.workspace->activate(fixture.terminal);
    fixture.controller->restore(fixture.history->entries()[1], fixture.editor, true, std::nullopt);
    fixture.workspace->activate(fixture.editor);  // no target, so no activation ends it
    ASSERT_TRUE(fixture.history->finishLoad(itemOf(fixture.history->entries()[1], "token")));
    EXPECT_TRUE(fixture.pasteSide->pastes.empty());
    ASSERT_EQ(fixture.pasteSide->copied.size(), std::size_t{1});
}

TEST(HistoryRestoreControllerTest, WithoutThePastePermissionTheEntryIsOnlyWritten) {
    Fixture fixture;
    // Taken away before the request. The entry is still written and published as for a plain
    // restore; only the paste is dropped, and no paste is handed to the paste side.
    fixture.accessGranted = false;
    beginPasteIntoEditor(fixture);
    ASSERT_TRUE(fixture.history->finishLoad(itemOf(fixture.history->entries()[1], "token")));
    EXPECT_TRUE(fixture.pasteSide->pastes.empty());
    ASSERT_EQ(fixture.pasteSide->copied.size(), std::size_t{1});
    ASSERT_EQ(fixture.history->published.size(), std::size_t{1});
}

TEST(HistoryRestoreControllerTest, ImmediatePasteSwitchedOffBeforeTheLoadEndsTheRequest) {
    Fixture fixture;
    beginPasteIntoEditor(fixture);
    // Switched off after the request began as a paste. It is not turned into a plain write, unlike
    // a request made while the setting was already off, but ends and returns its lease.
    fixture.setImmediatePaste(false);
    ASSERT_TRUE(fixture.history->finishLoad(itemOf(fixture.history->entries()[1], "token")));
    EXPECT_TRUE(fixture.pasteSide->pastes.empty());
    EXPECT_TRUE(fixture.pasteSide->copied.empty());
    EXPECT_EQ(fixture.history->released, std::vector<std::string>{"token"});
}

// How a paste ends: only `sent` is quiet and keeps the lease; a missing permission only refreshes
// the permission; the rest say which step failed.
TEST(HistoryRestoreControllerTest, HowAPasteEnds) {
    // `alert` says which of the two failure alerts is expected, if any. `refreshed` says whether
    // the permission must be checked again after the paste has ended.
    struct Case {
        const char* name;
        PasteResult result;
        bool clipboardChangedMeanwhile;
        std::string alert;
        bool refreshed;
    };
    const Case cases[] = {
        {"sent", PasteResult::sent, false, "", false},
        {"sent, clipboard changed since", PasteResult::sent, true, "", false},
        {"accessibility required", PasteResult::accessibilityRequired, false, "", true},
        {"target unavailable", PasteResult::targetUnavailable, false, "paste", false},
        {"interrupted", PasteResult::interrupted, false, "paste", false},
        {"event creation failed", PasteResult::eventCreationFailed, false, "paste", false},
        {"restore failed", PasteResult::restoreFailed, true, "restore", false},
        {"target unavailable, clipboard changed since", PasteResult::targetUnavailable, true, "paste", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture fixture;
        beginPasteIntoEditor(fixture);
        ASSERT_TRUE(fixture.history->finishLoad(itemOf(fixture.history->entries()[1], "token")));
        ASSERT_EQ(fixture.pasteSide->pastes.size(), std::size_t{1});
        // After this the write of the paste is no longer the one on the clipboard, so
        // `publicationVersion` gives nothing for its token.
        if (c.clipboardChangedMeanwhile) fixture.someoneCopies();
        // The write has been published once before the paste ends, so the expectation counts from
        // here: an undisturbed paste goes from 1 to 2, a disturbed one stays at 1.
        const std::size_t publishedBefore = fixture.history->published.size();
        // Starting the paste may have checked the permission already; only checks made after this
        // point count as a refresh.
        const int checksBefore = fixture.accessChecks;
        fixture.pasteSide->pastes[0].completion(c.result);

        // Still our write on the clipboard: published again; else no longer leased (unless sent).
        ASSERT_EQ(fixture.history->published.size(), publishedBefore + (c.clipboardChangedMeanwhile ? 0 : 1));
        // With the clipboard changed, an unavailable target gives the token back, while a paste
        // that was sent keeps its lease. With the clipboard unchanged, nothing is released,
        // whatever the result.
        const bool released = c.clipboardChangedMeanwhile && c.result != PasteResult::sent;
        EXPECT_EQ(fixture.history->released, released ? std::vector<std::string>{"token"} : std::vector<std::string>{});
        // Compares for a rise and not for an exact number, since how often a refresh asks is of no
        // interest here.
        EXPECT_EQ(fixture.accessChecks > checksBefore, c.refreshed);
        std::vector<RestoreAlert> expected;
        if (c.alert == "paste") expected.push_back(pasteFailureAlert());
        if (c.alert == "restore") expected.push_back(restoreFailureAlert());
        EXPECT_EQ(fixture.alerts, expected);
    }
}

// A failure reported after the user moved on is not shown.
TEST(HistoryRestoreControllerTest, APasteFailureAfterAClickIsNotShown) {
    Fixture fixture;
    beginPasteIntoEditor(fixture);
    ASSERT_TRUE(fixture.history->finishLoad(itemOf(fixture.history->entries()[1], "token")));
    fixture.clicks->click(fixture.now + 1);
    // This is how the paste side learns, before it sends anything, that the user has moved on.
    EXPECT_FALSE(fixture.pasteSide->pastes[0].isStillValid());
    // Without the click, this result would raise the paste failure alert.
    fixture.pasteSide->pastes[0].completion(PasteResult::interrupted);
    EXPECT_TRUE(fixture.alerts.empty());
}

// Stopping cancels what is on its way and ends the observations; starting twice observes once.
TEST(HistoryRestoreControllerTest, StoppingEndsTheObservationsAndThePendingRequest) {
    Fixture fixture;
    // The fixture has started the controller already. A second start must not add observations
    // that `stop` would leave behind.
    fixture.controller->start();
    fixture.controller->restore(fixture.history->entries()[0], nullptr, false, std::nullopt);
    // The restore itself abandons an earlier paste and has been counted, so only the one
    // cancellation made by `stop` may be added.
    const int cancellationsBefore = fixture.pasteSide->cancellations;
    fixture.controller->stop();
    EXPECT_EQ(fixture.pasteSide->cancellations, cancellationsBefore + 1);
    EXPECT_TRUE(fixture.clicks->observers.empty());
    EXPECT_FALSE(fixture.workspace->hasObservers());
    // Stopping does not call the load back. It still ends later, and the cancelled request has to
    // return the lease even though the controller no longer observes anything.
    ASSERT_TRUE(fixture.history->finishLoad(itemOf(fixture.history->entries()[0], "token")));
    EXPECT_TRUE(fixture.pasteSide->copied.empty());
    EXPECT_EQ(fixture.history->released, std::vector<std::string>{"token"});

    // Started again, it follows clicks again.
    fixture.controller->start();
    fixture.controller->restore(fixture.history->entries()[0], nullptr, false, std::nullopt);
    fixture.clicks->click(fixture.now + 1);
    ASSERT_TRUE(fixture.history->finishLoad(itemOf(fixture.history->entries()[0], "token")));
    EXPECT_TRUE(fixture.pasteSide->copied.empty());
}

// A caller that waits for a restore (the command line) learns how it ended, exactly once, and its
// failures never raise an alert.
TEST(HistoryRestoreControllerTest, ACallerLearnsHowItsRestoreEnded) {
    // `meanwhile` runs after the request was made and must bring it to its end. `writes` counts
    // attempts, so the failed write expects 1 although nothing reached the clipboard.
    struct Case {
        const char* name;
        bool paste;
        std::function<void(Fixture&, const HistoryEntry&)> meanwhile;
        std::optional<std::string> message;  // nothing: success
        std::size_t writes;
    };
    // Builds a step that ends the load with an item of the given token. The token is captured by
    // value because the step is run long after this call has returned.
    const auto loadAs = [](const std::string& token, bool sensitive = false) {
        return [token, sensitive](Fixture& fixture, const HistoryEntry& entry) {
            ASSERT_TRUE(fixture.history->finishLoad(itemOf(entry, token, sensitive)));
        };
    };
    // Builds a step that ends the load and then the paste, with `result` as the outcome.
    const auto pasteEndsWith = [](PasteResult result) {
        return [result](Fixture& fixture, const HistoryEntry& entry) {
            ASSERT_TRUE(fixture.history->finishLoad(itemOf(entry, "token")));
            ASSERT_EQ(fixture.pasteSide->pastes.size(), 1u);
            fixture.pasteSide->pastes[0].completion(result);
        };
    };
    // One message for each way a request can be overtaken, be it a click, a cancellation or a
    // newer restore.
    const std::string withdrawn = english("withdrawn");
    const Case cases[] = {
        {"written", false, loadAs("token"), std::nullopt, 1},
        {"the load failed", false,
         [](Fixture& fixture, const HistoryEntry&) {
             ASSERT_TRUE(fixture.history->finishLoad(fail(corvaleError("Corvale.Storage", "The payload is gone."))));
         },
         "The payload is gone.", 0},
        {"the write failed", false,
         [&](Fixture& fixture, const HistoryEntry& entry) {
             fixture.pasteSide->writesSucceed = false;
             loadAs("token")(fixture, entry);
         },
         english("restoreFailed"), 1},
        {"a click before the load", false,
         [&](Fixture& fixture, const HistoryEntry& entry) {
             fixture.clicks->click(fixture.now + 1);
             loadAs("token")(fixture, entry);
         },
         withdrawn, 0},
        {"cancelled by the application", false,
         [](Fixture& fixture, const HistoryEntry&) { fixture.controller->cancelPending(); }, withdrawn, 0},
        {"sensitive content is not kept", false, loadAs("token", true), english("sensitiveNotKept"), 0},
        {"pasted", true, pasteEndsWith(PasteResult::sent), std::nullopt, 1},
        {"the paste found no target", true, pasteEndsWith(PasteResult::targetUnavailable),
         english("pasteFailureMessage"), 1},
        {"pasting is not permitted", true,
         [&](Fixture& fixture, const HistoryEntry& entry) {
             // Taken away while the load waits, so the controller has to check the permission
             // after the load. The entry is written all the same, but a caller who asked for a
             // paste is told that it failed.
             fixture.accessGranted = false;
             loadAs("token")(fixture, entry);
         },
         english("pasteFailureMessage"), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture fixture;
        // On in each case, so that it is `paste` alone that decides between writing and pasting.
        fixture.setImmediatePaste(true);
        const HistoryEntry entry = fixture.history->entries()[1];
        std::vector<Result<void>> replies;
        fixture.controller->restoreOnRequest(entry, c.paste,
                                             [&](Result<void> outcome) { replies.push_back(std::move(outcome)); });
        ASSERT_EQ(fixture.history->loads.size(), 1u);
        EXPECT_TRUE(fixture.history->loads[0].forClipboard);
        c.meanwhile(fixture, entry);
        // The answer must have come by now and only once, also where the request was cancelled and
        // its load never ended.
        ASSERT_EQ(replies.size(), 1u);
        if (c.message) {
            ASSERT_FALSE(replies[0]);
            EXPECT_EQ(replies[0].error().description(), *c.message);
        } else {
            // The error is read only if the expectation fails, as the streamed text is not
            // evaluated otherwise.
            EXPECT_TRUE(replies[0]) << replies[0].error().description();
        }
        EXPECT_EQ(fixture.pasteSide->copied.size(), c.writes);
        // The name is compared as a string, because comparing two `const char*` would compare
        // addresses. Without the permission the paste side is only asked to write, so no paste is
        // recorded.
        EXPECT_EQ(fixture.pasteSide->pastes.size(),
                  c.paste && c.name != std::string("pasting is not permitted") ? 1u : 0u);
        // The same failures raise alerts when the menu asked for the restore; here the reply takes
        // their place.
        EXPECT_TRUE(fixture.alerts.empty());
        // The request has been answered, so cancelling finds nothing left to answer and must not
        // send a second reply.
        fixture.controller->cancelPending();
        EXPECT_EQ(replies.size(), 1u) << "answered once";
    }
}

TEST(HistoryRestoreControllerTest, ANewerRestoreOrAQuittingApplicationEndsACallersRestore) {
    Fixture fixture;
    std::vector<Result<void>> first, second;
    fixture.controller->restoreOnRequest(fixture.history->entries()[1], false,
                                         [&](Result<void> outcome) { first.push_back(std::move(outcome)); });
    // The first caller is answered here, inside this call, and does not have to wait for its load
    // to end.
    fixture.controller->restore(fixture.history->entries()[2], nullptr, false, std::nullopt);
    ASSERT_EQ(first.size(), 1u);
    ASSERT_FALSE(first[0]);
    EXPECT_EQ(first[0].error().description(), english("withdrawn"));
    // The late load of the replaced request must not answer its caller again.
    ASSERT_TRUE(fixture.history->finishLoad(itemOf(fixture.history->entries()[1], "token-first")));
    EXPECT_EQ(first.size(), 1u);

    fixture.canRestore = false;
    // The load of the newer restore is still waiting, so the comparison is with this number and
    // not with zero.
    const std::size_t loads = fixture.history->loads.size();
    fixture.controller->restoreOnRequest(fixture.history->entries()[0], false,
                                         [&](Result<void> outcome) { second.push_back(std::move(outcome)); });
    // The refusal is reported before `restoreOnRequest` returns, with a message of its own that
    // differs from that of a withdrawn request.
    ASSERT_EQ(second.size(), 1u);
    ASSERT_FALSE(second[0]);
    EXPECT_EQ(second[0].error().description(), english("notRestoring"));
    EXPECT_EQ(fixture.history->loads.size(), loads) << "nothing loaded for a restore that is refused";
}

}  // namespace
}  // namespace corvale
