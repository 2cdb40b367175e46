/*
 * Drives the CLIPBOARD pasteboard against a live X display, with separate processes as its peers.
 * Reading tests start an owner process, wait for the change count to move and then read through
 * the capture helper; writing tests put items on the clipboard and let `xclip` or `xsel` fetch
 * them. The selection is shared by everything on the display, so counts are compared with a value
 * read just before, and another client copying during a run can disturb the results. DISPLAY must
 * be set, and the peers must be on the PATH.
 */
#include "CorvaleCore/capture/CaptureDefaults.h"
#include "CorvaleCore/capture/CaptureHelperLocation.h"
#include "CorvaleCore/capture/ClipboardMonitorIntl.h"
#include "CorvaleCore/capture/ClipboardReadRequest.h"
#include "CorvaleCore/platform/ChildProcess.h"
#include "CorvaleCore/platform/PasteboardRegistry.h"
#include "CorvaleCore/platform/x11/X11Pasteboard.h"
#include "CorvaleCore/runtime/AtomicFile.h"
#include "tests/support/CaptureHelperReads.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/PasteboardWrites.h"
#include "tests/support/TemporaryDirectory.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <random>
#include <sstream>
#include <thread>

namespace corvale {
namespace {

using namespace std::chrono_literals;
using Representations = std::vector<ClipboardItem::Representation>;

// Tests compare counts read through separate calls of this function, so they rely on the count
// running on from one call to the next.
std::shared_ptr<Pasteboard> clipboard() {
    auto board = openPasteboard("CLIPBOARD");
    EXPECT_TRUE(board.has_value()) << (board ? "" : board.error().description());
    return *board;
}

/// Waits until the clipboard's count passes `count`: an owner started in the background has taken
/// the selection. The limit only keeps a broken run from hanging.
void waitForChangePast(std::int64_t count) {
    const auto limit = std::chrono::steady_clock::now() + 20s;
    // Polls because the count moves only as received owner changes are taken in by a read. When
    // the limit passes, the assertion leaves just this function: the test is marked as failed, but
    // its caller goes on.
    while (clipboard()->changeCount() <= count) {
        ASSERT_LT(std::chrono::steady_clock::now(), limit) << "no new clipboard owner appeared";
        std::this_thread::sleep_for(5ms);
    }
}

/// A clipboard owner run by a test (found on the PATH); killed with everything it started when the
/// test ends.
std::optional<ChildProcess> startOwner(const std::string& program, const std::vector<std::string>& arguments) {
    // Owning the selection first means that the next change is the new owner's, not the late
    // departure of an owner killed before.
    EXPECT_TRUE(testing::writeAndWait(*clipboard(), {}));
    // Read after the write above has completed, so that this write is part of the baseline and
    // cannot be mistaken for the new owner.
    const std::int64_t before = clipboard()->changeCount();
    // The shell does the PATH lookup and `exec` then puts the program in the shell's place, so the
    // process held here is the owner itself. For "xclip" with "-i" and "f", `$0` is xclip and `$@`
    // is the other two, passed on without further splitting.
    std::vector<std::string> shellArguments{"-c", "exec \"$0\" \"$@\"", program};
    shellArguments.insert(shellArguments.end(), arguments.begin(), arguments.end());
    auto process = ChildProcess::spawn("/bin/sh", shellArguments);
    // This catches only a shell that does not start. A program missing from the PATH ends the
    // shell later and shows up as the time limit in `waitForChangePast`.
    if (!process) {
        ADD_FAILURE() << "cannot start " << program;
        return std::nullopt;
    }
    waitForChangePast(before);
    // The caller has to keep the result in a variable for as long as it needs the owner, since the
    // process ends with it.
    return *std::move(process);
}

/// Runs a peer program found on the PATH to its end.
testing::ProgramOutcome runPeer(std::vector<std::string> arguments) {
    // The caller's first argument lands right after the script and so becomes `$0`, the program to
    // run.
    arguments.insert(arguments.begin(), {"-c", "exec \"$0\" \"$@\""});
    return testing::runToEnd("/bin/sh", arguments);
}

// The seed is fixed, so a size gives the same bytes in each run and a failure can be repeated.
Bytes randomBytes(std::size_t size) {
    std::mt19937 generator(7);
    Bytes bytes(size);
    for (auto& byte : bytes)
        byte = static_cast<std::uint8_t>(generator());
    return bytes;
}

// One peer and what a capture of it must give: `data` is written to the file that the command
// copies, and `expected` has one entry per pasteboard item, each with its representations in
// order.
struct PeerCase {
    const char* name;
    std::string command;  // run by /bin/sh with the data file as $1
    Bytes data;
    std::vector<Representations> expected;
};

TEST(X11PasteboardDisplayTest, CapturesWhatPeersCopyByteForByte) {
    testing::TemporaryDirectory folder;
    // The literal is split before the "e" because a hexadecimal escape takes in every hex digit
    // that follows: `\x9Fe` would be read as a single escape.
    const Bytes text = bytesOf(
        "Gr\xC3\xBC\xC3\x9F"
        "e, \xF0\x9F\x99\x82\nline two");
    // Only the signature is that of a PNG. The image is carried and not decoded, and random bytes
    // after it would reveal any treatment as text.
    const Bytes png = [] {
        Bytes bytes = bytesOf("\x89PNG\r\n\x1A\n");
        const Bytes rest = randomBytes(3000);
        bytes.insert(bytes.end(), rest.begin(), rest.end());
        return bytes;
    }();
    // TEXT and bare text/plain each appear with UTF-8 and with Latin-1 data, so the encoding has
    // to be told from the bytes: a lone 0xE9 at the end is not valid UTF-8 and must arrive as C3
    // A9. An empty target must give a representation of zero length, not a missing one. The file
    // list loses its comment and its blank line, and its two URIs become two items.
    const PeerCase cases[] = {
        {"xclip text", "exec xclip -quiet -selection clipboard -i \"$1\"", text, {{{"public.utf8-plain-text", text}}}},
        {"xsel text", "exec xsel --nodetach -b -i < \"$1\"", text, {{{"public.utf8-plain-text", text}}}},
        {"xclip html",
         "exec xclip -quiet -selection clipboard -t text/html -i \"$1\"",
         bytesOf("<p>Hi</p>"),
         {{{"public.html", bytesOf("<p>Hi</p>")}}}},
        {"xclip png", "exec xclip -quiet -selection clipboard -t image/png -i \"$1\"", png, {{{"public.png", png}}}},
        {"xclip latin-1 string",
         "exec xclip -quiet -selection clipboard -t STRING -i \"$1\"",
         Bytes{'c', 'a', 'f', 0xE9},
         {{{"public.utf8-plain-text", bytesOf("caf\xC3\xA9")}}}},
        {"xclip empty html",
         "exec xclip -quiet -selection clipboard -t text/html -i \"$1\"",
         Bytes{},
         {{{"public.html", Bytes{}}}}},
        {"xclip text as TEXT",
         "exec xclip -quiet -selection clipboard -t TEXT -i \"$1\"",
         text,
         {{{"public.utf8-plain-text", text}}}},
        {"xclip latin-1 text as TEXT",
         "exec xclip -quiet -selection clipboard -t TEXT -i \"$1\"",
         Bytes{'c', 'a', 'f', 0xE9},
         {{{"public.utf8-plain-text", bytesOf("caf\xC3\xA9")}}}},
        {"xclip text as bare text/plain",
         "exec xclip -quiet -selection clipboard -t text/plain -i \"$1\"",
         text,
         {{{"public.utf8-plain-text", text}}}},
        {"xclip latin-1 text as bare text/plain",
         "exec xclip -quiet -selection clipboard -t text/plain -i \"$1\"",
         Bytes{'c', 'a', 'f', 0xE9},
         {{{"public.utf8-plain-text", bytesOf("caf\xC3\xA9")}}}},
        {"xclip file list",
         "exec xclip -quiet -selection clipboard -t text/uri-list -i \"$1\"",
         bytesOf("# copied\r\nfile:///tmp/a.txt\r\n\r\nfile:///tmp/b%20c.png\r\n"),
         {{{"public.file-url", bytesOf("file:///tmp/a.txt")}},
          {{"public.file-url", bytesOf("file:///tmp/b%20c.png")}}}},
    };
    for (const PeerCase& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(writeFileAtomically(folder / "data", c.data, 0600).has_value());
        // The "sh" fills `$0` of the inner shell, which makes the file's path `$1` in the command.
        // The owner lasts for one round of the loop, so each case starts with the previous peer
        // gone.
        const auto owner = startOwner("/bin/sh", {"-c", c.command, "sh", (folder / "data").string()});
        const auto result = testing::readClipboardThroughHelper();
        ASSERT_TRUE(result.has_value()) << result.error().description();
        ASSERT_TRUE(result->item.has_value());
        EXPECT_EQ(testing::representationsOf(*result->item), c.expected);
    }
}

TEST(X11PasteboardDisplayTest, CapturesTwentyMegabytesThroughIncrementalTransfer) {
    testing::TemporaryDirectory folder;
    // Far more than `xclip` puts into one property, so the data has to arrive in pieces that are
    // joined in order.
    const Bytes image = randomBytes(20'000'000);
    ASSERT_TRUE(writeFileAtomically(folder / "image", image, 0600).has_value());
    const auto owner = startOwner(
        "xclip", {"-quiet", "-selection", "clipboard", "-t", "image/png", "-i", (folder / "image").string()});
    const auto result = testing::readClipboardThroughHelper();
    ASSERT_TRUE(result.has_value()) << result.error().description();
    ASSERT_TRUE(result->item.has_value());
    EXPECT_EQ(testing::representationsOf(*result->item), (std::vector<Representations>{{{"public.png", image}}}));

    // The same owner is still running and is read again with a limit of a twentieth of the image.
    // Going over the limit is an answer with a reason and no item, not a failed read.
    const auto rejected = testing::readClipboardThroughHelper(false, 1'000'000);
    ASSERT_TRUE(rejected.has_value());
    EXPECT_FALSE(rejected->item.has_value());
    EXPECT_EQ(rejected->rejection, ClipboardMonitorIntl::storageLimitExceeded());
}

// The three outcomes exclude each other: a row expects a failed read, a rejection or an item.
struct HostileCase {
    const char* mode;
    bool readFails;  // the owner vanished: the helper reports a changed clipboard
    bool rejected;   // the owner flooded past the budget
    std::optional<Representations> item;
};

TEST(X11PasteboardDisplayTest, SurvivesHostileOwners) {
    // What remains when the other target gives nothing usable: one bad target must cost only its
    // own data, not the whole capture.
    const Representations htmlOnly{{"public.html", bytesOf("<b>kept</b>")}};
    const HostileCase cases[] = {
        {"silent", false, false, htmlOnly},
        {"wrong-type", false, false, htmlOnly},
        {"stalled-incr", false, false, htmlOnly},
        {"endless-incr", false, true, std::nullopt},
        {"vanish", true, false, std::nullopt},
        // A client that keeps changing another property of the reader's window cannot keep a wait
        // alive: the silent target is given up after its one deadline.
        {"poke", false, false, htmlOnly},
        {"poke-incr", false, false, htmlOnly},
    };
    for (const HostileCase& c : cases) {
        SCOPED_TRACE(c.mode);
        const auto owner = startOwner(CORVALE_HOSTILE_OWNER, {c.mode});
        // The limit leaves ample room for the 11 bytes of HTML, yet is small enough for the
        // endless transfer to run into it soon.
        const auto result = testing::readClipboardThroughHelper(false, 4'000'000);
        // A failed read has no value, so the checks below, which look inside the result, must be
        // skipped.
        if (c.readFails) {
            EXPECT_FALSE(result.has_value());
            continue;
        }
        ASSERT_TRUE(result.has_value()) << result.error().description();
        EXPECT_EQ(result->rejection.has_value(), c.rejected);
        // Fatal on a mismatch, because the comparison below reads the item.
        ASSERT_EQ(result->item.has_value(), c.item.has_value());
        if (c.item) {
            EXPECT_EQ(testing::representationsOf(*result->item), std::vector<Representations>{*c.item});
        }
    }
}

/// The lines the owner has written to its standard output so far, without its first, "ready".
std::vector<std::string> linesWrittenBy(ChildProcess& owner) {
    // The owner is still running and holds its end of the pipe open, so a blocking read would hang
    // once the lines are used up. In this mode the read fails instead and ends the loop. Lines are
    // consumed: a second call would give only newer ones.
    const int descriptor = owner.output().get();
    ::fcntl(descriptor, F_SETFL, ::fcntl(descriptor, F_GETFL) | O_NONBLOCK);
    std::string text;
    char buffer[4096];
    ssize_t count = 0;
    while ((count = ::read(descriptor, buffer, sizeof buffer)) > 0)
        text.append(buffer, static_cast<std::size_t>(count));
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) {
        if (line != "ready") lines.push_back(line);
    }
    return lines;
}

TEST(X11PasteboardDisplayTest, ReadsOnlyWhatTheRequestNeedsAndListsTargetsOncePerRead) {
    const std::string origin(ClipboardItem::originPasteboardType);
    {
        // The inner scope ends this owner before the next one starts, so each log holds the
        // requests of a single read.
        auto owner = startOwner(CORVALE_HOSTILE_OWNER, {"record-origin"});
        ASSERT_TRUE(owner.has_value());
        const auto result = testing::readClipboardThroughHelper(false, CaptureDefaults::payloadByteLimit, true);
        ASSERT_TRUE(result.has_value()) << result.error().description();
        EXPECT_EQ(result->origin, "peer-token");
        EXPECT_FALSE(result->item.has_value());
        // Neither the hint nor the file list nor any data: the list of targets and the marker.
        EXPECT_EQ(linesWrittenBy(*owner), (std::vector<std::string>{"TARGETS", origin}));
    }
    {
        auto owner = startOwner(CORVALE_HOSTILE_OWNER, {"record"});
        ASSERT_TRUE(owner.has_value());
        const auto result = testing::readClipboardThroughHelper();
        ASSERT_TRUE(result.has_value()) << result.error().description();
        EXPECT_FALSE(result->origin.has_value());
        ASSERT_TRUE(result->item.has_value());
        // The representations come in the order in which the log below shows them being asked for,
        // with the hint kept as one of them.
        EXPECT_EQ(testing::representationsOf(*result->item),
                  (std::vector<Representations>{{{"x-kde-passwordManagerHint", bytesOf("public")},
                                                 {"public.html", bytesOf("<b>kept</b>")},
                                                 {"public.utf8-plain-text", bytesOf("recorded text")}}}));
        // The targets once for the origin check and the capture together, the hint first, and
        // every other target once.
        EXPECT_EQ(linesWrittenBy(*owner),
                  (std::vector<std::string>{"TARGETS", "x-kde-passwordManagerHint", "text/html", "UTF8_STRING"}));
    }
}

TEST(X11PasteboardDisplayTest, KeepsATargetWhoseNameIsLatin1AndOffersItUnderThatNameAgain) {
    // One name in two encodings: the display's atom has the single byte E9, while the
    // representation type is UTF-8 and has C3 A9 in its place.
    const std::string latin1Name = "application/x-caf\xE9";
    const std::string type = "application/x-caf\xC3\xA9";
    std::optional<ClipboardItem> captured;
    {
        auto owner = startOwner(CORVALE_HOSTILE_OWNER, {"latin1-name"});
        ASSERT_TRUE(owner.has_value());
        const auto result = testing::readClipboardThroughHelper();
        ASSERT_TRUE(result.has_value()) << result.error().description();
        ASSERT_TRUE(result->item.has_value());
        EXPECT_EQ(
            testing::representationsOf(*result->item),
            (std::vector<Representations>{{{"public.html", bytesOf("<b>kept</b>")}, {type, bytesOf("latin-1 name")}}}));
        // Copied out of the scope so that the owner is gone before the item is written back; the
        // data can then come only from the capture.
        captured = result->item;
    }

    // Restoring the item offers the data under the owner's own name again.
    NewPasteboardItem restored;
    for (const auto& representation : captured->pasteboardItems().front().representations)
        ASSERT_TRUE(restored.setData(representation.data, representation.type));
    ASSERT_TRUE(testing::writeAndWait(*clipboard(), {restored}));
    // Asks with the raw Latin-1 byte. Had the write offered the UTF-8 spelling, this would be a
    // different target and `xclip` would find nothing.
    const auto outcome = runPeer({"xclip", "-o", "-selection", "clipboard", "-t", latin1Name});
    EXPECT_EQ(outcome.exitStatus, 0);
    EXPECT_EQ(outcome.output, "latin-1 name");
}

/// The threads of this process named `name`.
int threadsNamed(const std::string& name) {
    // Linux has one directory per thread here, with the thread's name in `comm`. A thread that
    // ends between the listing and the opening cannot be read and is not counted.
    int count = 0;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(task.path() / "comm");
        std::string line;
        if (std::getline(comm, line) && line == name) ++count;
    }
    return count;
}

