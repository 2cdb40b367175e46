/*
 * Exercises the history repository against a real database file and real payload files in a
 * temporary folder. Most tests commit a list of records, look at or damage the rows and files
 * behind the repository's back, and then check what load, resolve or the searches answer. Raw SQL
 * goes through a second connection to the same file, so the repository sees such changes as coming
 * from outside. A record still carrying its pending item is answered from memory, while its stored
 * form must be read from the database, which is why several tests try both. A commit replaces the
 * whole history, so committing a fresh list also clears what an earlier loop case left behind.
 */
#include "CorvaleCore/storage/HistoryRepository.h"

#include "CorvaleCore/runtime/Hex.h"
#include "CorvaleCore/runtime/Sha256.h"
#include "CorvaleCore/storage/BoundedFileCopy.h"
#include "tests/support/FolderSyncProbe.h"
#include "tests/support/HistoryRecordSamples.h"
#include "tests/support/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <fstream>

namespace corvale {
namespace {

namespace fs = std::filesystem;
using Value = HistoryDatabase::Value;
using testing::pendingRecord;
using testing::singleRepresentation;
using testing::storedForm;

// The plain-text type as an owned string, because the sample helpers and the bound SQL values take
// it in many places. It is the UTF-8 type that the text searches below are expected to read.
const std::string text = std::string(ClipboardItem::utf8TextType);

// Size alone decides between the database and a file, so most payloads here are one repeated byte.
// A size of zero gives an empty byte string, which is a case of its own below.
Bytes filled(std::size_t size, std::uint8_t byte = 'a') { return Bytes(size, byte); }

/// A details document of exactly `size` bytes (at least 28).
Bytes detailsOfSize(std::size_t size) {
    // The fixed parts take 22 and 3 bytes, so a size of 40 leaves room for 15 letters and 256 for
    // 231. The subtraction is unsigned: a size smaller than the fixed parts would wrap to a huge
    // count instead of giving a short document.
    const std::string prefix = R"({"files":[],"types":[")", suffix = R"("]})";
    return bytesOf(prefix + std::string(size - prefix.size() - suffix.size(), 't') + suffix);
}

// Gives a test its own folder and an opened repository, so tests share no rows or files and can
// run in any order.
class HistoryRepositoryTest : public ::testing::Test {
protected:
    // A fatal failure here makes the framework skip the test body, so the tests can rely on an
    // open database.
    void SetUp() override { ASSERT_TRUE(repository.open()); }

    /// A second connection to the same file, for looking at and tampering with the rows.
    HistoryDatabase& inspector() {
        // Opened on first use, after the repository has created the file, and then kept for the
        // whole test. Keeping one connection matters for settings such as foreign_keys=OFF, which
        // SQLite holds per connection and which later statements of the test rely on.
        if (!inspector_) inspector_ = std::move(*HistoryDatabase::open(repository.paths().database()));
        return *inspector_;
    }
    std::vector<HistoryDatabase::Row> query(std::string_view sql, std::initializer_list<Value> values = {}) {
        auto rows = inspector().rows(sql, values);
        EXPECT_TRUE(rows) << rows.error().description();
        return rows ? *rows : std::vector<HistoryDatabase::Row>{};
    }
    // The file need not exist: some tests use the path to prove that nothing was written there, or
    // to create something in its place.
    fs::path payload(const HistoryRecord& record, const std::string& name) {
        return repository.paths().payloadRoot() / record.folder / name;
    }
    // The ASSERT leaves only this helper, not the calling test, so after a failed commit the test
    // continues and may report further failures that follow from the first.
    void commit(const std::vector<HistoryRecord>& records) {
        auto committed = repository.commit(records);
        ASSERT_TRUE(committed) << committed.error().description();
    }
    // Reads through the fixture's repository. Tests that commit through another repository on the
    // same file use this to see what really reached the database.
    std::vector<HistoryRecord> load() {
        auto records = repository.load();
        EXPECT_TRUE(records) << records.error().description();
        return records ? *records : std::vector<HistoryRecord>{};
    }
    // The key is only a label printed on failure and is not compared with the error. Storage
    // errors share one domain and the code 1, so tests that must tell two of them apart compare
    // whole errors or messages as well.
    static void expectStorageError(const Error& error, std::string_view key) {
        EXPECT_EQ(error.domain, "Corvale.Storage") << key;
        EXPECT_EQ(error.code, 1) << key;
        EXPECT_FALSE(error.description().empty()) << key;
    }

