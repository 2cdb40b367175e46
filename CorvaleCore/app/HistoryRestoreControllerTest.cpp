#include "Corvale/restore/HistoryRestoreController.h"
#include "CorvaleCore/platform/MemoryPasteboard.h"
#include "CorvaleCore/runtime/Logger.h"
#include "CorvaleCore/runtime/ObserverList.h"
#include "CorvaleCore/settings/PreferencesFile.h"
#include "tests/support/LocalizedTexts.h"
#include "tests/support/QtTestRegistry.h"
#include "tests/support/ScriptedRestoreHistory.h"
#include "tests/support/ScriptedWorkspace.h"
#include "tests/support/TemporaryDirectory.h"

#include <QTest>

#include <algorithm>
#include <map>
#include <mutex>

using namespace corvale;
using namespace corvale::testing;
using PasteResult = PasteService::PasteResult;

namespace {

/// A paste side on a memory clipboard: writes succeed unless told otherwise and are remembered as
/// the publication as `PasteService` does; pastes wait until the test ends them.
class ScriptedPasteSide final : public HistoryPasteService {
public:
    explicit ScriptedPasteSide(std::shared_ptr<MemoryPasteboard> pasteboard) : pasteboard_(std::move(pasteboard)) {}

    struct Paste {
        ClipboardItem item;
        std::shared_ptr<RunningApplication> target;
        PasteService::Validity isStillValid;
        PasteService::Completion completion;
    };

    /// Writes at once, and completes before it returns.
    void copyToPasteboard(const ClipboardItem& item, PasteService::CopyCompletion completion) override {
        const std::optional<std::int64_t> written = write(item);
        if (completion) completion(written);
    }
    /// Writes at once and tells of it, then waits for the test to end the paste.
    void paste(const ClipboardItem& item, std::shared_ptr<RunningApplication> target,
               PasteService::Validity isStillValid, std::function<void(std::int64_t changeCount)> written,
               PasteService::Completion completion) override {
        if (const std::optional<std::int64_t> changeCount = write(item); changeCount && written) written(*changeCount);
        pastes.push_back({item, std::move(target), std::move(isStillValid), std::move(completion)});
    }
    [[nodiscard]] std::optional<std::int64_t> publicationVersion(const std::optional<std::string>& token) override {
        if (!publication || token != publication->token || pasteboard_->changeCount() != publication->version)
            return std::nullopt;
        return publication->version;
    }
    void cancelPendingPaste() override { ++cancellations; }

    std::optional<std::int64_t> write(const ClipboardItem& item) {
        copied.push_back(item);
        if (!writesSucceed) return std::nullopt;
        pasteboard_->provideItems({});
        publication = {item.clipboardOrigin().value_or(""), pasteboard_->changeCount()};
        return publication->version;
    }

    bool writesSucceed = true;
    std::vector<ClipboardItem> copied;
    std::vector<Paste> pastes;
    std::optional<PasteService::Publication> publication;
    int cancellations = 0;

private:
    std::shared_ptr<MemoryPasteboard> pasteboard_;
};

/// Clicks that the test makes.
class ScriptedClicks final : public PointerClicks {
public:
    [[nodiscard]] Subscription observeClicks(ClickObserver observer) override {
        return observers.add(std::move(observer));
    }
    void click(double timestamp) { observers.notify(PointerClick{.timestamp = timestamp, .button = 1}); }

    ObserverList<PointerClick> observers;
};

class RecordingSink final : public LogSink {
public:
    void write(const LogRecord& record) override {
        std::lock_guard lock(mutex);
        lines.emplace_back(record.message);
    }
    std::vector<std::string> snapshot() {
        std::lock_guard lock(mutex);
        return lines;
    }