/// What a change observer saw: the change count it read in each of its calls.
struct ObservedCounts {
    // `record` runs on the service's thread while the test waits on its own, so the list is
    // touched only under the mutex.
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::int64_t> counts;

    void record(std::int64_t count) {
        {
            std::lock_guard lock(mutex);
            counts.push_back(count);
        }
        // Notified after the lock is released, so that the woken thread does not run straight into
        // it.
        changed.notify_all();
    }

    /// Waits for a call that read a count past `count`; the limit only keeps a broken run from hanging.
    bool waitForCountPast(std::int64_t count) {
        std::unique_lock lock(mutex);
        // The condition is checked before waiting too, so a call that came early is not missed.
        // The last count is enough, since counts only grow.
        return changed.wait_for(lock, 20s, [&] { return !counts.empty() && counts.back() > count; });
    }

    std::size_t calls() {
        std::lock_guard lock(mutex);
        return counts.size();
    }
};

/// The thread of the clipboard's background service: "corvale" and ".clipboard", cut to 15 characters.
constexpr const char* serviceThread = "corvale.clipboa";

TEST(X11PasteboardDisplayTest, ObserversHearOfEveryCopyWithTheCountAlreadyIncludingIt) {
    testing::TemporaryDirectory folder;
    ASSERT_TRUE(writeFileAtomically(folder / "text", bytesOf("observed"), 0600).has_value());
    const auto board = clipboard();
    // The number is for the whole process, so no other clipboard pasteboard with a running service
    // may be alive at this point.
    EXPECT_EQ(threadsNamed(serviceThread), 0) << "a pasteboard that only reads starts no service";
    ObservedCounts observed;
    // The observer refers to `observed` and `board`, so the subscription is declared after both
    // and ends before them, even when an assertion leaves the test early.
    Subscription subscription = board->observeChanges([&] { observed.record(board->changeCount()); });
    ASSERT_TRUE(subscription);
    EXPECT_EQ(threadsNamed(serviceThread), 1);

    std::vector<ChildProcess> copiers;
    for (int copy = 0; copy < 3; ++copy) {
        // Taking the selection back lets the previous copier leave without another change.
        ASSERT_TRUE(testing::writeAndWait(*board, {}));
        // The observer is also called for the test's own write above. Such a call reads at most
        // this count, so only one that includes the copier's change can end the wait below.
        const std::int64_t before = board->changeCount();
        // The count is not read here while the copier starts: only the observer's own read can
        // include the copy.
        auto copier = ChildProcess::spawn(
            "/bin/sh", {"-c", "exec xclip -quiet -selection clipboard -i \"$0\"", (folder / "text").string()});
        ASSERT_TRUE(copier.has_value());
        // Kept until the test ends, so that a copier does not give up the selection while the
        // observer's call is awaited.
        copiers.push_back(*std::move(copier));
        EXPECT_TRUE(observed.waitForCountPast(before)) << "copy " << copy << " did not reach the observer";
    }

    // Ending the subscription ends the calls; the service stays for the pasteboard's writes.
    subscription.reset();
    // Taken after the reset, which waits for a call under way, so the number is final. The write
    // that follows would raise it if the observer were still registered.
    const std::size_t calls = observed.calls();
    ASSERT_TRUE(testing::writeAndWait(*board, {}));
    EXPECT_EQ(observed.calls(), calls);
    EXPECT_EQ(threadsNamed(serviceThread), 1);
}