    // The order of these members matters: the repository is built from the folder's path, and
    // destruction runs backwards, closing both connections before the temporary folder goes away.
    testing::TemporaryDirectory folder;
    HistoryRepository repository{HistoryStoragePaths{folder.path()}};
    std::unique_ptr<HistoryDatabase> inspector_;
};

// Pins the limit of 256 bytes from both sides, separately for a representation and for the details
// document.
TEST_F(HistoryRepositoryTest, KeepsShortBytesInlineAndLongerOnesInFiles) {
    struct Case {
        std::size_t representationSize;
        std::size_t detailsSize;
        bool representationInline;
        bool detailsInline;
    };
    // 256 bytes is the largest size kept in the row and 257 the smallest that goes to a file. The
    // size 0 shows that an empty representation is an empty inline value and not NULL, which would
    // read as "not inline".
    for (const Case& c : {Case{256, 256, true, true}, Case{257, 257, false, false}, Case{0, 40, true, true}}) {
        SCOPED_TRACE(c.representationSize);
        // The 300-byte HTML representation is long in every case, so the record's payload folder
        // is needed even when the text stays inline.
        const HistoryRecord record = pendingRecord(
            {ClipboardItem::Content{{{text, filled(c.representationSize)}, {"public.html", filled(300, 'h')}}}},
            detailsOfSize(c.detailsSize));
        commit({record});

        const auto rows = query(
            "SELECT inline, external, bytes FROM representations WHERE entry_id=? "
            "ORDER BY type_index",
            {Value::text(record.entry.id.string())});
        ASSERT_EQ(rows.size(), 2u);
        // Exactly one of the two columns is filled: the bytes themselves, or the name of the file
        // that holds them.
        EXPECT_EQ(rows[0][0].isNull(), !c.representationInline);
        // The name is built from the item index and the type index, so the first type of the first
        // item is "0-0.bin" and the HTML beside it "0-1.bin".
        EXPECT_EQ(rows[0][1], c.representationInline ? Value::null() : Value::text("0-0.bin"));
        // The length is recorded for inline bytes too, because reading them back compares it as
        // well as the digest.
        EXPECT_EQ(rows[0][2], Value::integer(static_cast<std::int64_t>(c.representationSize)));
        EXPECT_EQ(fs::exists(payload(record, "0-0.bin")), !c.representationInline);
        EXPECT_EQ(rows[1][1], Value::text("0-1.bin"));
        const auto details = query("SELECT details FROM entries WHERE id=?", {Value::text(record.entry.id.string())});
        EXPECT_EQ(details[0][0].isNull(), !c.detailsInline);
        EXPECT_EQ(fs::exists(payload(record, "metadata")), !c.detailsInline);

        const auto loaded = load();
        ASSERT_EQ(loaded.size(), 1u);
        // Loading brings back no pending item, so the comparison is with the stored form, and the
        // full content has to come from resolve.
        EXPECT_EQ(loaded[0], storedForm(record));
        auto resolved = repository.resolve(loaded[0]);
        ASSERT_TRUE(resolved) << resolved.error().description();
        EXPECT_EQ(*resolved, *record.pending);
    }
    // Payloads hold clipboard content in plain files, so the folder above them must be open to its
    // owner alone.
    EXPECT_EQ(fs::status(repository.paths().payloadRoot()).permissions(), fs::perms::owner_all);
}

TEST_F(HistoryRepositoryTest, PersistsTheOrderThroughSeqWithoutSpuriousUpdates) {
    // The table and trigger live in the database file itself, so they also count the updates made
    // by the repository's own connection. The trigger fires once per changed row, not once per
    // statement.
    query("CREATE TABLE updates (n INTEGER)");
    query("CREATE TRIGGER count_updates AFTER UPDATE ON entries BEGIN INSERT INTO updates VALUES(1); END");
    const auto updateCount = [&] { return query("SELECT count(*) FROM updates")[0][0]; };
    const auto seqs = [&] { return query("SELECT id, seq FROM entries ORDER BY seq DESC"); };

    const HistoryRecord a = pendingRecord({singleRepresentation(text, bytesOf("a"))});
    const HistoryRecord b = pendingRecord({singleRepresentation(text, bytesOf("b"))});
    const HistoryRecord c = pendingRecord({singleRepresentation(text, filled(1000, 'c'))});
    commit({a, b, c});
    // New rows must be inserted with keys that already descend in list order, so a first commit
    // needs no renumbering afterwards.
    EXPECT_EQ(updateCount(), Value::integer(0));
    const auto before = seqs();
    ASSERT_EQ(before.size(), 3u);
    EXPECT_EQ(load(), (std::vector{storedForm(a), storedForm(b), storedForm(c)}));

    // Swapping the two newest makes b take the key a had and a the key b had, while c keeps its
    // own. No new key is handed out.
    commit({storedForm(b), storedForm(a), storedForm(c)});
    const auto after = seqs();
    EXPECT_EQ(after[0], (HistoryDatabase::Row{Value::text(b.entry.id.string()), before[0][1]}));
    EXPECT_EQ(after[1], (HistoryDatabase::Row{Value::text(a.entry.id.string()), before[1][1]}));
    EXPECT_EQ(after[2], before[2]);
    EXPECT_EQ(load(), (std::vector{storedForm(b), storedForm(a), storedForm(c)}));

    // Committing the same order again must leave the counter where it was: an unchanged history
    // costs no writes to its rows.
    const Value updatesAfterSwap = updateCount();
    commit({storedForm(b), storedForm(a), storedForm(c)});
    EXPECT_EQ(updateCount(), updatesAfterSwap);

    // Leaving c out of the list is how a record is deleted. Its representation rows must go with
    // it, or they would stay behind without an entry.
    commit({storedForm(b), storedForm(a)});
    EXPECT_EQ(load(), (std::vector{storedForm(b), storedForm(a)}));
    EXPECT_EQ(query("SELECT count(*) FROM representations WHERE entry_id=?", {Value::text(c.entry.id.string())})[0][0],
              Value::integer(0));

    // A new record at the front needs a key above those of the existing rows, which have already
    // been reordered and thinned out.
    const HistoryRecord d = pendingRecord({singleRepresentation(text, bytesOf("d"))});
    commit({d, storedForm(b), storedForm(a)});
    EXPECT_EQ(load(), (std::vector{storedForm(d), storedForm(b), storedForm(a)}));
}

// A reorder rewrites only the rows whose seq changes, and hands the same set of seq values out in
// list order, whether one pair swaps or one record moves across the whole history.
TEST_F(HistoryRepositoryTest, AReorderTouchesOnlyTheRowsWhoseSeqChanges) {
    query("CREATE TABLE updates (n INTEGER)");
    query("CREATE TRIGGER count_updates AFTER UPDATE ON entries BEGIN INSERT INTO updates VALUES(1); END");
    const auto updateCount = [&] { return *query("SELECT count(*) FROM updates")[0][0].asInteger(); };
    const auto seqValues = [&] {
        std::vector<std::int64_t> values;
        for (const auto& row : query("SELECT seq FROM entries ORDER BY seq DESC"))
            values.push_back(*row[0].asInteger());
        return values;
    };
    // Six records leave rows on both sides of the middle swap, so a commit that rewrites more than
    // the moved pair shows up in the count.
    std::vector<HistoryRecord> records;
    for (int index = 0; index < 6; ++index)
        records.push_back(pendingRecord({singleRepresentation(text, bytesOf(std::to_string(index)))}));
    commit(records);
    // From here on the list holds stored forms, so the later commits have nothing to write but the
    // order, and the loaded history can be compared with the list directly.
    for (HistoryRecord& record : records)
        record = storedForm(record);
    // Taken once before any reorder. The cases work on the same list one after the other, and
    // after each of them these same keys must still be in use.
    const std::vector<std::int64_t> keys = seqValues();

    struct Case {
        const char* name;
        std::function<void(std::vector<HistoryRecord>&)> reorder;
        std::int64_t rowsUpdated;  // each moved row twice: out of the way, then to its new key
    };
    // A swap moves two rows, giving 4 updates. Moving the oldest to the top shifts the other five
    // down by one place, so six rows change and 12 updates follow. The rotation runs on reverse
    // iterators: 0 1 2 3 4 5 becomes 5 0 1 2 3 4.
    for (const Case& c : {
             Case{"the two newest swap", [](auto& list) { std::swap(list[0], list[1]); }, 4},
             Case{"the oldest moves to the top",
                  [](auto& list) { std::rotate(list.rbegin(), list.rbegin() + 1, list.rend()); }, 12},
             Case{"two in the middle swap", [](auto& list) { std::swap(list[2], list[3]); }, 4},
         }) {
        SCOPED_TRACE(c.name);
        c.reorder(records);
        const std::int64_t before = updateCount();
        commit(records);
        EXPECT_EQ(updateCount() - before, c.rowsUpdated);
        EXPECT_EQ(seqValues(), keys);
        EXPECT_EQ(load(), records);
    }
}

// Whatever a failed commit did is rolled back; the commits after it still see the database as it is.
TEST_F(HistoryRepositoryTest, ACommitAfterAFailedOneStartsFromTheDatabase) {
    // Captured by reference, so one repository can be made to fail and then work again while
    // keeping its memory of the stored rows between the commits.
    bool refuse = false;
    HistoryRepository refusing(repository.paths(), [&]() -> Result<void> {
        if (refuse) return fail(Error{"Test", 9, "refused"});
        return {};
    });
    ASSERT_TRUE(refusing.open());
    const HistoryRecord a = pendingRecord({singleRepresentation(text, bytesOf("a"))});
    const HistoryRecord b = pendingRecord({singleRepresentation(text, bytesOf("b"))});
    const HistoryRecord c = pendingRecord({singleRepresentation(text, bytesOf("c"))});
    const HistoryRecord d = pendingRecord({singleRepresentation(text, bytesOf("d"))});
    ASSERT_TRUE(refusing.commit({a, b, c}));

    refuse = true;
    // By the time the callback refuses, this commit has removed a, inserted d and changed the
    // order inside the transaction. If the repository kept its memory of that state, the following
    // commits would start from rows that do not exist.
    ASSERT_FALSE(refusing.commit({d, storedForm(c), storedForm(b)}));
    EXPECT_EQ(load(), (std::vector{storedForm(a), storedForm(b), storedForm(c)}));

    refuse = false;
    // The list leaves out both a, which the rollback brought back, and d, which it took away. Only
    // a repository that reads the rows again knows that a is there to be removed.
    ASSERT_TRUE(refusing.commit({storedForm(c), storedForm(b)}));
    EXPECT_EQ(load(), (std::vector{storedForm(c), storedForm(b)}));
    // A stored form carries no content to write, so a record whose row is gone cannot be brought
    // back and the commit must fail instead of skipping it.
    EXPECT_FALSE(refusing.commit({storedForm(c), storedForm(b), storedForm(a)}));  // a is no longer stored
    // Follows a second failure, this time one from inside the commit's own steps. Here d still has
    // its pending item, so it can be written although its first insertion was undone.
    ASSERT_TRUE(refusing.commit({d, storedForm(b), storedForm(c)}));
    EXPECT_EQ(load(), (std::vector{storedForm(d), storedForm(b), storedForm(c)}));
}

// Another connection may change the file between two commits (a repair tool, a test); the next
// commit still makes the database hold exactly the list.
TEST_F(HistoryRepositoryTest, ACommitAfterAnotherConnectionChangedTheRowsStillHoldsTheList) {
    const HistoryRecord a = pendingRecord({singleRepresentation(text, bytesOf("a"))});
    const HistoryRecord b = pendingRecord({singleRepresentation(text, bytesOf("b"))});
    const HistoryRecord c = pendingRecord({singleRepresentation(text, bytesOf("c"))});
    commit({a, b, c});
    const std::vector list{storedForm(a), storedForm(b), storedForm(c)};

    // Lifts c, the oldest, above the other two. The list is the same as in the last commit, so a
    // repository trusting its memory would find nothing to do and leave c on top.
    query("UPDATE entries SET seq=seq+100 WHERE id=?", {Value::text(c.entry.id.string())});
    commit(list);
    EXPECT_EQ(load(), list);

    query("DELETE FROM entries WHERE id=?", {Value::text(b.entry.id.string())});
    // The list still names b, but only in its stored form. The commit reports the lost row as an
    // error, and a list without b then goes through.
    auto missing = repository.commit(list);
    ASSERT_FALSE(missing);
    expectStorageError(missing.error(), "invalidDatabaseMetadata");
    commit({storedForm(a), storedForm(c)});
    EXPECT_EQ(load(), (std::vector{storedForm(a), storedForm(c)}));

    const HistoryRecord foreign = pendingRecord({singleRepresentation(text, bytesOf("f"))});
    commit({foreign, storedForm(a), storedForm(c)});
    query("PRAGMA foreign_keys=OFF");  // lets the id of a row with representations change
    // Changes the spelling of the key behind the repository's back. The next list does not name
    // this record, so its row must go whatever its id looks like, leaving two rows.
    query("UPDATE entries SET id=lower(id) WHERE id=?", {Value::text(foreign.entry.id.string())});
    commit({storedForm(a), storedForm(c)});
    EXPECT_EQ(query("SELECT count(*) FROM entries")[0][0], Value::integer(2));
}

// Text is stored whole: a preview or a type holding a NUL character is not cut there.
TEST_F(HistoryRepositoryTest, TextHoldingNulRoundTripsWhole) {
    // The explicit length keeps what follows the NUL: 15 characters, the NUL and 4 more make 20.
    // Without it the string would end at the NUL before the test even began.
    const std::string type("org.example.odd\0type", 20);
    // The odd type has 300 bytes, so its content takes the way through a file while the ordinary
    // text stays inline.
    HistoryRecord record = pendingRecord({ClipboardItem::Content{{{text, bytesOf("a")}, {type, filled(300)}}}});
    record.entry.preview = std::string("before\0after", 12);
    commit({record});
    const auto loaded = load();
    ASSERT_EQ(loaded.size(), 1u);
    EXPECT_EQ(loaded[0].entry.preview, record.entry.preview);
    EXPECT_EQ(loaded[0], storedForm(record));
    auto resolved = repository.resolve(loaded[0]);
    ASSERT_TRUE(resolved) << resolved.error().description();
    EXPECT_EQ(*resolved, *record.pending);
}

TEST_F(HistoryRepositoryTest, AFailedCommitLeavesTheDatabaseAsBefore) {
    const HistoryRecord a = pendingRecord({singleRepresentation(text, bytesOf("a"))});
    commit({a});
    const Error refused{"Test", 9, "refused"};
    // The callback runs when the rows have been written but not yet committed, so this failure
    // tests the rollback of finished work and not an early refusal.
    HistoryRepository refusing(repository.paths(), [&]() -> Result<void> { return fail(refused); });
    ASSERT_TRUE(refusing.open());
    const HistoryRecord b = pendingRecord({singleRepresentation(text, bytesOf("b"))});
    auto committed = refusing.commit({b});
    ASSERT_FALSE(committed);
    // The callback's error must reach the caller unchanged, not wrapped in a storage error, so the
    // caller can recognise its own refusal.
    EXPECT_EQ(committed.error(), refused);
    EXPECT_EQ(load(), std::vector{storedForm(a)});

    // Never opened. The file exists and is in use by others, yet the repository must answer with
    // an error and not open the database by itself.
    HistoryRepository closed(repository.paths());
    auto unavailable = closed.commit({a});
    ASSERT_FALSE(unavailable);
    expectStorageError(unavailable.error(), "unavailable");
    EXPECT_FALSE(closed.load());
    EXPECT_FALSE(closed.resolve(storedForm(a)));
}

TEST_F(HistoryRepositoryTest, StoredPayloadsAreCheckedWhenRead) {
    // At 1000 bytes the payload lies in a file, which the first five cases damage. The others
    // damage the row that describes it.
    const Bytes data = filled(1000, 'x');
    struct Case {
        const char* name;
        // Runs after the commit and gets both the record, for changing its row, and the path of
        // its payload file.
        std::function<void(const HistoryRecord&, const fs::path& file)> damage;
        std::string domain;
        int code;
    };
    const std::vector<Case> cases = {
        {"one byte changed",
         [](const HistoryRecord&, const fs::path& file) {
             // Overwrites the byte at offset 500 in place. The length stays 1000, so only the
             // digest can give the change away.
             std::fstream stream(file, std::ios::in | std::ios::out | std::ios::binary);
             stream.seekp(500);
             stream.put('y');
         },
         "Corvale.Storage", 1},
        {"truncated", [](const HistoryRecord&, const fs::path& file) { fs::resize_file(file, 999); }, "Corvale.Storage",
         1},
        {"deleted", [](const HistoryRecord&, const fs::path& file) { fs::remove(file); }, "POSIX", ENOENT},
        {"replaced by a link to a file of the same size",
         [this](const HistoryRecord&, const fs::path& file) {
             // The target has the same length and the same bytes, so both length and digest would
             // match. The read must fail because the name is a link, wherever it leads.
             const fs::path outside = folder / "outside";
             std::ofstream(outside, std::ios::binary) << std::string(1000, 'x');
             fs::remove(file);
             fs::create_symlink(outside, file);
         },
         "Corvale.Storage", 1},
        {"replaced by a pipe",
         [](const HistoryRecord&, const fs::path& file) {
             // Opening a pipe for reading normally waits for a writer, and none comes here. The
             // check must refuse anything but a regular file without blocking the history worker.
             fs::remove(file);
             ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
         },
         "Corvale.Storage", 1},
        {"digest missing",
         [this](const HistoryRecord& record, const fs::path&) {
             query("UPDATE representations SET digest=0 WHERE entry_id=?", {Value::text(record.entry.id.string())});
         },
         "Corvale.Storage", 1},
        {"neither inline nor external",
         [this](const HistoryRecord& record, const fs::path&) {
             query("UPDATE representations SET external=NULL WHERE entry_id=?",
                   {Value::text(record.entry.id.string())});
         },
         "Corvale.Storage", 1},
        {"byte count of the wrong type",
         [this](const HistoryRecord& record, const fs::path&) {
             query("UPDATE representations SET bytes='many' WHERE entry_id=?", {Value::text(record.entry.id.string())});
         },
         "Corvale.Storage", 1},
        {"external name climbing out",
         [this](const HistoryRecord& record, const fs::path&) {
             // From the record's folder this path climbs to the folder above the payload root. A
             // name taken from a row may not lead out of the record's own folder.
             query("UPDATE representations SET external='../../history.sqlite' WHERE entry_id=?",
                   {Value::text(record.entry.id.string())});
         },
         "Corvale.Storage", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh record per case gets a new row and payload, and committing it alone removes the
        // damaged one, so no damage carries over.
        const HistoryRecord record = pendingRecord({singleRepresentation(text, data)});
        commit({record});
        c.damage(record, payload(record, "0-0.bin"));
        const CancellationFlag notCancelled;
        auto resolved = repository.resolve(storedForm(record));
        ASSERT_FALSE(resolved);
        EXPECT_EQ(resolved.error().domain, c.domain) << resolved.error().description();
        EXPECT_EQ(resolved.error().code, c.code) << resolved.error().description();
        // A search reads the same payload and must report the same error. The letter searched for
        // is still present in some damaged files, such as the one cut to 999 bytes, so answering
        // "found" would hide the damage.
        auto matched = repository.textMatches(storedForm(record), "x", notCancelled);
        ASSERT_FALSE(matched);
        EXPECT_EQ(matched.error(), resolved.error());
    }

    const HistoryRecord tampered = pendingRecord({singleRepresentation(text, bytesOf("inline"))});
    commit({tampered});
    // Replaces six inline bytes by a single zero byte while the recorded length and digest stay,
    // showing that bytes kept in the database are checked like those in files.
    query("UPDATE representations SET inline=X'00' WHERE entry_id=?", {Value::text(tampered.entry.id.string())});
    auto resolved = repository.resolve(storedForm(tampered));
    ASSERT_FALSE(resolved);
    expectStorageError(resolved.error(), "damagedPayload");
}

TEST_F(HistoryRepositoryTest, RepresentationRowsMustFormConsecutiveItems) {
    struct Case {
        std::vector<std::pair<int, int>> itemAndTypeIndices;
        bool valid;
    };
    // Item indices must start at 0 and go up without a gap. Jumping from 0 to 2, starting at 1 and
    // having no rows at all are refused, since the pasteboard items could not be rebuilt
    // faithfully.
    for (const Case& c : {
             Case{{{0, 0}, {0, 1}, {1, 0}}, true},
             Case{{{0, 0}, {0, 1}, {2, 0}}, false},
             Case{{{1, 0}}, false},
             Case{{}, false},
         }) {
        const HistoryRecord record = pendingRecord({singleRepresentation(text, bytesOf("x"))});
        commit({record});
        const Value id = Value::text(record.entry.id.string());
        query("DELETE FROM representations WHERE entry_id=?", {id});
        for (const auto& [item, type] : c.itemAndTypeIndices) {
            // X'78' is the letter x, stored with its true length of 1 and its true digest. The
            // content passes its checks, so only the indices can make resolve fail.
            query("INSERT INTO representations VALUES(?,?,?,?,1,X'78',NULL,?)",
                  {id, Value::integer(item), Value::integer(type), Value::text(text),
                   Value::text(Sha256::hexDigest(byteViewOf("x")))});
        }
        auto resolved = repository.resolve(storedForm(record));
        EXPECT_EQ(resolved.has_value(), c.valid) << c.itemAndTypeIndices.size();
        if (c.valid) {
            // The three rows make two items: the first two share item index 0, and the third
            // stands alone at index 1.
            EXPECT_EQ(resolved->pasteboardItems().size(), 2u);
        } else {
            expectStorageError(resolved.error(), "invalidOrdering/noUsableData");
        }
    }
}

TEST_F(HistoryRepositoryTest, AnInvalidEntryRowFailsTheWholeLoad) {
    query("PRAGMA foreign_keys=OFF");  // lets the id of a row with representations change
    // Each statement breaks one column: a malformed id or folder, an unknown kind, a negative or
    // fractional count, or a value of the wrong type. X'41' is a blob that spells "A", so the
    // preview is judged by its type and not by its bytes.
    for (const char* damage : {
             "UPDATE entries SET folder='not-a-uuid'",
             "UPDATE entries SET folder='../..'",
             "UPDATE entries SET id='x'",
             "UPDATE entries SET kind='sound'",
             "UPDATE entries SET bytes=-1",
             "UPDATE entries SET bytes=1.5",
             "UPDATE entries SET created='yesterday'",
             "UPDATE entries SET sensitive='yes'",
             "UPDATE entries SET preview=X'41'",
         }) {
        SCOPED_TRACE(damage);
        // Empties the history first, so the row broken by the previous case is gone before two
        // good ones are written.
        commit({});
        commit({pendingRecord({singleRepresentation(text, bytesOf("good"))}),
                pendingRecord({singleRepresentation(text, bytesOf("bad"))})});
        // The smallest seq belongs to the oldest record, the last one in the list. The good row is
        // therefore read first, and load must still return an error and not the part it has
        // already read.
        query(std::string(damage) + " WHERE seq=(SELECT min(seq) FROM entries)");
        auto loaded = repository.load();
        ASSERT_FALSE(loaded);
        expectStorageError(loaded.error(), "invalidDatabaseMetadata");
    }

    commit({});
    const HistoryRecord integerDate = pendingRecord({singleRepresentation(text, bytesOf("x"))});
    commit({integerDate});
    // A whole number is accepted as a date and keeps its value, in contrast to the word
    // 'yesterday' above.
    query("UPDATE entries SET created=1000");
    const auto loaded = load();
    ASSERT_EQ(loaded.size(), 1u);
    EXPECT_EQ(loaded[0].entry.date, Date{1000});
}

TEST_F(HistoryRepositoryTest, ReferencedFilesMustStillExist) {
    const fs::path file = folder / "report.txt";
    std::ofstream(file) << "report";
    // The only content is a file URL, so the record is worth nothing once the file it points to is
    // gone.
    const HistoryRecord record = pendingRecord({singleRepresentation(
        std::string(ClipboardItem::fileUrlType), bytesOf(FileUrl::fromPath(file.string())->absoluteString()))});
    commit({record});
    // The first call answers from the pending item and the second from the database. Both ways
    // must look for the file, and below each reports its absence with an error of its own.
    EXPECT_TRUE(repository.resolve(record));
    EXPECT_TRUE(repository.resolve(storedForm(record)));

    fs::remove(file);
    auto pending = repository.resolve(record);
    auto stored = repository.resolve(storedForm(record));
    ASSERT_FALSE(pending);
    ASSERT_FALSE(stored);
    expectStorageError(pending.error(), "missingReference");
    expectStorageError(stored.error(), "missingReferenceHelp");
    EXPECT_NE(pending.error(), stored.error());

    // The link leads nowhere, yet the record resolves again: the check asks whether the name
    // itself exists and does not follow it to its target.
    fs::create_symlink(folder / "nowhere", file);
    EXPECT_TRUE(repository.resolve(record));
}

TEST_F(HistoryRepositoryTest, CachedFilesAreVerifiedByTheirDigests) {
    std::vector<fs::path> digested;
    // Stands in for the real digest, so the expected value follows from the file name alone and no
    // copy has to be created. It also notes the paths it was asked about.
    HistoryRepository verifying(repository.paths(), {}, [&](const fs::path& file, std::int64_t) -> Result<std::string> {
        digested.push_back(file);
        return std::string("digest-of-") + file.filename().string();
    });
    ASSERT_TRUE(verifying.open());
    const std::string recordFolder = Uuid::random().string();
    // Lies inside the record's own payload folder, which is what makes a file count as a cached
    // copy. The other URL points elsewhere in the temporary folder.
    const fs::path cached = repository.paths().payloadRoot() / recordFolder / "copy.txt";
    const std::string url = FileUrl::fromPath(cached.string())->absoluteString();
    const FileUrl outside = *FileUrl::fromPath((folder / "elsewhere.txt").string());

    struct Case {
        std::vector<FileUrl> files;
        std::optional<std::map<std::string, std::string>> digests;
        bool resolves;
    };
    // A cached copy resolves only with a matching digest; no digest map, an empty map and a stale
    // value all fail. A file outside the folder needs no digest while the record has no map, but
    // once there is a map, even an empty one, its entry may not be absent.
    for (const Case& c : {
             Case{{*FileUrl::fromPath(cached.string())}, {{{url, "digest-of-copy.txt"}}}, true},
             Case{{*FileUrl::fromPath(cached.string())}, std::nullopt, false},
             Case{{*FileUrl::fromPath(cached.string())}, {{{url, "stale"}}}, false},
             Case{{*FileUrl::fromPath(cached.string())}, std::map<std::string, std::string>{}, false},
             Case{{outside}, std::nullopt, true},
             Case{{outside}, std::map<std::string, std::string>{}, false},
         }) {
        HistoryRecord record = pendingRecord({singleRepresentation(text, bytesOf("x"))},
                                             *HistoryRecord::Details{c.files, {text}, c.digests}.encode());
        // Set after the sample is made, because the cached path was built with this folder name
        // before. With any other folder the copy would count as an outside file.
        record.folder = recordFolder;
        commit({record});
        auto resolved = verifying.resolve(storedForm(record));
        EXPECT_EQ(resolved.has_value(), c.resolves) << c.files.front().path() << " " << c.digests.has_value();
        if (!resolved) expectStorageError(resolved.error(), "missingIntegrity/cachedFileChanged");
    }
    // Without this the test could pass on the lookups in the map alone, with the digest function
    // never called.
    EXPECT_FALSE(digested.empty());
}

TEST_F(HistoryRepositoryTest, RecordsWithCachedCopiesRestoreUntilACopyChanges) {
    // Cached the way the stager caches: a file and a folder copied into the record's folder, each
    // with the digest its copy returned, and the bytes charged as the record's byte count.
    fs::create_directories(folder / "source" / "album");
    std::ofstream(folder / "source" / "report.txt") << "report";
    std::ofstream(folder / "source" / "album" / "photo.raw") << std::string(5000, 'p');
    // A relative link inside the copied folder, so the copy and its digest have to deal with a
    // link as well as with regular files.
    fs::create_symlink("photo.raw", folder / "source" / "album" / "cover");

    HistoryRecord record = pendingRecord({singleRepresentation(text, bytesOf("x"))});
    BoundedFileCopy job(std::int64_t{1} << 30, 30);
    std::vector<FileUrl> files;
    std::map<std::string, std::string> digests;
    int index = 0;
    for (const char* name : {"report.txt", "album"}) {
        const fs::path cached = payload(record, "files/" + std::to_string(index++));
        fs::create_directories(cached);
        auto identity = job.copy(folder / "source" / name, cached / name);
        ASSERT_TRUE(identity) << identity.error().description();
        files.push_back(*FileUrl::fromPath((cached / name).string()));
        // The key is the URL's text exactly as the details document lists the file, and the value
        // is lower-case hex. Verification looks the digest up by that key.
        digests[files.back().absoluteString()] = lowerHex(*identity);
    }
    record.details = *HistoryRecord::Details{files, {text}, digests}.encode();
    record.byteCount = job.charged() + 1000;
    commit({record});

    // Restoring twice shows that verifying the cached copies neither uses them up nor changes
    // them.
    auto restored = repository.resolve(storedForm(record));
    ASSERT_TRUE(restored) << restored.error().description();
    EXPECT_TRUE(repository.resolve(storedForm(record)));

    // A byte count too small to read a copy back fails rather than reads on. Each copy is verified
    // within the whole count; reading the folder back costs its entries' names with 128 bytes each
    // and the content, 5403 bytes.
    HistoryRecord undercounted = storedForm(record);
    // The names album, photo.raw and cover have 5, 9 and 5 bytes, together 19. Three times 128
    // adds 384 and the photo 5000, which makes 5403. One byte less must fail, so the limit is
    // exact.
    undercounted.byteCount = 5403;
    EXPECT_TRUE(repository.resolve(undercounted));
    undercounted.byteCount = 5402;
    auto cut = repository.resolve(undercounted);
    ASSERT_FALSE(cut);
    expectStorageError(cut.error(), "damagedFile");

    // The temporary stream closes at the end of this statement, so the added byte is in the file
    // before the next resolve reads it. It lies inside the cached folder, whose single digest must
    // cover the files within.
    std::ofstream(payload(record, "files/1/album/photo.raw"), std::ios::app) << "!";
    auto changed = repository.resolve(storedForm(record));
    ASSERT_FALSE(changed);
    expectStorageError(changed.error(), "cachedFileChanged");
    // Both failures share a domain and a code, so the message is what separates a changed copy
    // from one too large for the record's byte count.
    EXPECT_NE(changed.error().message, cut.error().message);
}

TEST_F(HistoryRepositoryTest, PreviewSourcesComeFromTheFirstImage) {
    const Bytes smallPng = filled(100, 'p');
    const Bytes largePng = filled(5000, 'P');
    // The first type merely resembles an image type. It must be passed over for the real image
    // behind it, so the source is the first image and not the first representation.
    const HistoryRecord inlineImage =
        pendingRecord({ClipboardItem::Content{{{"public.tiff-unknown", filled(10)}, {"public.png", smallPng}}}});
    const HistoryRecord externalImage = pendingRecord({singleRepresentation("public.png", largePng)});
    const HistoryRecord textRecord = pendingRecord({singleRepresentation(text, bytesOf("words"))});
    // Previews are given for image records only. If the sample were classed differently, the cases
    // below would fail for a reason that has nothing to do with previews.
    ASSERT_EQ(externalImage.entry.kind, ClipboardItem::Kind::image);
    commit({inlineImage, externalImage, textRecord});

    struct Case {
        HistoryRecord record;
        std::optional<HistoryPreviewSource> expected;
    };
    for (const Case& c : {
             // A pending record hands out its bytes whatever their size. Once stored, 100 bytes
             // still come from the database, but 5000 are answered with the path of the file,
             // which is not loaded.
             Case{inlineImage, HistoryPreviewSource{smallPng}},
             Case{storedForm(inlineImage), HistoryPreviewSource{smallPng}},
             Case{externalImage, HistoryPreviewSource{largePng}},
             Case{storedForm(externalImage), HistoryPreviewSource{payload(externalImage, "0-0.bin")}},
             Case{storedForm(textRecord), std::nullopt},
         }) {
        auto source = repository.previewSource(c.record);
        ASSERT_TRUE(source) << source.error().description();
        EXPECT_EQ(*source, c.expected);
    }
}

TEST_F(HistoryRepositoryTest, TextMatchesSearchOnlyPlainText) {
    // Big-endian UTF-16 with its byte order mark, spelling "Crème". The accented letter is the
    // single unit 00E8, so finding it with "creme" needs both the decoding and the comparison
    // without accents.
    const Bytes utf16 = {0xFE, 0xFF, 0x00, 'C', 0x00, 'r', 0x00, 0xE8, 0x00, 'm', 0x00, 'e'};
    const HistoryRecord record = pendingRecord(
        {ClipboardItem::Content{{{text, bytesOf("Grocery list")}, {"public.html", bytesOf("<b>secret</b>")}}},
         singleRepresentation(std::string(ClipboardItem::utf16ExternalTextType), utf16),
         singleRepresentation(text, filled(400, 'z'))});
    const HistoryRecord image = pendingRecord({singleRepresentation("public.png", filled(2000))});
    commit({record, image});
    // With its payload gone, reading the image would give an error. The expected plain "no"
    // therefore proves that a text search never opens it.
    fs::remove(payload(image, "0-0.bin"));

    const CancellationFlag running;
    CancellationFlag cancelled;
    cancelled.cancel();
    struct Case {
        HistoryRecord record;
        std::string query;
        const CancellationFlag* cancellation;
        bool matches;
    };
    // Pending and stored forms must agree. The run of z lies in a file of 400 bytes, "secret"
    // appears only in the HTML and must not be found, and a cancelled search answers false even
    // where the text would match, without an error.
    for (const Case& c : {
             Case{record, "GROCERY", &running, true},
             Case{storedForm(record), "grocery", &running, true},
             Case{storedForm(record), "creme", &running, true},
             Case{record, "CRÈME", &running, true},
             Case{storedForm(record), "zzzz", &running, true},
             Case{storedForm(record), "secret", &running, false},
             Case{storedForm(record), "grocery", &cancelled, false},
             Case{record, "grocery", &cancelled, false},
             Case{storedForm(image), "anything", &running, false},
         }) {
        auto matched = repository.textMatches(c.record, c.query, *c.cancellation);
        ASSERT_TRUE(matched) << c.query << ": " << matched.error().description();
        EXPECT_EQ(*matched, c.matches) << c.query;
    }
}

TEST_F(HistoryRepositoryTest, ASearchThroughTheHistoryAnswersEachRecordAsASingleMatchDoes) {
    // The 400 letters push this text into a payload file, while the newer record stays inline, so
    // one search covers both kinds of storage.
    const HistoryRecord older =
        pendingRecord({singleRepresentation(text, bytesOf("Tram to Zürich, " + std::string(400, 'a')))});
    const HistoryRecord newer = pendingRecord({singleRepresentation(text, bytesOf("Bus to Basel"))});
    // The bytes contain the word searched for but are typed as an image, so a match here would
    // mean that the type was ignored.
    const HistoryRecord image = pendingRecord({singleRepresentation("public.png", bytesOf("Zürich as a picture"))});
    const HistoryRecord notCommitted = pendingRecord({singleRepresentation(text, bytesOf("zurich, pending"))});
    commit({newer, older, image});
    const CancellationFlag running;
    {
        // The block ends the search before the repository is closed further down, as a search
        // refers to its repository and may not outlive the open database.
        auto search = repository.beginTextSearch("ZURICH");
        std::vector<bool> found;
        // The last record was never committed and has no rows in the search. It is matched from
        // its pending item and still counts as found.
        for (const HistoryRecord& record : {storedForm(newer), storedForm(older), storedForm(image), notCommitted}) {
            auto matched = search.matches(record, running);
            ASSERT_TRUE(matched) << matched.error().description();
            found.push_back(*matched);
        }
        EXPECT_EQ(found, (std::vector<bool>{false, true, false, true}));
    }
    // A damaged payload is reported for its record only.
    {
        auto search = repository.beginTextSearch("basel");
        // Cut after the search has begun. The rows were read at the start, but the payload is read
        // when its record is asked about, so the damage is still noticed.
        fs::resize_file(payload(older, "0-0.bin"), 10);
        auto damaged = search.matches(storedForm(older), running);
        ASSERT_FALSE(damaged);
        expectStorageError(damaged.error(), "missingOrDamagedPayload");
        auto matched = search.matches(storedForm(newer), running);
        ASSERT_TRUE(matched);
        EXPECT_TRUE(*matched);
    }
    // Without a database every stored record answers with "unavailable"; pending ones still match.
    repository.close();
    // Beginning a search has no way to fail by itself. The error is kept and given as the answer
    // for stored records, while a pending one needs no database.
    auto search = repository.beginTextSearch("zurich");
    auto unavailable = search.matches(storedForm(newer), running);
    ASSERT_FALSE(unavailable);
    expectStorageError(unavailable.error(), "unavailable");
    auto pending = search.matches(notCommitted, running);
    ASSERT_TRUE(pending);
    EXPECT_TRUE(*pending);
}

// After a power cut a committed row must not outlive its folder: each folder the history makes, and
// each payload folder a commit refers to, is flushed into its parent before the commit.
TEST(HistoryRepositoryDurabilityTest, FoldersAreFlushedIntoTheirParentsBeforeTheCommit) {
    testing::TemporaryDirectory folder;
    const HistoryStoragePaths paths{folder / "Corvale"};
    testing::FolderSyncProbe probe;
    HistoryRepository repository(paths, [&]() -> Result<void> {
        probe.mark("commit");
        return {};
    });
    ASSERT_TRUE(repository.open());
    // The temporary folder may itself be reached through a link, so paths are brought to their
    // canonical form before they are compared with the log.
    const auto canonical = [](const fs::path& path) { return fs::canonical(path).string(); };
    // Opening creates three folders, one inside the other, and flushes each parent in turn, from
    // the outside in. The new name is an entry of the parent, so it is the parent that must reach
    // the disk.
    EXPECT_EQ(probe.log(),
              (std::vector<std::string>{canonical(folder.path()), canonical(paths.base), canonical(paths.storage())}));

    // One record makes its folder for a long representation; the other's folder was made before, by
    // whoever staged it.
    const HistoryRecord external = pendingRecord({singleRepresentation(text, filled(1000))});
    // Five bytes stay inline, so this commit writes no payload file. The folder was made elsewhere
    // and its name may not be on disk yet, so the payload root must be flushed all the same.
    const HistoryRecord staged = pendingRecord({singleRepresentation(text, bytesOf("short"))});
    fs::create_directory(paths.payloadRoot() / staged.folder);
    for (const HistoryRecord& record : {external, staged}) {
        SCOPED_TRACE(record.folder);
        // The log keeps growing across opening and both commits. Remembering its length limits the
        // checks to the entries of the commit at hand.
        const std::size_t before = probe.log().size();
        ASSERT_TRUE(repository.commit({record}));
        // One copy is held so that the begin and end iterators below belong to the same vector.
        const std::vector<std::string> whole = probe.log();
        const std::vector<std::string> log(whole.begin() + static_cast<std::ptrdiff_t>(before), whole.end());
        const auto rootFlush = std::ranges::find(log, canonical(paths.payloadRoot()));
        const auto commitMark = std::ranges::find(log, "commit");
        // An absent mark would equal the end of the log, and the comparison after it could then
        // pass without any commit having been seen.
        ASSERT_NE(commitMark, log.end());
        // An absent flush needs no check of its own: its iterator would be the end of the log,
        // which is never before the mark.
        EXPECT_LT(rootFlush, commitMark) << ::testing::PrintToString(log);
    }
}

}  // namespace
}  // namespace corvale
