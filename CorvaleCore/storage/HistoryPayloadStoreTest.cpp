#include "CorvaleCore/storage/HistoryPayloadStore.h"

#include "CorvaleCore/runtime/AtomicFile.h"
#include "tests/support/FolderSyncProbe.h"
#include "tests/support/HistoryRecordSamples.h"
#include "tests/support/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <fstream>

namespace corvale {
namespace {

namespace fs = std::filesystem;
using testing::pendingRecord;
using testing::singleRepresentation;

// A file that cannot be opened reads as an empty string, so comparing with "{}" also fails when
// the file is missing.
std::string readText(const fs::path& path) {
    std::ifstream stream(path);
    return std::string(std::istreambuf_iterator<char>(stream), {});
}

/// Sets or clears the immutable flag of `file`, which even root cannot delete while it is set; false
/// when this process may not change the flag.
bool setImmutable(const fs::path& file, bool immutable) {
    // Read access is enough here, because the flags are changed through ioctl and not by writing
    // to the file.
    const int descriptor = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) return false;
    int flags = 0;
    // The current flags are read first so that the others survive the change; the set call below
    // is skipped when this one failed.
    bool changed = ::ioctl(descriptor, FS_IOC_GETFLAGS, &flags) == 0;
    flags = immutable ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
    changed = changed && ::ioctl(descriptor, FS_IOC_SETFLAGS, &flags) == 0;
    ::close(descriptor);
    return changed;
}

// GoogleTest builds a new fixture object for each test, so every test starts with its own empty
// directory and the default export size.
class HistoryPayloadStoreTest : public ::testing::Test {
protected:
    // The payload root lies inside the storage folder, so this creates both. Collection needs the
    // root to exist, because failing to list it is an error.
    void SetUp() override { fs::create_directories(paths.payloadRoot()); }

    /// Copies nothing real: places `exportBytes` bytes in the export folder, as the file exporter does.
    HistoryPayloadStore::ExportPreparer exporter() {
        // Captures the fixture and not the size, so a test can change exportBytes after the store
        // was made. The byte budget is ignored.
        return [this](const fs::path& root, const ClipboardItem& item, const HistoryRecord&, const std::string& token,
                      std::int64_t) -> Result<HistoryPayloadStore::PreparedExport> {
            if (exportBytes > 0) {
                fs::create_directories(root / token);
                std::ofstream(root / token / "file.txt") << std::string(static_cast<std::size_t>(exportBytes), 'e');
            }
            return HistoryPayloadStore::PreparedExport{item, exportBytes};
        };
    }
    // By default the clipboard was observed and holds none of this application's items, the state
    // in which loading succeeds without a leases file.
    HistoryPayloadStore makeStore(std::optional<std::string> token = {}, bool verified = true) {
        return HistoryPayloadStore(paths, std::move(token), verified, exporter());
    }
    // A failed ASSERT leaves only this helper, not the test that called it.
    void writeLeases(const std::string& json) {
        ASSERT_TRUE(writeFileAtomically(paths.leases(), byteViewOf(json), 0600));
    }