TEST(X11PasteboardDisplayTest, AnObserverMayLeaveWhileItIsCalled) {
    const auto board = clipboard();
    ObservedCounts first;
    // The observer has to reach a subscription that exists only once `observeChanges` returns, so
    // both share a holder that is filled afterwards. Its reset then happens inside the observer's
    // own call, where waiting for that call to finish would never end.
    auto subscription = std::make_shared<Subscription>();
    *subscription = board->observeChanges([&first, subscription, board] {
        first.record(board->changeCount());
        subscription->reset();
    });
    const std::int64_t before = board->changeCount();
    ASSERT_TRUE(testing::writeAndWait(*board, {}));
    // A completed write does not imply that the observer has run, hence the separate wait.
    ASSERT_TRUE(first.waitForCountPast(before));

    // Observing again works as before; the observer that left is not called again.
    ObservedCounts second;
    Subscription again = board->observeChanges([&] { second.record(board->changeCount()); });
    const std::int64_t later = board->changeCount();
    ASSERT_TRUE(testing::writeAndWait(*board, {}));
    EXPECT_TRUE(second.waitForCountPast(later));
    // The second write would have made this 2 if the first observer were still registered.
    EXPECT_EQ(first.calls(), 1u);
}

struct ReadBackCase {
    std::vector<std::string> command;
    Bytes expected;
};