    std::mutex mutex;
    std::vector<std::string> lines;
};

HistoryEntry entryNamed(const std::string& preview) {
    HistoryEntry entry;
    entry.id = Uuid::random();
    entry.preview = preview;
    return entry;
}

/// The text item of `entry`, carrying the origin token `token` (none when empty).
ClipboardItem itemOf(const HistoryEntry& entry, const std::string& token, bool sensitive = false) {
    ClipboardItem::Content content;
    content.representations.push_back({std::string(ClipboardItem::utf8TextType), bytesOf(entry.preview)});
    if (!token.empty())
        content.representations.push_back({std::string(ClipboardItem::originPasteboardType), bytesOf(token)});
    return ClipboardItem(entry.id, Date{7e8}, {content}, sensitive);
}

std::string english(std::string_view key) { return englishText("HistoryRestoreControllerIntl", key); }

RestoreAlert restoreFailureAlert() {
    return {.message = english("restoreFailed"), .informativeText = english("restoreFailureMessage"), .buttons = {}};
}

RestoreAlert pasteFailureAlert() {
    return {.message = english("pasteFailed"), .informativeText = english("pasteFailureMessage"), .buttons = {}};
}

/// One controller over scripted parts: three history entries (newest first), this application and
/// an editor running, the editor in front, immediate paste off, the paste permission granted, and
/// the gate's clock at 100 s until the test moves it.
struct Fixture {
    TemporaryDirectory folder;
    std::shared_ptr<SettingsStore> settings = SettingsStore::make(PreferencesFile::open(folder / "preferences.json"));
    bool accessGranted = true;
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
    std::shared_ptr<ScriptedApplication> self = workspace->launch("org.corvale.Corvale");
    std::shared_ptr<ScriptedApplication> editor = workspace->launch("org.example.Editor");
    std::shared_ptr<ScriptedApplication> terminal = workspace->launch("org.example.Terminal");
    std::shared_ptr<ScriptedClicks> clicks = std::make_shared<ScriptedClicks>();
    double now = 100;
    bool canRestore = true;
    std::vector<RestoreAlert> alerts;
    std::size_t alertAnswer = 0;
    std::shared_ptr<RecordingSink> log = std::make_shared<RecordingSink>();
    std::shared_ptr<HistoryRestoreController> controller;

    Fixture() {
        setProcessLogSink(log);
        history->setEntries({entryNamed("newest"), entryNamed("second"), entryNamed("third")});
        workspace->activate(editor);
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
        controller->start();
    }
    ~Fixture() { setProcessLogSink(nullptr); }

    void setImmediatePaste(bool on) { settings->immediatelyPasteFromGlobalMenu().set(on); }

    /// The clipboard changes hands, as when another application copies.
    void someoneCopies() { pasteboard->provideItems({}); }

    /// Chooses the entry at `index` in the menu (no paste) and lets it load with the token `token`.
    void restoreAndLoad(std::size_t index, const std::string& token) {
        const HistoryEntry entry = history->entries()[index];
        controller->restore(entry, nullptr, false, std::nullopt);
        QVERIFY(history->finishLoad(itemOf(entry, token)));
    }
};

/// How the user can go on before a restore has loaded.
enum class MovingOn { click, clipboardChange, timeout, newerRestore, cancel, restoringRefused, otherAppToFront };

/// A paste into the editor, chosen while it was in front; the load is still on its way.
void beginPasteIntoEditor(Fixture& fixture) {
    fixture.setImmediatePaste(true);
    fixture.controller->restore(fixture.history->entries()[1], fixture.editor, true, std::nullopt);
}

}  // namespace

Q_DECLARE_METATYPE(MovingOn)
Q_DECLARE_METATYPE(PasteResult)

class HistoryRestoreControllerTest : public QObject {
    Q_OBJECT

private slots:
    // The menu's way: load, write, and tell the history what the clipboard holds now.
    void aChosenEntryIsWrittenAndPublished() {
        Fixture fixture;
        fixture.restoreAndLoad(1, "token-second");
        QCOMPARE(fixture.history->loads.size(), std::size_t{0});
        QCOMPARE(fixture.pasteSide->copied.size(), std::size_t{1});
        QCOMPARE(fixture.pasteSide->copied[0].id(), fixture.history->entries()[1].id);
        QCOMPARE(fixture.history->published.size(), std::size_t{1});
        QCOMPARE(fixture.history->published[0].first, std::optional<std::string>("token-second"));
        QCOMPARE(fixture.history->published[0].second, fixture.pasteboard->changeCount());
        QVERIFY(fixture.history->released.empty());
        QVERIFY(fixture.alerts.empty());
        QCOMPARE(fixture.pasteSide->cancellations, 1);  // the earlier paste, if any, is abandoned
    }

