/*
 * Tests copying trees, files and links under a byte budget, a time limit and cancellation, with
 * real files in temporary folders. Most tests estimate a source, give a job that many bytes or
 * more, copy, and then look at both the result and the destination folder, because a refused copy
 * must leave nothing behind. The clock, the free-space query, a callback run during copying and
 * the cancellation query are passed into the job, so a test can change the source or the time in
 * the middle of a copy. Successful tree copies are also read back through CachedFileIntegrity,
 * which must arrive at the identity the copy returned.
 */
#include "CorvaleCore/storage/BoundedFileCopy.h"

#include "CorvaleCore/runtime/Hex.h"
#include "CorvaleCore/storage/CachedFileIntegrity.h"
#include "CorvaleCore/storage/PosixAccessControl.h"
#include "tests/support/FileTrees.h"
#include "tests/support/LocalizedTexts.h"
#include "tests/support/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <thread>

namespace corvale {
namespace {

namespace fs = std::filesystem;
using testing::readFile;
using testing::writeFile;

// 2^40 bytes, one tebibyte: enough that a job given this budget stops for the reason under test
// and not for lack of bytes.
constexpr std::int64_t largeBudget = std::int64_t{1} << 40;

// A template because estimates, copies and free-space checks carry different value types.
// ASSERT_FALSE leaves only this helper when the result unexpectedly succeeded, so no error is read
// from it and the calling test goes on.
template <typename T>
void expectCopyError(const Result<T>& result, std::string_view key) {
    ASSERT_FALSE(result) << key;
    EXPECT_EQ(result.error().domain, "Corvale.FileCache") << key;
    EXPECT_EQ(result.error().code, 1) << key;
    EXPECT_EQ(result.error().message, testing::englishText("BoundedFileCopyIntl", key));
}

/// A socket file at `path`, bound and closed again.
void makeSocket(const fs::path& path) {
    // Binding creates the file system entry, and closing the descriptor does not remove it, so the
    // socket file stays for the copy to meet.
    const int descriptor = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string text = path.string();
    // Strictly less, because string::copy writes no terminator: the zeroed address must keep at
    // least one null byte after the path.
    ASSERT_LT(text.size(), sizeof address.sun_path);
    text.copy(address.sun_path, text.size());
    ASSERT_EQ(::bind(descriptor, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(descriptor);
}

/// Watches a piece of work that must never wait on the pipe `fifo`: should the work still run after a
/// long while, it opens the pipe's other end, which lets a reader stuck in opening it go on, and
/// notes that the work was stuck. So a regression fails the test instead of hanging it.
class PipeWatch {
public:
    explicit PipeWatch(fs::path fifo)
        : fifo_(std::move(fifo)), thread_([this] {
              std::unique_lock lock(mutex_);
              // The predicate is checked before waiting, so a finish() that came before this
              // thread got here is not missed. A false answer means 20 seconds passed with the
              // work still running.
              if (finished_.wait_for(lock, std::chrono::seconds(20), [this] { return done_; })) return;
              stuck_ = true;
              // Opening a pipe for writing without blocking fails when nobody has it open for
              // reading, so the watcher cannot get stuck itself; writer_ then stays -1.
              writer_ = ::open(fifo_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
          }) {}
    // Also covers a test that returns early: destroying a thread that is still joinable would end
    // the process. The writer is closed only after the join, when the thread can no longer set it.
    ~PipeWatch() {
        finish();
        if (writer_ >= 0) ::close(writer_);
    }
    /// Whether the work was stuck; call once it returned.
    bool finish() {
        {
            // Setting the flag under the mutex keeps the change from falling between the watcher's
            // check and its wait, where the notification would be lost.
            std::lock_guard lock(mutex_);
            done_ = true;
        }
        finished_.notify_all();
        // The second call, from the destructor, finds nothing left to join. After the join stuck_
        // can be read without the lock.
        if (thread_.joinable()) thread_.join();
        return stuck_;
    }

private:
    fs::path fifo_;
    std::mutex mutex_;
    std::condition_variable finished_;
    bool done_ = false;
    bool stuck_ = false;
    int writer_ = -1;
    // Declared last because members are initialised in this order: the thread starts at once and
    // uses the path, the mutex, the condition and the flags above.
    std::thread thread_;
};

// Each test gets its own fixture and so three fresh folders: what is copied, where it goes, and
// what lies outside the tree for links to point at.
class BoundedFileCopyTest : public ::testing::Test {
protected:
    /// A tree of everything a copy meets: files with content over several chunks, user attributes,
    /// an access-control list, odd permissions and times, nested folders, and links that point out
    /// of the tree, up to its parent, at each other and nowhere.
    fs::path makeSampleTree() {
        const fs::path tree = sources / "tree";
        fs::create_directories(tree / "nested" / "deep");
        writeFile(tree / "notes.txt", "hello");
        writeFile(tree / "empty.bin", "");
        // 102400 bytes that step by 7 modulo 256, so index 37 holds 259 - 256 = 3. Neighbouring
        // bytes differ, so content lost or shifted by a few bytes shows up.
        std::string data(100 * 1024, '\0');
        for (std::size_t index = 0; index < data.size(); ++index)
            data[index] = static_cast<char>(index * 7);
        writeFile(tree / "nested" / "deep" / "data.bin", data);
        // Not every file system takes user attributes or access-control lists. The answers are
        // kept so that the test checks only what could be set.
        attributesSupported = testing::setAttribute(tree / "notes.txt", "user.origin", "web") &&
                              testing::setAttribute(tree / "nested", "user.tag", "blue");
        accessListsSupported = testing::setAccessControlList(tree / "empty.bin", testing::namedUserAccessControlList());
        ::chmod((tree / "notes.txt").c_str(), 0640);
        writeFile(outside / "secret.txt", "outside");
        fs::create_symlink(outside / "secret.txt", tree / "link-out");
        fs::create_symlink("..", tree / "nested" / "link-up");
        fs::create_symlink("loop-b", tree / "loop-a");
        fs::create_symlink("loop-a", tree / "loop-b");
        fs::create_symlink("nowhere", tree / "dangling");
        // Times are set after the content is in place, since writing notes.txt or adding data.bin
        // to the deep folder would move them again.
        testing::setModificationTime(tree / "notes.txt", 1'600'000'000, 123'456'789);
        testing::setModificationTime(tree / "nested" / "deep", 1'500'000'000);
        ::chmod((tree / "nested").c_str(), 0750);
        return tree;
    }

    // Uses a job of its own, so that estimating takes nothing from the job that a test then copies
    // with.
    static Result<std::int64_t> estimate(const std::vector<fs::path>& paths) {
        return BoundedFileCopy(largeBudget, 30).estimatedSize(paths);
    }

    // Looks at the whole folder and not just the expected name, so a leftover under some other
    // name counts too.
    bool destinationsEmpty() const { return fs::is_empty(destinations.path()); }

    testing::TemporaryDirectory sources;
    testing::TemporaryDirectory destinations;
    testing::TemporaryDirectory outside;
    bool attributesSupported = false;
    bool accessListsSupported = false;
};

TEST_F(BoundedFileCopyTest, CopiesATreeFaithfullyWithinABudgetOfExactlyItsEstimate) {
    const fs::path tree = makeSampleTree();
    // Taken before the copy, so that it can show both that the copy matches and that the source
    // was left alone.
    const auto sourceBefore = testing::treeSnapshot(tree);
    auto estimated = estimate({tree});
    ASSERT_TRUE(estimated) << estimated.error().description();

    // Not one byte more than the estimate: the copy fails here if it charges anything the estimate
    // left out.
    BoundedFileCopy job(*estimated, 30);
    ASSERT_TRUE(job.requireFreeSpace(destinations.path(), *estimated));
    auto identity = job.copy(tree, destinations / "tree");
    ASSERT_TRUE(identity) << identity.error().description();
    EXPECT_EQ(identity->size(), 32u);
    EXPECT_GE(job.remaining(), 0);

    const fs::path copy = destinations / "tree";
    EXPECT_EQ(testing::treeSnapshot(copy), sourceBefore);
    EXPECT_EQ(testing::treeSnapshot(tree), sourceBefore);
    EXPECT_EQ(readFile(outside / "secret.txt"), "outside");
    EXPECT_TRUE(fs::is_symlink(copy / "link-out"));
    EXPECT_EQ(fs::read_symlink(copy / "nested" / "link-up"), "..");
    // The file's time has a nanosecond part, 123456789, that must survive. The folder's time shows
    // that it is set after data.bin was written into the copied folder, which would otherwise move
    // it.
    for (const char* entry : {"notes.txt", "nested/deep"}) {
        EXPECT_EQ(fs::last_write_time(copy / entry), fs::last_write_time(tree / entry)) << entry;
    }
    if (attributesSupported) {
        EXPECT_EQ(testing::attribute(copy / "notes.txt", "user.origin"), "web");
    }
    if (accessListsSupported) {
        // A list that cannot be read becomes an empty optional, which fails the comparison below.
        const auto aclOf = [](const fs::path& path) {
            const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
            auto lists = PosixAccessControl::read(descriptor, path.string());
            ::close(descriptor);
            return lists ? lists->text() : std::nullopt;
        };
        // The entry for user 4242 cannot be expressed by permission bits, so it shows that the
        // list itself was copied.
        EXPECT_EQ(aclOf(copy / "empty.bin"), "user::rw-\nuser:4242:r--\ngroup::r--\nmask::r--\nother::---\n");
    }

    // The identity is what verifying the copy later computes.
    auto digest = CachedFileIntegrity(job.charged()).digest(copy);
    ASSERT_TRUE(digest) << digest.error().description();
    // The copy returns 32 raw bytes and the verification hexadecimal text. What the copy charged
    // is enough of a limit for reading everything back.
    EXPECT_EQ(*digest, lowerHex(*identity));
}

TEST_F(BoundedFileCopyTest, ALinkCostsItsNameAndTargetAndIsCopiedAsALinkNeverFollowed) {
    // A sparse file far larger than any budget, and a folder whose content must not be copied.
    const fs::path huge = outside / "huge.bin";
    writeFile(huge, "");
    // Extending the file sets its size without writing a tebibyte of data.
    fs::resize_file(huge, std::uintmax_t{1} << 40);
    fs::create_directory(outside / "folder");
    writeFile(outside / "folder" / "inside.txt", "inside");

    for (const fs::path& target : {huge, outside / "folder"}) {
        const fs::path link = sources / ("link-to-" + target.filename().string());
        fs::create_symlink(target, link);
        auto estimated = estimate({link});
        ASSERT_TRUE(estimated) << estimated.error().description();
        // For the link "link-to-huge.bin", 16 characters, and a target path of 40 characters this
        // is 16 + 128 + 40 = 184 bytes. The target's own size plays no part.
        EXPECT_EQ(*estimated,
                  static_cast<std::int64_t>(link.filename().string().size() + 128 + target.string().size()));

        BoundedFileCopy job(*estimated, 30);
        const fs::path copy = destinations / link.filename();
        auto identity = job.copy(link, copy);
        ASSERT_TRUE(identity) << identity.error().description();
        // Nothing is left over, so for a link the copy charges exactly what was estimated.
        EXPECT_EQ(job.remaining(), 0);
        // symlink_status looks at the entry itself, where status would follow the link and report
        // on the target.
        EXPECT_TRUE(fs::is_symlink(fs::symlink_status(copy)));
        EXPECT_EQ(fs::read_symlink(copy), target);
    }
    EXPECT_EQ(fs::file_size(huge), std::uintmax_t{1} << 40);
    EXPECT_EQ(readFile(outside / "folder" / "inside.txt"), "inside");
}

TEST_F(BoundedFileCopyTest, TreesUpTo255FolderLevelsAreCopiedAndDeeperOnesRefused) {
    for (const int levels : {255, 256}) {
        SCOPED_TRACE(levels);
        const fs::path top = sources / ("levels-" + std::to_string(levels));
        testing::makeNestedFolders(top, levels);
        const bool accepted = levels < 256;

        // Both calls run before either result is checked, so the limit is shown to hold for
        // estimating and for copying.
        auto estimated = estimate({top});
        BoundedFileCopy job(largeBudget, 30);
        auto identity = job.copy(top, destinations / top.filename());
        if (accepted) {
            ASSERT_TRUE(estimated) << estimated.error().description();
            ASSERT_TRUE(identity) << identity.error().description();
            auto digest = CachedFileIntegrity(job.charged()).digest(destinations / top.filename());
            ASSERT_TRUE(digest) << digest.error().description();
            EXPECT_EQ(*digest, lowerHex(*identity));
        } else {
            expectCopyError(estimated, "folderTooDeep");
            expectCopyError(identity, "folderTooDeep");
            // The refusal comes from far down the tree, yet not even the top folder may remain.
            EXPECT_FALSE(fs::exists(fs::symlink_status(destinations / top.filename())));
            // There is no copy to verify, so the source is read instead; the large limit leaves
            // its depth as the reason for failing.
            EXPECT_FALSE(CachedFileIntegrity(largeBudget).digest(top));
        }
    }
}

TEST_F(BoundedFileCopyTest, PipesSocketsAndDevicesAreRefusedWithoutBeingOpened) {
    const fs::path withPipe = sources / "with-pipe";
    fs::create_directory(withPipe);
    writeFile(withPipe / "a.txt", "a");
    ASSERT_EQ(::mkfifo((withPipe / "pipe").c_str(), 0600), 0);
    const fs::path withSocket = sources / "with-socket";
    fs::create_directory(withSocket);
    makeSocket(withSocket / "socket");

    // The first two hide the special file inside a folder, while the device is itself the source,
    // so the type check must also hold at the top.
    for (const fs::path& source : {withPipe, withSocket, fs::path("/dev/null")}) {
        SCOPED_TRACE(source);
        // The watch spans both the estimate and the copy, as neither may open the pipe. In the
        // other two rounds it just ends at finish().
        PipeWatch watch(withPipe / "pipe");
        auto estimated = estimate({source});
        BoundedFileCopy job(largeBudget, 30);
        auto identity = job.copy(source, destinations / source.filename());
        EXPECT_FALSE(watch.finish()) << "the copy waited on the pipe";
        expectCopyError(estimated, "unsupportedFile");
        expectCopyError(identity, "unsupportedFile");
        EXPECT_TRUE(destinationsEmpty());
    }
}

TEST_F(BoundedFileCopyTest, ASourceThatChangesWhileItIsCopiedLeavesNoCopy) {
    const fs::path file = sources / "changing.txt";
    const fs::path folder = sources / "changing-folder";
    struct Case {
        const char* name;
        fs::path source;
        // Bytes added to the estimate; 0 makes the budget exactly what the unchanged source needs.
        std::int64_t extraBudget;
        std::function<void()> change;
        const char* key;
    };
    // The file starts with 1000 bytes and grows to 1010. Without spare budget the extra 10 bytes
    // do not fit, which is "sourceGrew"; with 1 MiB to spare they do, and the change itself must
    // be noticed. Shrinking it or moving its time is noticed likewise, and a folder has its own
    // message.
    const Case cases[] = {
        {"grows beyond the budget", file, 0, [&] { std::ofstream(file, std::ios::app) << "0123456789"; }, "sourceGrew"},
        {"grows within the budget", file, 1 << 20, [&] { std::ofstream(file, std::ios::app) << "0123456789"; },
         "fileChangedRetry"},
        {"shrinks", file, 0, [&] { fs::resize_file(file, 10); }, "fileChangedRetry"},
        {"is touched", file, 0, [&] { testing::setModificationTime(file, 1'000'000'000); }, "fileChangedRetry"},
        {"gains an entry", folder, 1 << 20, [&] { writeFile(folder / "new.txt", "new"); }, "sourceChanged"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Rebuilt for every case, because the one before has altered the file or added to the
        // folder.
        fs::remove_all(folder);
        writeFile(file, std::string(1000, 'x'));
        fs::create_directory(folder);
        writeFile(folder / "inner.txt", std::string(1000, 'y'));
        auto estimated = estimate({c.source});
        ASSERT_TRUE(estimated) << estimated.error().description();

        bool changed = false;
        BoundedFileCopy job(*estimated + c.extraBudget, 30, BoundedFileCopy::systemUptime,
                            BoundedFileCopy::volumeFreeBytes, [&] {
                                // The callback may run more than once during a copy; the source is
                                // changed only the first time.
                                if (!std::exchange(changed, true)) c.change();
                            });
        expectCopyError(job.copy(c.source, destinations / "copy"), c.key);
        // Without this a copy refused before the callback ran could pass for one that noticed the
        // change.
        EXPECT_TRUE(changed);
        EXPECT_TRUE(destinationsEmpty());
    }
}

TEST_F(BoundedFileCopyTest, FreeSpaceIsCheckedAgainstTheEstimatePlusOneMebibyte) {
    const std::int64_t estimated = 5000;
    std::vector<fs::path> asked;
    // With an estimate of 5000 bytes the bound is 1053576: that much is accepted, 1053575 and 0
    // are refused.
    for (const std::int64_t free : {estimated + 1048576 - 1, estimated + 1048576, std::int64_t{0}}) {
        const BoundedFileCopy job(estimated, 30, BoundedFileCopy::systemUptime, [&](const fs::path& folder) {
            asked.push_back(folder);
            return Result<std::int64_t>(free);
        });
        auto checked = job.requireFreeSpace(destinations.path(), estimated);
        if (free == estimated + 1048576) {
            EXPECT_TRUE(checked) << checked.error().description();
        } else {
            expectCopyError(checked, "insufficientSpace");
        }
    }
    // One query per check, each about the destination folder, whose volume is the one that
    // matters.
    EXPECT_EQ(asked, std::vector<fs::path>(3, destinations.path()));

    // A query that fails must surface as its own error, EIO, and not as too little space.
    const BoundedFileCopy failing(
        estimated, 30, BoundedFileCopy::systemUptime,
        [](const fs::path&) -> Result<std::int64_t> { return fail(posixError(EIO, "statvfs")); });
    auto failed = failing.requireFreeSpace(destinations.path(), estimated);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().code, EIO);

    auto real = BoundedFileCopy::volumeFreeBytes(destinations.path());
    ASSERT_TRUE(real) << real.error().description();
    EXPECT_GT(*real, 0);
}

TEST_F(BoundedFileCopyTest, BudgetCancellationAndDeadlineStopTheJob) {
    const fs::path tree = makeSampleTree();
    auto estimated = estimate({tree});
    ASSERT_TRUE(estimated) << estimated.error().description();
    // One byte less than needed is already refused while estimating, before anything is written.
    expectCopyError(BoundedFileCopy(*estimated - 1, 30).estimatedSize({tree}), "cacheBudgetExceeded");

    // The flag is still false for the first estimate, which succeeds. The copy's callback sets it,
    // so that copy and the estimate after it are cancelled.
    bool cancelled = false;
    BoundedFileCopy cancellable(
        largeBudget, 30, BoundedFileCopy::systemUptime, BoundedFileCopy::volumeFreeBytes, [&] { cancelled = true; },
        [&] { return cancelled; });
    ASSERT_TRUE(cancellable.estimatedSize({tree}));
    expectCopyError(cancellable.copy(tree, destinations / "cancelled"), "cancelled");
    expectCopyError(cancellable.estimatedSize({tree}), "cancelled");

    // The clock stands at 100, so 30 seconds run out at 130; the callback moves it to 130.5 in the
    // middle of the copy.
    double now = 100;
    BoundedFileCopy late(
        largeBudget, 30, [&] { return now; }, BoundedFileCopy::volumeFreeBytes, [&] { now = 130.5; });
    expectCopyError(late.copy(tree, destinations / "late"), "timedOut");
    EXPECT_TRUE(destinationsEmpty());
}

TEST_F(BoundedFileCopyTest, AFailedWriteLeavesNoPartialCopy) {
    // The file-size limit makes writing fail the way a full disk does.
    writeFile(sources / "big.bin", std::string(200 * 1024, 'b'));
    rlimit before{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
    // By default this signal ends the process. Ignored, it leaves the write to fail with EFBIG.
    const auto previousHandler = ::signal(SIGXFSZ, SIG_IGN);
    rlimit limited = before;
    // Only the soft limit is lowered, so it can be raised again without privileges. At 64 KiB the
    // 200 KiB file fails partway, after some of it was written.
    limited.rlim_cur = 64 * 1024;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
    BoundedFileCopy job(largeBudget, 30);
    auto copied = job.copy(sources / "big.bin", destinations / "big.bin");
    ::setrlimit(RLIMIT_FSIZE, &before);
    ::signal(SIGXFSZ, previousHandler);

    // Checked only after the limit and the handler are restored: both apply to the whole process,
    // and a failed assertion returns at once.
    ASSERT_FALSE(copied);
    EXPECT_EQ(copied.error().domain, "POSIX");
    EXPECT_EQ(copied.error().code, EFBIG);
    EXPECT_TRUE(destinationsEmpty());
    EXPECT_EQ(fs::file_size(sources / "big.bin"), 200u * 1024);
}

TEST_F(BoundedFileCopyTest, AnExistingDestinationOrAVanishedSourceIsAnErrorThatTouchesNothing) {
    writeFile(sources / "a.txt", "a");
    writeFile(sources / "b.txt", "b");
    writeFile(destinations / "a.txt", "already here");
    BoundedFileCopy job(largeBudget, 30);
    // Both sources exist at this point, so b.txt disappears between the estimate and its copy.
    ASSERT_TRUE(job.estimatedSize({sources / "a.txt", sources / "b.txt"}));

    auto existing = job.copy(sources / "a.txt", destinations / "a.txt");
    ASSERT_FALSE(existing);
    EXPECT_EQ(existing.error().code, EEXIST);
    EXPECT_EQ(readFile(destinations / "a.txt"), "already here");

    fs::remove(sources / "b.txt");
    auto vanished = job.copy(sources / "b.txt", destinations / "b.txt");
    ASSERT_FALSE(vanished);
    // Passed on as a plain system error, unlike the job's own refusals in "Corvale.FileCache".
    EXPECT_EQ(vanished.error().domain, "POSIX");
    EXPECT_EQ(vanished.error().code, ENOENT);
    EXPECT_FALSE(fs::exists(destinations / "b.txt"));
}

}  // namespace
}  // namespace corvale