TEST(X11PasteboardDisplayTest, PeersReadBackWhatCorvaleWrites) {
    const std::string text =
        "Gr\xC3\xBC\xC3\x9F"
        "e \xF0\x9F\x99\x82";
    // Large enough that serving it takes many pieces, which the parallel readers below then
    // request side by side.
    const Bytes image = randomBytes(20'000'000);
    NewPasteboardItem first;
    ASSERT_TRUE(first.setString(text, "public.utf8-plain-text"));
    ASSERT_TRUE(first.setString("<b>bold</b>", "public.html"));
    ASSERT_TRUE(first.setData(image, "public.png"));
    ASSERT_TRUE(first.setString("file:///tmp/a.txt", "public.file-url"));
    ASSERT_TRUE(first.setString("token", ClipboardItem::originPasteboardType));
    // The second item has nothing but a file, so it can show up only in the two file lists.
    NewPasteboardItem second;
    ASSERT_TRUE(second.setString("file:///tmp/b.txt", "public.file-url"));

    const std::int64_t before = clipboard()->changeCount();
    ASSERT_TRUE(testing::writeAndWait(*clipboard(), {first, second}));
    // Two items are still one write and take the selection once: the count rises by 1, not by 2.
    EXPECT_EQ(clipboard()->changeCount(), before + 1);

    auto xclip = [](std::string target) {
        return std::vector<std::string>{"xclip", "-o", "-selection", "clipboard", "-t", std::move(target)};
    };
    // The selection has one value per target, so the items are merged. The URI list ends each line
    // with CR LF, whereas the GNOME list starts with the line "copy" and has no newline at its
    // end. The text is offered under two targets with the same bytes.
    const ReadBackCase cases[] = {
        {xclip("UTF8_STRING"), bytesOf(text)},
        {xclip("text/plain;charset=utf-8"), bytesOf(text)},
        {xclip("text/html"), bytesOf("<b>bold</b>")},
        {xclip("image/png"), image},
        {xclip("text/uri-list"), bytesOf("file:///tmp/a.txt\r\nfile:///tmp/b.txt\r\n")},
        {xclip("x-special/gnome-copied-files"), bytesOf("copy\nfile:///tmp/a.txt\nfile:///tmp/b.txt")},
        {xclip(std::string(ClipboardItem::originPasteboardType)), bytesOf("token")},
        {{"xsel", "-b", "-o"}, bytesOf(text)},
    };
    for (const ReadBackCase& c : cases) {
        SCOPED_TRACE(c.command.back());
        const auto outcome = runPeer(c.command);
        EXPECT_EQ(outcome.exitStatus, 0);
        // Compared inside EXPECT_TRUE so that a mismatch reports a size instead of printing 20
        // million bytes.
        EXPECT_TRUE(bytesOf(outcome.output) == c.expected) << outcome.output.size() << " bytes";
    }

    // Several readers at once each get the whole image.
    std::vector<std::future<testing::ProgramOutcome>> readers;
    for (int index = 0; index < 3; ++index) {
        // `std::launch::async` gives each reader its own thread; deferred calls would run one
        // after another in `get` and the transfers would not overlap.
        readers.push_back(std::async(std::launch::async, [&] {
            return runPeer({"xclip", "-o", "-selection", "clipboard", "-t", "image/png"});
        }));
    }
    for (auto& reader : readers)
        EXPECT_TRUE(bytesOf(reader.get().output) == image);

    // The helper recognises the write as Corvale's own.
    const auto result = testing::readClipboardThroughHelper();
    ASSERT_TRUE(result.has_value()) << result.error().description();
    EXPECT_EQ(result->origin, "token");
    // The origin marker alone settles the read, so no contents come with it although the clipboard
    // holds plenty.
    EXPECT_FALSE(result->item.has_value());
}