    void theLoadIsForTheClipboard() {
        Fixture fixture;
        fixture.controller->restore(fixture.history->entries()[2], nullptr, false, std::nullopt);
        QCOMPARE(fixture.history->loads.size(), std::size_t{1});
        QCOMPARE(fixture.history->loads[0].id, fixture.history->entries()[2].id);
        QVERIFY(fixture.history->loads[0].forClipboard);
    }

    // Whatever the user does in between, a request they moved on from writes nothing and gives its
    // lease back, without a word.
    void aRequestTheUserMovedOnFromEndsSilently_data() {
        QTest::addColumn<MovingOn>("movingOn");
        QTest::addColumn<bool>("pastes");
        QTest::newRow("a click after choosing") << MovingOn::click << false;
        QTest::newRow("a click while a paste loads") << MovingOn::click << true;
        QTest::newRow("the clipboard changed") << MovingOn::clipboardChange << false;
        QTest::newRow("the load took over 3 s") << MovingOn::timeout << false;
        QTest::newRow("a newer restore") << MovingOn::newerRestore << false;
        QTest::newRow("cancelled by the application") << MovingOn::cancel << true;
        QTest::newRow("restoring refused meanwhile") << MovingOn::restoringRefused << false;
        QTest::newRow("another application came to the front") << MovingOn::otherAppToFront << true;
    }
    void aRequestTheUserMovedOnFromEndsSilently() {
        QFETCH(MovingOn, movingOn);
        QFETCH(bool, pastes);
        Fixture fixture;
        const HistoryEntry entry = fixture.history->entries()[1];
        if (pastes) {
            beginPasteIntoEditor(fixture);
        } else {
            fixture.controller->restore(entry, nullptr, false, std::nullopt);
        }
        switch (movingOn) {
            case MovingOn::click:
                fixture.clicks->click(fixture.now + 0.01);
                break;
            case MovingOn::clipboardChange:
                fixture.someoneCopies();
                break;
            case MovingOn::timeout:
                fixture.now += 3.001;
                break;
            case MovingOn::newerRestore:
                fixture.controller->restore(fixture.history->entries()[2], nullptr, false, std::nullopt);
                break;
            case MovingOn::cancel:
                fixture.controller->cancelPending();
                break;
            case MovingOn::restoringRefused:
                fixture.canRestore = false;
                break;
            case MovingOn::otherAppToFront:
                fixture.workspace->activate(fixture.terminal);
                fixture.workspace->activate(fixture.editor);  // even coming back does not revive it
                break;
        }
        QVERIFY(fixture.history->finishLoad(itemOf(entry, "token-second")));
        QVERIFY(fixture.pasteSide->copied.empty());
        QVERIFY(fixture.pasteSide->pastes.empty());
        QVERIFY(fixture.history->published.empty());
        QCOMPARE(fixture.history->released, std::vector<std::string>{"token-second"});
        QVERIFY(fixture.alerts.empty());
    }

    // A click at the very moment the request began (the press that chose it) does not end it; any
    // later one does.
    void onlyClicksAfterTheStartEndARequest_data() {
        QTest::addColumn<double>("clickAfterStart");
        QTest::addColumn<bool>("written");
        QTest::newRow("at the start") << 0.0 << true;
        QTest::newRow("before the start") << -0.5 << true;
        QTest::newRow("a millisecond later") << 0.001 << false;
    }
    void onlyClicksAfterTheStartEndARequest() {
        QFETCH(double, clickAfterStart);
        QFETCH(bool, written);
        Fixture fixture;
        const HistoryEntry entry = fixture.history->entries()[0];
        fixture.controller->restore(entry, nullptr, false, std::nullopt);
        fixture.clicks->click(fixture.now + clickAfterStart);
        QVERIFY(fixture.history->finishLoad(itemOf(entry, "token")));
        QCOMPARE(fixture.pasteSide->copied.size(), std::size_t(written ? 1 : 0));
    }

    void aLoadFinishingAfterTheControllerIsGoneDoesNothing() {
        Fixture fixture;
        fixture.controller->restore(fixture.history->entries()[0], nullptr, false, std::nullopt);
        fixture.controller.reset();
        QVERIFY(fixture.history->finishLoad(itemOf(fixture.history->entries()[0], "token")));
        QVERIFY(fixture.pasteSide->copied.empty());
        QVERIFY(fixture.history->released.empty());
    }