    // Declared before `paths`, whose initializer reads it; members are initialized in declaration
    // order.
    testing::TemporaryDirectory folder;
    HistoryStoragePaths paths{folder.path()};
    std::int64_t exportBytes = 7;
    const HistoryRecord record = pendingRecord({singleRepresentation("public.utf8-plain-text", bytesOf("x"))});
};

TEST_F(HistoryPayloadStoreTest, ExportsAreLeasedUntilAnotherItemIsOnTheClipboard) {
    HistoryPayloadStore store = makeStore();
    // Two pasteboard items with one representation apiece, to show that the marker goes on both
    // and not just on the first.
    const ClipboardItem item(Uuid::random(), Date{5},
                             {singleRepresentation("public.utf8-plain-text", bytesOf("hi")),
                              singleRepresentation("public.html", bytesOf("<p>"))},
                             false);
    auto reserved = store.reserveExport(item, record, 1000);
    ASSERT_TRUE(reserved) << reserved.error().description();
    const std::string token = *reserved->clipboardOrigin();
    ASSERT_TRUE(Uuid::parse(token));
    for (const auto& content : reserved->pasteboardItems()) {
        // One original representation plus the marker makes two.
        ASSERT_EQ(content.representations.size(), 2u);
        EXPECT_EQ(content.representations.back(),
                  (ClipboardItem::Representation{std::string(ClipboardItem::originPasteboardType), bytesOf(token)}));
    }
    EXPECT_EQ(reserved->id(), item.id());
    EXPECT_EQ(store.ownership().reservations, std::set<std::string>{token});
    // The file maps the token to a folder of the same name holding 7 bytes, the default
    // exportBytes.
    EXPECT_EQ(readText(paths.leases()), R"({")" + token + R"(":{")" + token + R"(":7}})");
    EXPECT_EQ(store.leasedBytes({}), 7);

    // Comparing with true checks the contained value, so neither an error nor a stale observation
    // passes. Seeing the token ends its reservation, and from here the lease alone pins the
    // folder.
    ASSERT_EQ(store.observeClipboard(token, 7), true);
    EXPECT_TRUE(store.ownership().reservations.empty());
    EXPECT_EQ(store.ownership().pinnedFolders(), std::set<std::string>{token});

    const std::string leasesBefore = readText(paths.leases());
    // Version 5 is older than 7, so neither the active token nor the file may change.
    ASSERT_EQ(store.observeClipboard(Uuid::random().string(), 5), false);
    EXPECT_EQ(store.activeClipboardToken(), token);
    EXPECT_EQ(readText(paths.leases()), leasesBefore);

    const std::string other = Uuid::random().string();
    // Version 8 is newer and brings another token, so the first export is no longer needed and its
    // lease goes from memory and disk.
    ASSERT_EQ(store.observeClipboard(other, 8), true);
    EXPECT_EQ(store.activeClipboardToken(), other);
    EXPECT_TRUE(store.ownership().leases.empty());
    EXPECT_EQ(readText(paths.leases()), "{}");
}

TEST_F(HistoryPayloadStoreTest, AnExportWhoseLeaseCannotBeSavedIsUndone) {
    HistoryPayloadStore store = makeStore();
    // A non-empty directory at the path of the leases file makes the atomic replacement fail,
    // after the exporter has already written its folder.
    fs::create_directories(paths.leases() / "in-the-way");
    auto reserved = store.reserveExport(*record.pending, record, 1000);
    ASSERT_FALSE(reserved);
    EXPECT_TRUE(store.ownership().leases.empty());
    EXPECT_TRUE(store.ownership().reservations.empty());
    std::vector<fs::path> left;
    for (const auto& entry : fs::directory_iterator(paths.payloadRoot()))
        left.push_back(entry.path());
    // The export folder was created before the save failed, so an empty root shows that it was
    // removed again.
    EXPECT_TRUE(left.empty());

    // The path is still blocked, yet this succeeds: with zero bytes exported there is no lease and
    // thus no save that could fail.
    exportBytes = 0;
    auto nothingExported = store.reserveExport(*record.pending, record, 1000);
    ASSERT_TRUE(nothingExported) << nothingExported.error().description();
    EXPECT_TRUE(store.ownership().reservations.empty());
}

TEST_F(HistoryPayloadStoreTest, GarbageCollectionDeletesOnlyUnneededHistoryFolders) {
    testing::TemporaryDirectory outside;
    std::ofstream(outside / "keep.txt") << "precious";
    const fs::path root = paths.payloadRoot();
    // One name for each reason to keep a folder, an orphan with none, and a link that is a UUID
    // too but leads out of the root.
    const std::string committed = Uuid::random().string(), projected = record.folder, staged = Uuid::random().string(),
                      leased = Uuid::random().string(), orphan = Uuid::random().string(),
                      link = Uuid::random().string();
    for (const std::string& name : {committed, projected, staged, leased, orphan}) {
        fs::create_directories(root / name / "sub");
        std::ofstream(root / name / "sub" / "data.bin") << name;
    }
    // Deleting this entry must remove the link itself and leave the folder it points to alone.
    fs::create_symlink(outside.path(), root / link);
    std::ofstream(root / "notes.txt") << "foreign";
    fs::create_directory(root / "Foreign Folder");

    HistoryPayloadStore store = makeStore();
    HistoryRecord committedRecord = record;
    committedRecord.folder = committed;
    store.setCommitted({committedRecord});
    store.ownership().staging.insert(staged);
    // The lease's token differs from the folder name, so the folder survives only if the inner key
    // is what pins it.
    store.ownership().leases[Uuid::random().string()] = {{leased, 10}};
    auto collected = store.collectGarbage({record});
    ASSERT_TRUE(collected) << collected.error().description();

    std::set<std::string> remaining;
    for (const auto& entry : fs::directory_iterator(root))
        remaining.insert(entry.path().filename().string());
    // Just the orphan and the link are gone; the last two names are kept because they are not
    // UUIDs.
    EXPECT_EQ(remaining, (std::set<std::string>{committed, projected, staged, leased, "notes.txt", "Foreign Folder"}));
    EXPECT_EQ(readText(outside / "keep.txt"), "precious");
    EXPECT_EQ(store.ownership().projected, std::set<std::string>{projected});
    // No test step wrote this file: collection saves the leases before it deletes.
    EXPECT_TRUE(fs::exists(paths.leases()));

    store.discardStage(staged);
    store.discardStage(committed);
    // Joined to the root this would name the storage folder, which must still exist below; the
    // UUID check stops it.
    store.discardStage("..");
    EXPECT_FALSE(fs::exists(root / staged));
    EXPECT_TRUE(fs::exists(root / committed));
    EXPECT_TRUE(fs::exists(paths.storage()));
}

// One folder that cannot be deleted must not keep the others: collection goes on and reports the
// first failure.
TEST_F(HistoryPayloadStoreTest, GarbageCollectionGoesOnPastAFolderItCannotDelete) {
    const fs::path root = paths.payloadRoot();
    std::vector<fs::path> stuck;
    // Listing order is unspecified, so two stuck folders among twelve make an early stop visible.
    // It would go unnoticed only if both came last, 1 chance in 66 for a random order.
    for (int index = 0; index < 12; ++index) {
        const std::string name = Uuid::random().string();
        fs::create_directories(root / name);
        std::ofstream(root / name / "data.bin") << name;
        if (index < 2) stuck.push_back(root / name / "data.bin");
    }
    for (const fs::path& file : stuck) {
        // Setting the flag takes a privilege and a file system that supports it, so the test is
        // skipped where either is lacking.
        if (!setImmutable(file, true)) GTEST_SKIP() << "this process may not mark files immutable";
    }

    HistoryPayloadStore store = makeStore();
    auto collected = store.collectGarbage({});
    // Cleared before the first ASSERT, which could end the test early and leave files that the
    // temporary directory cannot delete.
    for (const fs::path& file : stuck)
        EXPECT_TRUE(setImmutable(file, false));
    ASSERT_FALSE(collected);
    // EPERM is what Linux reports for unlinking an immutable file, so the error comes from the
    // deletion and not from listing or saving.
    EXPECT_EQ(collected.error().code, EPERM) << collected.error().description();
    std::set<fs::path> remaining;
    for (const auto& entry : fs::directory_iterator(root))
        remaining.insert(entry.path());
    EXPECT_EQ(remaining, (std::set<fs::path>{stuck[0].parent_path(), stuck[1].parent_path()}));

    // With the flags cleared, a second run deletes the two folders that the first one left, so a
    // failure is not remembered.
    ASSERT_TRUE(store.collectGarbage({}));
    EXPECT_TRUE(fs::is_empty(root));
}

// Deleting relies on the leases on disk, so a save whose durability is unknown deletes nothing.
TEST_F(HistoryPayloadStoreTest, GarbageCollectionDeletesNothingWhenTheLeasesAreNotDurable) {
    const std::string orphan = Uuid::random().string();
    fs::create_directories(paths.payloadRoot() / orphan);
    HistoryPayloadStore store = makeStore();
    {
        testing::FolderSyncProbe probe;
        // Makes syncing the folder that holds the leases file fail, so the replacement may be in
        // place without being known to be durable.
        probe.failSyncsOf(paths.storage());
        auto collected = store.collectGarbage({});
        ASSERT_FALSE(collected);
        EXPECT_EQ(collected.error().code, EIO);
        EXPECT_TRUE(fs::exists(paths.payloadRoot() / orphan));
        // Tests the Result itself and so expects an error, not the plain false of an outdated
        // observation. Observing needs a durable save too.
        EXPECT_FALSE(store.observeClipboard(std::nullopt, 1));
    }
    // The probe ended with the block above, so the same store can now save and the orphan goes.
    ASSERT_TRUE(store.collectGarbage({}));
    EXPECT_FALSE(fs::exists(paths.payloadRoot() / orphan));
}

// Temporary files of leases saves that a crash interrupted are removed when the owner loads the
// leases at start-up; nothing else in the folder is touched.
TEST_F(HistoryPayloadStoreTest, LoadingTheLeasesRemovesTemporariesOfInterruptedSaves) {
    // The first two have the form of a leases temporary: a leading dot, the target's name and a
    // suffix. The third belongs to another target and the fourth lacks the dot, so both stay.
    for (const char* name : {".clipboard-leases.json.Ab12Cd", ".clipboard-leases.json.x9Y8z7", ".history.sqlite.Ab12Cd",
                             "clipboard-leases.json.Ab12Cd"}) {
        std::ofstream(paths.storage() / name) << "{}";
    }
    HistoryPayloadStore store = makeStore();
    ASSERT_TRUE(store.loadClipboardOwnership());
    std::set<std::string> remaining;
    for (const auto& entry : fs::directory_iterator(paths.storage()))
        remaining.insert(entry.path().filename().string());
    // "Payloads" comes from SetUp. There is no leases file, because loading with nothing on the
    // clipboard returns before it saves.
    EXPECT_EQ(remaining, (std::set<std::string>{"Payloads", ".history.sqlite.Ab12Cd", "clipboard-leases.json.Ab12Cd"}));
}

TEST_F(HistoryPayloadStoreTest, LoadingTheLeasesValidatesThemAgainstTheClipboard) {
    const std::string active = Uuid::random().string(), stale = Uuid::random().string();
    const std::string folderName = Uuid::random().string();
    // `domain` is looked at only when loading fails, so successful cases leave it empty.
    struct Case {
        const char* name;
        std::optional<std::string> leases;
        std::optional<std::string> activeToken;
        bool verified;
        bool succeeds;
        std::string domain;
    };
    // Two leases, of which only that of `active` may survive: 5 bytes in `folderName`. The 9 bytes
    // of `stale` belong to a token that is not on the clipboard.
    const std::string valid =
        R"({")" + active + R"(":{")" + folderName + R"(":5},")" + stale + R"(":{")" + stale + R"(":9}})";
    // "valid" has to stay the last case, because the checks after the loop read the file it leaves
    // behind.
    for (const Case& c : {
             Case{"not yet observed", std::nullopt, std::nullopt, false, false, "Corvale.Storage"},
             Case{"no file, nothing on the clipboard", std::nullopt, std::nullopt, true, true, ""},
             Case{"no file although ours is on the clipboard", std::nullopt, active, true, false, "Corvale.Storage"},
             Case{"negative bytes", R"({")" + active + R"(":{")" + folderName + R"(":-1}})", active, true, false,
                  "Corvale.Storage"},
             Case{"more bytes than any export holds, which would overflow the sums of leased bytes",
                  R"({")" + active + R"(":{")" + folderName + R"(":9223372036854775807,")" + stale +
                      R"(":9223372036854775807}})",
                  active, true, false, "Corvale.Storage"},
             Case{"token not a UUID", R"({"x":{")" + folderName + R"(":1}})", active, true, false, "Corvale.Storage"},
             Case{"folder not a UUID", R"({")" + active + R"(":{"../..":1}})", active, true, false, "Corvale.Storage"},
             Case{"not JSON", std::string("{"), active, true, false, "Corvale.Coding"},
             Case{"wrong shape", std::string(R"({"a":[1]})"), active, true, false, "Corvale.Coding"},
             Case{"valid", valid, active, true, true, ""},
         }) {
        SCOPED_TRACE(c.name);
        // The directory is shared by all cases, so the file of the previous one must go; removing
        // a missing file is not an error.
        fs::remove(paths.leases());
        if (c.leases) writeLeases(*c.leases);
        HistoryPayloadStore store = makeStore(c.activeToken, c.verified);
        auto loaded = store.loadClipboardOwnership();
        EXPECT_EQ(loaded.has_value(), c.succeeds);
        EXPECT_EQ(store.ownershipKnown(), c.succeeds);
        if (!loaded) {
            // The domain tells the stages apart: text that cannot be decoded gives
            // "Corvale.Coding", while decoded but unacceptable leases give "Corvale.Storage".
            EXPECT_EQ(loaded.error().domain, c.domain) << loaded.error().description();
            if (c.leases) {
                // A rejected file stays as it was, byte for byte, and is not overwritten with an
                // empty map.
                EXPECT_EQ(readText(paths.leases()), *c.leases);
            }
        }
    }
    // Loads the file that the "valid" case already pruned and rewrote, so this also shows that a
    // saved file can be loaded again with the same result.
    HistoryPayloadStore store = makeStore(active);
    ASSERT_TRUE(store.loadClipboardOwnership());
    EXPECT_EQ(store.ownership().leases, (PayloadOwnership::Leases{{active, {{folderName, 5}}}}));
    EXPECT_EQ(readText(paths.leases()), R"({")" + active + R"(":{")" + folderName + R"(":5}})");
}

}  // namespace
}  // namespace corvale