TEST(X11PasteboardDisplayTest, ConcealedContentsAreReadOnlyWhenAllowed) {
    NewPasteboardItem secret;
    ASSERT_TRUE(secret.setString("hunter2", "public.utf8-plain-text"));
    ASSERT_TRUE(secret.setString("", ClipboardItem::concealedPasteboardType));
    ASSERT_TRUE(testing::writeAndWait(*clipboard(), {secret}));
    // Peers see the marker under the hint's own target name with the value "secret", and that
    // value is also what the allowed read below brings back.
    EXPECT_EQ(runPeer({"xclip", "-o", "-selection", "clipboard", "-t", "x-kde-passwordManagerHint"}).output, "secret");

    // Both reads meet the same contents and differ only in this argument. A refusal is a
    // successful read without an item, so it can be told from a failure.
    const auto refused = testing::readClipboardThroughHelper(false);
    ASSERT_TRUE(refused.has_value());
    EXPECT_FALSE(refused->item.has_value());
    const auto allowed = testing::readClipboardThroughHelper(true);
    ASSERT_TRUE(allowed.has_value());
    ASSERT_TRUE(allowed->item.has_value());
    EXPECT_TRUE(allowed->item->isSensitive());
    EXPECT_EQ(testing::representationsOf(*allowed->item),
              (std::vector<Representations>{{{"org.nspasteboard.ConcealedType", bytesOf("secret")},
                                             {"public.utf8-plain-text", bytesOf("hunter2")}}}));
}