    void aSensitiveEntryIsWrittenOnlyWhileSensitiveContentIsKept_data() {
        QTest::addColumn<bool>("kept");
        QTest::newRow("kept") << true;
        QTest::newRow("not kept") << false;
    }
    void aSensitiveEntryIsWrittenOnlyWhileSensitiveContentIsKept() {
        QFETCH(bool, kept);
        Fixture fixture;
        fixture.settings->persistSensitiveContent().set(kept);
        const HistoryEntry entry = fixture.history->entries()[0];
        fixture.controller->restore(entry, nullptr, false, std::nullopt);
        QVERIFY(fixture.history->finishLoad(itemOf(entry, "secret-token", true)));
        QCOMPARE(fixture.pasteSide->copied.size(), std::size_t(kept ? 1 : 0));
        QCOMPARE(fixture.history->released.size(), std::size_t(kept ? 0 : 1));
        QVERIFY(fixture.alerts.empty());
    }

    void aFailedWriteGivesTheLeaseBackAndSaysSo() {
        Fixture fixture;
        fixture.pasteSide->writesSucceed = false;
        fixture.restoreAndLoad(0, "token");
        QCOMPARE(fixture.history->released, std::vector<std::string>{"token"});
        QVERIFY(fixture.history->published.empty());
        QCOMPARE(fixture.alerts, std::vector<RestoreAlert>{restoreFailureAlert()});
    }

    // The load failure names the error and offers to remove the entry; only the second button does.
    void aLoadFailureOffersToRemoveTheEntry_data() {
        QTest::addColumn<int>("answer");
        QTest::newRow("ok") << 0;
        QTest::newRow("remove from history") << 1;
    }
    void aLoadFailureOffersToRemoveTheEntry() {
        QFETCH(int, answer);
        Fixture fixture;
        fixture.alertAnswer = static_cast<std::size_t>(answer);
        const HistoryEntry entry = fixture.history->entries()[1];
        fixture.controller->restore(entry, nullptr, false, std::nullopt);
        QVERIFY(fixture.history->finishLoad(fail(corvaleError("Corvale.Storage", "The payload file is missing."))));
        const RestoreAlert expected{.message = english("loadFailed"),
                                    .informativeText = "The payload file is missing.",
                                    .buttons = {english("ok"), english("removeFromHistory")}};
        QCOMPARE(fixture.alerts, std::vector<RestoreAlert>{expected});
        QCOMPARE(fixture.history->removed, answer == 1 ? std::vector<Uuid>{entry.id} : std::vector<Uuid>{});
        QVERIFY(fixture.pasteSide->copied.empty());
    }

    void aLoadFailureOfARequestTheUserMovedOnFromIsNotShown() {
        Fixture fixture;
        fixture.controller->restore(fixture.history->entries()[1], nullptr, false, std::nullopt);
        fixture.clicks->click(fixture.now + 1);
        QVERIFY(fixture.history->finishLoad(fail(corvaleError("Corvale.Storage", "The payload file is missing."))));
        QVERIFY(fixture.alerts.empty());
    }

    void pastePreviousNeedsTwoEntries_data() {
        QTest::addColumn<int>("entries");
        QTest::newRow("none") << 0;
        QTest::newRow("one") << 1;
    }
    void pastePreviousNeedsTwoEntries() {
        QFETCH(int, entries);
        Fixture fixture;
        std::vector<HistoryEntry> shown = fixture.history->entries();
        shown.resize(static_cast<std::size_t>(entries));
        fixture.history->setEntries(std::move(shown));
        fixture.controller->pastePreviousItem();
        QVERIFY(fixture.history->loads.empty());
        QCOMPARE(fixture.pasteSide->cancellations, 0);
        const std::vector<std::string> lines = fixture.log->snapshot();
        QCOMPARE(std::count(lines.begin(), lines.end(),
                            "Previous-entry paste hot key pressed, but fewer than two history entries are available"),
                 std::ptrdiff_t{1});
    }