TEST(X11PasteboardDisplayTest, CountsEveryOwnerChangeAlsoFromTheSameWindow) {
    testing::TemporaryDirectory folder;
    ASSERT_TRUE(writeFileAtomically(folder / "text", bytesOf("one"), 0600).has_value());
    for (int copy = 0; copy < 2; ++copy) {
        const std::int64_t before = clipboard()->changeCount();
        const auto owner = startOwner("xclip", {"-quiet", "-selection", "clipboard", "-i", (folder / "text").string()});
        // A lower bound, since `startOwner` makes a change of its own first: from 5, its write
        // gives 6 and `xclip` gives 7.
        EXPECT_GE(clipboard()->changeCount(), before + 1);
    }

    // A bare connection is used because the peers take the selection once per process, and this
    // part needs one window to take it twice.
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    ASSERT_EQ(xcb_connection_has_error(connection), 0);
    const xcb_window_t window = xcb_generate_id(connection);
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, window,
                      xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root, 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
    // The 9 is the length of the name, and the 0 before it lets the server create the atom if it
    // does not exist yet.
    auto* atom = xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, 9, "CLIPBOARD"), nullptr);
    const std::int64_t before = clipboard()->changeCount();
    for (int copy = 0; copy < 2; ++copy) {
        // In the second round the owner is the same window as before, so comparing owners would
        // miss the change; it has to be counted from the event.
        xcb_set_selection_owner(connection, window, atom->atom, XCB_CURRENT_TIME);
        // Asking for the focus sends the request above and waits for a reply, which the server
        // gives only after handling what came before. The focus itself is not used.
        std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
        // With a starting count of 10, the first round waits for 11 and the second for 12, so the
        // second change is not made before the first has been counted.
        waitForChangePast(before + copy);
    }
    // Checked before disconnecting, because closing the connection destroys the window and takes
    // the selection's owner away, which is one more change.
    EXPECT_EQ(clipboard()->changeCount(), before + 2);
    std::free(atom);
    xcb_disconnect(connection);
}