    // Without immediate paste the shortcut swaps the two newest entries and writes the second.
    void pastePreviousWithoutPasteSwapsInTheSecondEntry() {
        Fixture fixture;
        const HistoryEntry newest = fixture.history->entries()[0];
        const HistoryEntry second = fixture.history->entries()[1];
        fixture.controller->pastePreviousItem();
        QCOMPARE(fixture.history->loads.size(), std::size_t{1});
        QCOMPARE(fixture.history->loads[0].id, second.id);
        QVERIFY(fixture.history->finishLoad(itemOf(second, "token-second")));
        QCOMPARE(fixture.history->swaps.size(), std::size_t{1});
        QCOMPARE(fixture.history->swaps[0].first, newest.id);
        QCOMPARE(fixture.history->swaps[0].second, second.id);
        QVERIFY(fixture.pasteSide->copied.empty());  // not before the history agreed
        QVERIFY(fixture.history->finishSwap(true));
        QCOMPARE(fixture.pasteSide->copied.size(), std::size_t{1});
        QCOMPARE(fixture.pasteSide->copied[0].id(), second.id);
        QCOMPARE(fixture.history->published.size(), std::size_t{1});
        QVERIFY(fixture.history->undone.empty());
        QVERIFY(fixture.history->released.empty());
    }

    // With immediate paste the shortcut pastes the second entry into the application in front,
    // without swapping.
    void pastePreviousWithPastePastesIntoTheFrontApplication() {
        Fixture fixture;
        fixture.setImmediatePaste(true);
        const HistoryEntry second = fixture.history->entries()[1];
        fixture.controller->pastePreviousItem();
        QVERIFY(fixture.history->finishLoad(itemOf(second, "token-second")));
        QVERIFY(fixture.history->swaps.empty());
        QCOMPARE(fixture.pasteSide->pastes.size(), std::size_t{1});
        QCOMPARE(fixture.pasteSide->pastes[0].target, std::shared_ptr<RunningApplication>(fixture.editor));
        // Published right after the write, before the keystroke.
        QCOMPARE(fixture.history->published.size(), std::size_t{1});
    }

    // What can go wrong on the way of a swap: each ends with the history and the clipboard as they
    // were and the lease given back; only a failed write says so.
    void aSwapThatCannotFinishLeavesEverythingAsItWas_data() {
        QTest::addColumn<QString>("trouble");
        QTest::addColumn<bool>("swapAsked");
        QTest::addColumn<bool>("undone");
        QTest::addColumn<bool>("alert");
        QTest::newRow("a newer entry arrived before the load") << "newer entry" << false << false << false;
        QTest::newRow("immediate paste switched on before the load") << "paste on" << false << false << false;
        QTest::newRow("the history refused the swap") << "refused" << true << false << false;
        QTest::newRow("a click while swapping") << "click" << true << true << false;
        QTest::newRow("immediate paste switched on while swapping")
            << "paste on while swapping" << true << true << false;
        QTest::newRow("the write failed") << "write fails" << true << true << true;
    }
    void aSwapThatCannotFinishLeavesEverythingAsItWas() {
        QFETCH(QString, trouble);
        QFETCH(bool, swapAsked);
        QFETCH(bool, undone);
        QFETCH(bool, alert);
        Fixture fixture;
        const HistoryEntry newest = fixture.history->entries()[0];
        const HistoryEntry second = fixture.history->entries()[1];
        fixture.controller->pastePreviousItem();
        if (trouble == "newer entry") {
            std::vector<HistoryEntry> shown = fixture.history->entries();
            shown.insert(shown.begin(), entryNamed("new"));
            fixture.history->setEntries(std::move(shown));
        }
        if (trouble == "paste on") fixture.setImmediatePaste(true);
        QVERIFY(fixture.history->finishLoad(itemOf(second, "token-second")));
        QCOMPARE(fixture.history->swaps.size(), std::size_t(swapAsked ? 1 : 0));
        if (swapAsked) {
            if (trouble == "click") fixture.clicks->click(fixture.now + 0.5);
            if (trouble == "paste on while swapping") fixture.setImmediatePaste(true);
            if (trouble == "write fails") fixture.pasteSide->writesSucceed = false;
            QVERIFY(fixture.history->finishSwap(trouble != "refused"));
        }
        QCOMPARE(fixture.pasteSide->copied.size(), std::size_t(trouble == "write fails" ? 1 : 0));
        QVERIFY(fixture.history->published.empty());
        using Swaps = std::vector<std::pair<Uuid, Uuid>>;
        const Swaps expectedUndone = undone ? Swaps{{newest.id, second.id}} : Swaps{};
        QCOMPARE(fixture.history->undone, expectedUndone);
        QCOMPARE(fixture.history->released, std::vector<std::string>{"token-second"});
        QCOMPARE(fixture.alerts,
                 alert ? std::vector<RestoreAlert>{restoreFailureAlert()} : std::vector<RestoreAlert>{});
    }

    // Which application a paste goes to, or whether it is abandoned before loading, from the target
    // the menu names and the application in front when the user chose.
    void thePasteTargetFollowsTheFrontApplication_data() {
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("front");
        QTest::addColumn<bool>("loads");
        QTest::newRow("the target is in front") << "editor"
                                                << "editor" << true;
        QTest::newRow("this application is in front") << "editor"
                                                      << "self" << true;
        QTest::newRow("this application is in front, no target") << ""
                                                                 << "self" << true;
        QTest::newRow("no target and nothing in front") << ""
                                                        << "" << true;
        QTest::newRow("another application is in front") << "editor"
                                                         << "terminal" << false;
        QTest::newRow("no target, another application in front") << ""
                                                                 << "terminal" << false;
        QTest::newRow("a target, nothing in front") << "editor"
                                                    << "" << false;
    }
    void thePasteTargetFollowsTheFrontApplication() {
        QFETCH(QString, target);
        QFETCH(QString, front);
        QFETCH(bool, loads);
        Fixture fixture;
        const std::map<QString, std::shared_ptr<ScriptedApplication>> applications{
            {"editor", fixture.editor}, {"self", fixture.self}, {"terminal", fixture.terminal}};
        if (front.isEmpty()) {
            fixture.workspace->terminate(fixture.editor);
        } else {
            fixture.workspace->activate(applications.at(front));
        }
        fixture.setImmediatePaste(true);
        const std::shared_ptr<RunningApplication> chosen =
            target.isEmpty() ? nullptr : std::shared_ptr<RunningApplication>(applications.at(target));
        fixture.controller->restore(fixture.history->entries()[1], chosen, true, std::nullopt);
        QCOMPARE(fixture.history->loads.size(), std::size_t(loads ? 1 : 0));
        if (!loads) return;
        QVERIFY(fixture.history->finishLoad(itemOf(fixture.history->entries()[1], "token")));
        QCOMPARE(fixture.pasteSide->pastes.size(), std::size_t{1});
        QCOMPARE(fixture.pasteSide->pastes[0].target, chosen);
    }

    // Without immediate paste switched on, a menu's paste request only writes, whoever is in front.
    void aPasteRequestWithoutImmediatePasteOnlyWrites() {
        Fixture fixture;
        fixture.workspace->activate(fixture.terminal);
        fixture.controller->restore(fixture.history->entries()[1], fixture.editor, true, std::nullopt);
        fixture.workspace->activate(fixture.editor);  // no target, so no activation ends it
        QVERIFY(fixture.history->finishLoad(itemOf(fixture.history->entries()[1], "token")));
        QVERIFY(fixture.pasteSide->pastes.empty());
        QCOMPARE(fixture.pasteSide->copied.size(), std::size_t{1});
    }

    void withoutThePastePermissionTheEntryIsOnlyWritten() {
        Fixture fixture;
        fixture.accessGranted = false;
        beginPasteIntoEditor(fixture);
        QVERIFY(fixture.history->finishLoad(itemOf(fixture.history->entries()[1], "token")));
        QVERIFY(fixture.pasteSide->pastes.empty());
        QCOMPARE(fixture.pasteSide->copied.size(), std::size_t{1});
        QCOMPARE(fixture.history->published.size(), std::size_t{1});
    }

    void immediatePasteSwitchedOffBeforeTheLoadEndsTheRequest() {
        Fixture fixture;
        beginPasteIntoEditor(fixture);
        fixture.setImmediatePaste(false);
        QVERIFY(fixture.history->finishLoad(itemOf(fixture.history->entries()[1], "token")));
        QVERIFY(fixture.pasteSide->pastes.empty());
        QVERIFY(fixture.pasteSide->copied.empty());
        QCOMPARE(fixture.history->released, std::vector<std::string>{"token"});
    }