TEST(X11PasteboardDisplayTest, FailsClearlyWithoutADisplay) {
    // Copied into a string, since the pointer from `getenv` may not outlive the change of the
    // variable.
    const std::string display = std::getenv("DISPLAY");
    ::setenv("DISPLAY", ":9876", 1);
    const auto opened = x11::X11Pasteboard::open("CLIPBOARD", 0);
    const auto request = ClipboardReadRequest::make("PRIMARY", 0, false, 100, false);
    // The child inherits the changed environment, so the helper meets the same unreachable display
    // as the call above.
    const auto helper = testing::runToEnd(defaultCaptureHelperPath().string(), {request.commandLineArgument()});
    ::setenv("DISPLAY", display.c_str(), 1);

    // The assertions come after DISPLAY is restored: a fatal one leaves the test at once and would
    // otherwise leave later tests in this process without a display.
    ASSERT_FALSE(opened.has_value());
    EXPECT_EQ(opened.error().domain, ErrorDomain::x11);
    // The message has to name the display that was tried, so that a wrong setting can be
    // recognised from the error alone.
    EXPECT_NE(opened.error().message.find(":9876"), std::string::npos);
    // The helper must show this failure through its exit status and write nothing to its output,
    // where a partial answer could be taken for a result.
    EXPECT_EQ(helper.exitStatus, 2);
    EXPECT_EQ(helper.output, "");
}

}  // namespace
}  // namespace corvale