    // How a paste ends: only `sent` is quiet and keeps the lease; a missing permission only refreshes
    // the permission; the rest say which step failed.
    void howAPasteEnds_data() {
        QTest::addColumn<PasteResult>("result");
        QTest::addColumn<bool>("clipboardChangedMeanwhile");
        QTest::addColumn<QString>("alert");
        QTest::addColumn<bool>("refreshed");
        QTest::newRow("sent") << PasteResult::sent << false << "" << false;
        QTest::newRow("sent, clipboard changed since") << PasteResult::sent << true << "" << false;
        QTest::newRow("accessibility required") << PasteResult::accessibilityRequired << false << "" << true;
        QTest::newRow("target unavailable") << PasteResult::targetUnavailable << false << "paste" << false;
        QTest::newRow("interrupted") << PasteResult::interrupted << false << "paste" << false;
        QTest::newRow("event creation failed") << PasteResult::eventCreationFailed << false << "paste" << false;
        QTest::newRow("restore failed") << PasteResult::restoreFailed << true << "restore" << false;
        QTest::newRow("target unavailable, clipboard changed since")
            << PasteResult::targetUnavailable << true << "paste" << false;
    }
    void howAPasteEnds() {
        QFETCH(PasteResult, result);
        QFETCH(bool, clipboardChangedMeanwhile);
        QFETCH(QString, alert);
        QFETCH(bool, refreshed);
        Fixture fixture;
        beginPasteIntoEditor(fixture);
        QVERIFY(fixture.history->finishLoad(itemOf(fixture.history->entries()[1], "token")));
        QCOMPARE(fixture.pasteSide->pastes.size(), std::size_t{1});
        if (clipboardChangedMeanwhile) fixture.someoneCopies();
        const std::size_t publishedBefore = fixture.history->published.size();
        const int checksBefore = fixture.accessChecks;
        fixture.pasteSide->pastes[0].completion(result);

        // Still our write on the clipboard: published again; else no longer leased (unless sent).
        QCOMPARE(fixture.history->published.size(), publishedBefore + (clipboardChangedMeanwhile ? 0 : 1));
        const bool released = clipboardChangedMeanwhile && result != PasteResult::sent;
        QCOMPARE(fixture.history->released, released ? std::vector<std::string>{"token"} : std::vector<std::string>{});
        QCOMPARE(fixture.accessChecks > checksBefore, refreshed);
        std::vector<RestoreAlert> expected;
        if (alert == "paste") expected.push_back(pasteFailureAlert());
        if (alert == "restore") expected.push_back(restoreFailureAlert());
        QCOMPARE(fixture.alerts, expected);
    }

    // A failure reported after the user moved on is not shown.
    void aPasteFailureAfterAClickIsNotShown() {
        Fixture fixture;
        beginPasteIntoEditor(fixture);
        QVERIFY(fixture.history->finishLoad(itemOf(fixture.history->entries()[1], "token")));
        fixture.clicks->click(fixture.now + 1);
        QVERIFY(!fixture.pasteSide->pastes[0].isStillValid());
        fixture.pasteSide->pastes[0].completion(PasteResult::interrupted);
        QVERIFY(fixture.alerts.empty());
    }

    // Stopping cancels what is on its way and ends the observations; starting twice observes once.
    void stoppingEndsTheObservationsAndThePendingRequest() {
        Fixture fixture;
        fixture.controller->start();
        fixture.controller->restore(fixture.history->entries()[0], nullptr, false, std::nullopt);
        const int cancellationsBefore = fixture.pasteSide->cancellations;
        fixture.controller->stop();
        QCOMPARE(fixture.pasteSide->cancellations, cancellationsBefore + 1);
        QVERIFY(fixture.clicks->observers.empty());
        QVERIFY(!fixture.workspace->hasObservers());
        QVERIFY(fixture.history->finishLoad(itemOf(fixture.history->entries()[0], "token")));
        QVERIFY(fixture.pasteSide->copied.empty());
        QCOMPARE(fixture.history->released, std::vector<std::string>{"token"});

        // Started again, it follows clicks again.
        fixture.controller->start();
        fixture.controller->restore(fixture.history->entries()[0], nullptr, false, std::nullopt);
        fixture.clicks->click(fixture.now + 1);
        QVERIFY(fixture.history->finishLoad(itemOf(fixture.history->entries()[0], "token")));
        QVERIFY(fixture.pasteSide->copied.empty());
    }
};

CORVALE_REGISTER_QTEST(HistoryRestoreControllerTest);

#include "HistoryRestoreControllerTest.moc"
