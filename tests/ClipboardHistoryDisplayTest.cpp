// The whole capture path on a real clipboard, X11's and Wayland's: other programs copy, the clipboard monitor has the
// capture helper read the clipboard, the background history store commits what it delivers, and the
// database is read back through SQLite itself. The monitor feeds the store through the application's
// own wiring (`feedHistory`), and the history settings set both sides.

#include "CorvaleCore/app/ClipboardHistoryFeed.h"
#include "CorvaleCore/capture/ClipboardMonitor.h"
#include "CorvaleCore/history/BackgroundHistoryStore.h"
#include "CorvaleCore/paste/PasteService.h"
#include "CorvaleCore/platform/ChildProcess.h"
#include "CorvaleCore/platform/WorkspaceFactory.h"
#include "CorvaleCore/runtime/AtomicFile.h"
#include "CorvaleCore/runtime/ManualMainQueue.h"
#include "CorvaleCore/runtime/Sha256.h"
#include "CorvaleCore/settings/SettingsStore.h"
#include "CorvaleCore/storage/HistoryStoragePaths.h"
#include "tests/support/ApplicationWindow.h"
#include "tests/support/ClipboardSession.h"
#include "tests/support/FileTrees.h"
#include "tests/support/TemporaryDirectory.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace corvale {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr Duration pollInterval{0.5};
constexpr std::string_view vault = "org.corvale.tests.Vault";
/// What the hostile owner's "password" mode serves as the password.
constexpr std::string_view password = "vault password 7Q4Z-K9WX";

/// The history settings the application pushes into the monitor and the store.
struct HistorySettings {
    bool persistSensitiveContent = false;
    bool cacheSourceFiles = false;
    std::int64_t maxHistoryStorageMB = 200;
    std::int64_t maxHistoryItems = 1000;
    std::vector<IgnoredApplication> ignoredApplications;
};

/// One column of a row read from the database file: its bytes (integers as their decimal text), or
/// nothing for NULL.
using Cell = std::optional<std::string>;
using Row = std::vector<Cell>;

/// Runs `sql` on its own read-only connection to `database`, as any other SQLite client would.
std::vector<Row> query(const fs::path& database, const std::string& sql) {
    sqlite3* db = nullptr;
    std::vector<Row> rows;
    if (sqlite3_open_v2(database.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        ADD_FAILURE() << "cannot open " << database << ": " << sqlite3_errmsg(db);
        sqlite3_close(db);
        return rows;
    }
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
        ADD_FAILURE() << sql << ": " << sqlite3_errmsg(db);
        sqlite3_close(db);
        return rows;
    }
    int step = SQLITE_ROW;
    while ((step = sqlite3_step(statement)) == SQLITE_ROW) {
        Row row;
        for (int column = 0; column < sqlite3_column_count(statement); ++column) {
            if (sqlite3_column_type(statement, column) == SQLITE_NULL) {
                row.emplace_back(std::nullopt);
                continue;
            }
            const auto* bytes = static_cast<const char*>(sqlite3_column_blob(statement, column));
            row.emplace_back(
                std::string(bytes ? bytes : "", static_cast<std::size_t>(sqlite3_column_bytes(statement, column))));
        }
        rows.push_back(std::move(row));
    }
    EXPECT_EQ(step, SQLITE_DONE) << sql << ": " << sqlite3_errmsg(db);
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return rows;
}

/// A small but complete PNG image (one red pixel).
const std::string pngImage{
    "\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52"
    "\x00\x00\x00\x01\x00\x00\x00\x01\x08\x02\x00\x00\x00\x90\x77\x53"
    "\xde\x00\x00\x00\x0c\x49\x44\x41\x54\x78\x9c\x63\xf8\xcf\xc0\x00"
    "\x00\x03\x01\x01\x00\xc9\xfe\x92\xef\x00\x00\x00\x00\x49\x45\x4e"
    "\x44\xae\x42\x60\x82",
    69};

/// Text of `size` bytes whose lines all differ, so that a chunk delivered twice or out of order
/// changes its digest.
std::string numberedLines(std::size_t size) {
    std::string text;
    text.reserve(size + 32);
    for (std::size_t line = 0; text.size() < size; ++line)
        text += "line " + std::to_string(line) + " of the copied text\n";
    text.resize(size);
    return text;
}

/// The clipboard monitor and the background history store of one run of the application, with what
/// the monitor delivered.
using testing::ClipboardBackendUnderTest;

class ClipboardHistoryDisplayTest : public ::testing::TestWithParam<ClipboardBackendUnderTest> {
protected:
    /// The history as the monitor feeds it, recording each call on its way to the store.
    class RecordingSink final : public HistoryCaptureSink {
    public:
        explicit RecordingSink(ClipboardHistoryDisplayTest& test) : test_(test) {}
        bool append(const ClipboardItem& item) override {
            const bool accepted = test_.store->append(item);
            test_.refused += accepted ? 0 : 1;
            return accepted;
        }
        void reportCaptureFailure(const std::string& message) override {
            test_.failures.push_back(message);
            test_.store->reportCaptureFailure(message);
        }
        void clipboardDidChange(std::optional<std::string> origin, std::optional<std::int64_t> changeCount) override {
            test_.changes.emplace_back(origin, changeCount.value_or(-1));
            test_.store->clipboardDidChange(std::move(origin), changeCount);
        }

    private:
        ClipboardHistoryDisplayTest& test_;
    };

    void SetUp() override {
        if (!testing::ClipboardSession::canRun(GetParam()))
            GTEST_SKIP() << "sway runs as another user, which needs root";
        session.emplace(GetParam());
    }

    void TearDown() override {
        if (monitor) stopApplication();
    }

    [[nodiscard]] bool isWayland() const { return GetParam() == ClipboardBackendUnderTest::wayland; }

    /// Starts the monitor and the store on `history` and binds them as the application does; returns
    /// once the history has loaded and the monitor has learnt the clipboard's origin.
    void startApplication(const HistorySettings& settings) {
        BackgroundHistoryStore::Configuration configuration;
        configuration.store.directory = history;
        configuration.store.maxItems = settings.maxHistoryItems;
        configuration.store.maxStorageBytes = SettingsStore::storageBytes(settings.maxHistoryStorageMB);
        configuration.store.persistSensitiveContent = settings.persistSensitiveContent;
        configuration.store.cacheSourceFiles = settings.cacheSourceFiles;
        configuration.initialClipboard = "CLIPBOARD";
        // The store's queues run when the test pumps, on the main queue's clock.
        configuration.runners = main->taskRunners();
        store = BackgroundHistoryStore::make(main, std::move(configuration));

        auto made = ClipboardMonitor::make(main, pollInterval, "CLIPBOARD");
        ASSERT_TRUE(made) << made.error().description();
        monitor = *made;
        sink = std::make_shared<RecordingSink>(*this);
        feedHistory(*monitor, sink);
        monitor->setIgnoredApplications(settings.ignoredApplications);
        monitor->setIncludeSensitiveContent(settings.persistSensitiveContent);
        monitor->setMaxPayloadBytes(SettingsStore::storageBytes(settings.maxHistoryStorageMB));
        // What the monitor delivers, kept or not: the sink sees only what is worth keeping.
        const auto feedsTheSink = monitor->onNewContent();
        monitor->setOnNewContent([this, feedsTheSink](const std::optional<ClipboardItem>& item) {
            delivered.push_back(item);
            feedsTheSink(item);
        });
        monitor->start();
        ASSERT_TRUE(pumpUntil([&] { return !store->isLoading().value() && !changes.empty(); }));
        ASSERT_FALSE(store->isLoadBlocked().value());
    }

    /// Stops the monitor and closes the store, which releases the history.
    void stopApplication() {
        monitor->stop();
        std::optional<bool> closed;
        store->close([&](bool done) { closed = done; });
        EXPECT_TRUE(pumpUntil([&] { return closed.has_value(); }));
        EXPECT_TRUE(closed.value_or(false));
        monitor.reset();
        sink.reset();
        store.reset();
    }

    /// Runs the main queue until `condition` holds. The monitor learns of each copy from the
    /// clipboard's own notification; the poll timer is moved on only when nothing came for a while,
    /// slowly enough that the store's drain limit, timed on the same clock, is never reached while a
    /// large capture is staged. The limit only keeps a broken run from hanging.
    bool pumpUntil(const std::function<bool()>& condition) {
        for (int round = 0; round < 60; ++round) {
            if (main->runUntil(condition, 1s)) return true;
            main->advance(pollInterval);
        }
        return false;
    }

    /// Starts `command` (a shell command line, with `$0` the file `data` is written to) as a
    /// clipboard owner that serves until the next owner takes over or the test ends.
    void startOwner(const std::string& command, std::string_view data = {}) {
        const fs::path file = folder / ("copied-" + std::to_string(owners.size()));
        ASSERT_TRUE(writeFileAtomically(file, byteViewOf(data), 0600).has_value());
        auto started = ChildProcess::spawn("/bin/sh", {"-c", command, file.string()}, ChildProcess::Output::discarded);
        ASSERT_TRUE(started) << started.error().description();
        owners.push_back(*std::move(started));
    }

    void copyText(std::string_view data) { startOwner(session->copyFileCommand(), data); }

    /// Waits until the monitor has delivered one more change and the store has published it.
    void waitForDelivery(std::size_t deliveredBefore, std::size_t entriesAfter) {
        const std::size_t failuresBefore = failures.size();
        ASSERT_TRUE(pumpUntil([&] { return delivered.size() > deliveredBefore || failures.size() > failuresBefore; }))
            << "the copy was not seen";
        ASSERT_EQ(failures.size(), failuresBefore) << failures.back();
        ASSERT_TRUE(pumpUntil([&] { return store->items().value().size() == entriesAfter; }))
            << "the store did not publish the capture";
    }

    /// Commits everything captured so far. A capture the monitor reported as failed may leave its
    /// problem on show; any other problem of the history fails the test.
    void flush() {
        std::optional<bool> flushed;
        store->flush([&](bool saved) { flushed = saved; });
        ASSERT_TRUE(pumpUntil([&] { return flushed.has_value(); }));
        ASSERT_TRUE(*flushed);
        const auto& issue = store->issue().value();
        if (issue && (issue->kind != HistoryIssue::Kind::capture || failures.empty())) ADD_FAILURE() << issue->message;
    }

    [[nodiscard]] HistoryStoragePaths paths() const { return {history}; }

    /// The bytes of one stored representation, from the database row or its payload file.
    [[nodiscard]] std::optional<std::string> storedBytes(const std::string& folder, const Row& row) const {
        // Columns: inline, external.
        if (row[0]) return row[0];
        if (!row[1]) return std::nullopt;
        const auto path = paths().payload(folder, *row[1]);
        if (!path || !fs::exists(*path)) return std::nullopt;
        return testing::readFile(*path);
    }

    /// The stored bytes of the representation of `type` of the entry `id`.
    [[nodiscard]] std::optional<std::string> storedRepresentation(const Uuid& id, std::string_view type) const {
        const auto rows = query(paths().database(),
                                "SELECT e.folder, r.inline, r.external FROM representations r JOIN entries e ON "
                                "e.id = r.entry_id WHERE e.id = '" +
                                    id.string() + "' AND r.type = '" + std::string(type) + "'");
        if (rows.size() != 1 || !rows[0][0]) return std::nullopt;
        return storedBytes(*rows[0][0], {rows[0][1], rows[0][2]});
    }

    /// Checks what any reader of the file relies on: the schema and its version, one entry row per
    /// published entry in the same order, and every representation where the 256-byte rule puts it,
    /// of its recorded size and with the SHA-256 digest of its bytes.
    void expectDatabaseMatchesTheHistory() {
        const fs::path database = paths().database();
        EXPECT_EQ(query(database, "PRAGMA user_version"), (std::vector<Row>{{"1"}}));
        const std::vector<std::pair<std::string, std::vector<Row>>> tables{
            {"entries",
             {{"seq", "INTEGER", "0", "1"},
              {"id", "TEXT", "1", "0"},
              {"created", "REAL", "1", "0"},
              {"sensitive", "INTEGER", "1", "0"},
              {"kind", "TEXT", "1", "0"},
              {"preview", "TEXT", "1", "0"},
              {"fingerprint", "TEXT", "1", "0"},
              {"folder", "TEXT", "1", "0"},
              {"bytes", "INTEGER", "1", "0"},
              {"details", "BLOB", "0", "0"}}},
            {"representations",
             {{"entry_id", "TEXT", "1", "1"},
              {"item_index", "INTEGER", "1", "2"},
              {"type_index", "INTEGER", "1", "3"},
              {"type", "TEXT", "1", "0"},
              {"bytes", "INTEGER", "1", "0"},
              {"inline", "BLOB", "0", "0"},
              {"external", "TEXT", "0", "0"},
              {"digest", "TEXT", "1", "0"}}},
        };
        for (const auto& [table, columns] : tables) {
            EXPECT_EQ(query(database, "SELECT name, type, \"notnull\", pk FROM pragma_table_info('" + table + "')"),
                      columns)
                << table;
        }
        EXPECT_EQ(query(database,
                        "SELECT \"table\", \"from\", \"to\", on_delete FROM "
                        "pragma_foreign_key_list('representations')"),
                  (std::vector<Row>{{"entries", "entry_id", "id", "CASCADE"}}));

        std::vector<Row> published;
        for (const HistoryEntry& entry : store->items().value())
            published.push_back({entry.id.string(), entry.isSensitive ? "1" : "0", std::to_string(entry.storageBytes)});
        EXPECT_EQ(query(database, "SELECT id, sensitive, bytes FROM entries ORDER BY seq DESC"), published);

        const auto representations =
            query(database,
                  "SELECT e.folder, r.type, r.bytes, r.inline, r.external, r.digest FROM representations r "
                  "JOIN entries e ON e.id = r.entry_id ORDER BY e.seq, r.item_index, r.type_index");
        EXPECT_FALSE(representations.empty());
        for (const Row& row : representations) {
            SCOPED_TRACE(*row[1]);
            const std::int64_t size = std::stoll(*row[2]);
            EXPECT_EQ(row[3].has_value(), size <= 256) << "inline for " << size << " bytes";
            EXPECT_EQ(row[4].has_value(), size > 256) << "external for " << size << " bytes";
            const auto bytes = storedBytes(*row[0], {row[3], row[4]});
            ASSERT_TRUE(bytes.has_value()) << "missing payload";
            EXPECT_EQ(static_cast<std::int64_t>(bytes->size()), size);
            EXPECT_EQ(row[5], Sha256::hexDigest(byteViewOf(*bytes)));
        }
    }

    std::optional<testing::ClipboardSession> session;
    testing::TemporaryDirectory folder;
    fs::path history = folder / "history";
    std::shared_ptr<ManualMainQueue> main = std::make_shared<ManualMainQueue>();
    std::shared_ptr<BackgroundHistoryStore> store;
    std::shared_ptr<ClipboardMonitor> monitor;
    std::shared_ptr<RecordingSink> sink;
    std::vector<ChildProcess> owners;
    std::vector<std::pair<std::optional<std::string>, std::int64_t>> changes;
    std::vector<std::string> failures;
    std::vector<std::optional<ClipboardItem>> delivered;
    int refused = 0;
};

TEST_P(ClipboardHistoryDisplayTest, EveryKindOfCopyIsStoredAsCopiedAndReloadedAfterARestart) {
    HistorySettings settings;
    ASSERT_NO_FATAL_FAILURE(startApplication(settings));

    const fs::path files = folder / "files";
    fs::create_directories(files);
    const fs::path report = files / "report 2026.txt";
    const fs::path notes = files / "notes.md";
    ASSERT_TRUE(writeFileAtomically(report, byteViewOf(numberedLines(3000)), 0600).has_value());
    ASSERT_TRUE(writeFileAtomically(notes, byteViewOf(std::string("# notes\n")), 0600).has_value());
    const std::string uriList = FileUrl::fromPath(report.string())->absoluteString() + "\r\n" +
                                FileUrl::fromPath(notes.string())->absoluteString() + "\r\n";

    struct Case {
        std::string name;
        std::string command;
        std::string data;
        std::string_view storedType;
        ClipboardItem::Kind kind;
        std::optional<bool> cacheSourceFiles = std::nullopt;
    };
    const std::string copyText = session->copyFileCommand();
    const std::string secondPeer = isWayland() ? session->copyFileCommand("text/plain;charset=utf-8")
                                               : "exec xsel --clipboard --input --nodetach < \"$0\"";
    // wl-copy offers HTML as plain text too, which makes the entry a text.
    const ClipboardItem::Kind htmlKind = isWayland() ? ClipboardItem::Kind::text : ClipboardItem::Kind::other;
#ifdef CORVALE_SANITIZED_BUILD
    // A sanitized capture helper cannot read 20 MB within its capture deadline; 4 MB still travels in
    // many chunks. The normal build copies the full 20 MB.
    const std::string bigText = numberedLines(4'000'000);
#else
    const std::string bigText = numberedLines(20'000'000);
#endif
    const Case cases[] = {
        {"short text", copyText, "first copy", ClipboardItem::utf8TextType, ClipboardItem::Kind::text},
        {"text by a second peer", secondPeer, "Zweite Kopie, gr\xC3\xBC\xC3\x9F", ClipboardItem::utf8TextType,
         ClipboardItem::Kind::text},
        {"text of exactly 256 bytes", copyText, std::string(256, 'i'), ClipboardItem::utf8TextType,
         ClipboardItem::Kind::text},
        {"text of 257 bytes", copyText, std::string(257, 'e'), ClipboardItem::utf8TextType, ClipboardItem::Kind::text},
        {"html", session->copyFileCommand("text/html"), "<p>Hello <b>world</b></p>", ClipboardItem::htmlType, htmlKind},
        {"png", session->copyFileCommand("image/png"), pngImage, ClipboardItem::pngType, ClipboardItem::Kind::image},
        {"files, not cached", session->copyFileCommand("text/uri-list"), uriList, "", ClipboardItem::Kind::other,
         false},
        {"files, cached", session->copyFileCommand("text/uri-list"), uriList, "", ClipboardItem::Kind::other, true},
        {"a large text (20 MB)", copyText, bigText, ClipboardItem::utf8TextType, ClipboardItem::Kind::text},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.cacheSourceFiles) store->setCacheSourceFiles(*c.cacheSourceFiles);
        const std::size_t entriesBefore = store->items().value().size();
        const std::size_t deliveredBefore = delivered.size();
        startOwner(c.command, c.data);
        ASSERT_NO_FATAL_FAILURE(waitForDelivery(deliveredBefore, entriesBefore + 1));
        ASSERT_TRUE(delivered.back().has_value());
        ASSERT_NO_FATAL_FAILURE(flush());

        const HistoryEntry entry = store->items().value().front();
        EXPECT_EQ(entry.id, delivered.back()->id());
        EXPECT_FALSE(entry.isSensitive);
        if (!c.cacheSourceFiles) {
            EXPECT_EQ(entry.kind, c.kind);
            EXPECT_EQ(storedRepresentation(entry.id, c.storedType), c.data);
            continue;
        }
        // A file list: the entry names both files, either where they were or as copies in the
        // entry's payload folder, which then hold the same bytes.
        ASSERT_EQ(entry.fileURLs.size(), 2u);
        const std::string payloads = paths().payloadRoot().string() + "/";
        for (const auto& [url, original] :
             {std::pair{entry.fileURLs[0], report}, std::pair{entry.fileURLs[1], notes}}) {
            EXPECT_EQ(url.path().starts_with(payloads), *c.cacheSourceFiles) << url.path();
            EXPECT_EQ(url.lastPathComponent(), original.filename().string());
            EXPECT_EQ(testing::readFile(url.path()), testing::readFile(original));
        }
    }
    EXPECT_EQ(refused, 0);
    EXPECT_TRUE(failures.empty()) << failures.front();

    // Corvale puts the newest entry back on the clipboard; the monitor learns the change with its
    // token and nothing new is captured.
    auto workspace = openWorkspace(*main);
    ASSERT_TRUE(workspace) << workspace.error().description();
    auto paste = PasteService::make(main, "CLIPBOARD", *workspace);
    ASSERT_TRUE(paste) << paste.error().description();
    const std::vector<HistoryEntry> before = store->items().value();
    std::optional<Result<ClipboardItem>> resolved;
    store->resolve(before.front().id, true, [&](Result<ClipboardItem> item) { resolved = std::move(item); });
    ASSERT_TRUE(pumpUntil([&] { return resolved.has_value(); }));
    ASSERT_TRUE(*resolved) << resolved->error().description();
    const std::size_t deliveredBefore = delivered.size();
    std::optional<std::optional<std::int64_t>> written;
    (*paste)->copyToPasteboard(**resolved, [&](std::optional<std::int64_t> changeCount) { written = changeCount; });
    ASSERT_TRUE(pumpUntil([&] { return written.has_value(); }));
    ASSERT_TRUE(*written);
    const auto publication = (*paste)->publication();
    ASSERT_TRUE(publication.has_value());
    store->clipboardDidPublish(publication->token, publication->version);
    ASSERT_TRUE(pumpUntil([&] { return !changes.empty() && changes.back().first == publication->token; }));
    EXPECT_EQ(delivered.size(), deliveredBefore + 1);
    EXPECT_EQ(delivered.back(), std::nullopt);
    ASSERT_NO_FATAL_FAILURE(flush());
    EXPECT_EQ(store->items().value(), before);
    expectDatabaseMatchesTheHistory();

    // A restart finds the same history, and every payload still resolves to what was copied.
    stopApplication();
    ASSERT_NO_FATAL_FAILURE(startApplication(settings));
    EXPECT_EQ(store->items().value(), before);
    expectDatabaseMatchesTheHistory();
    std::optional<Result<ClipboardItem>> reloaded;
    store->resolve(before.front().id, false, [&](Result<ClipboardItem> item) { reloaded = std::move(item); });
    ASSERT_TRUE(pumpUntil([&] { return reloaded.has_value(); }));
    ASSERT_TRUE(*reloaded) << reloaded->error().description();
    EXPECT_EQ((*reloaded)->text(), bigText);
}

TEST_P(ClipboardHistoryDisplayTest, APasswordManagerItemIsKeptOnlyWhenSensitiveContentIsPersisted) {
    for (const bool persist : {false, true}) {
        SCOPED_TRACE(persist ? "persisting" : "not persisting");
        history = folder / (persist ? "history-persisting" : "history");
        HistorySettings settings;
        settings.persistSensitiveContent = persist;
        ASSERT_NO_FATAL_FAILURE(startApplication(settings));
        const std::size_t deliveredBefore = delivered.size();
        // As a password manager copies a password: marked with the hint, served until replaced.
        auto started =
            isWayland()
                ? ChildProcess::spawn(CORVALE_PASTEBOARD_PEER,
                                      {"serve", "CLIPBOARD", std::string(ClipboardItem::utf8TextType),
                                       std::string(password), std::string(ClipboardItem::concealedPasteboardType), ""},
                                      ChildProcess::Output::discarded)
                : ChildProcess::spawn(CORVALE_HOSTILE_OWNER, {"password"}, ChildProcess::Output::discarded);
        ASSERT_TRUE(started) << started.error().description();
        owners.push_back(*std::move(started));
        ASSERT_TRUE(pumpUntil([&] { return delivered.size() > deliveredBefore; }));
        ASSERT_TRUE(pumpUntil([&] { return store->items().value().size() == (persist ? 1u : 0u); }));
        ASSERT_NO_FATAL_FAILURE(flush());

        if (persist) {
            const HistoryEntry entry = store->items().value().front();
            EXPECT_TRUE(entry.isSensitive);
            EXPECT_EQ(storedRepresentation(entry.id, ClipboardItem::utf8TextType), std::string(password));
            EXPECT_EQ(query(paths().database(), "SELECT sensitive FROM entries"), (std::vector<Row>{{"1"}}));
            expectDatabaseMatchesTheHistory();
        }
        EXPECT_TRUE(failures.empty());
        stopApplication();
        // The database, its journal and every payload and bookkeeping file, after the last commit.
        EXPECT_EQ(testing::filesContaining(history, password).empty(), !persist);
    }
}

TEST_P(ClipboardHistoryDisplayTest, NothingIsCapturedWhileAnIgnoredApplicationIsInFrontAndCaptureResumesAfter) {
    if (isWayland())
        GTEST_SKIP() << "the window in front here is one of the test display's; SessionAcceptanceDisplayTest keeps an "
                        "ignored Wayland application's copy out on sway";
    HistorySettings settings;
    settings.ignoredApplications = {IgnoredApplication(vault, "Vault")};
    ASSERT_NO_FATAL_FAILURE(startApplication(settings));
    auto window = std::make_optional<testing::ApplicationWindow>("vault", "Vault", vault);
    ASSERT_TRUE(window->isOpen());
    ASSERT_TRUE(pumpUntil([&] { return monitor->pauseReason().value().has_value(); }))
        << "the window in front was not recognised";

    const std::string secretText = "copied in the vault 5RTW";
    std::size_t deliveredBefore = delivered.size();
    copyText(secretText);
    ASSERT_TRUE(pumpUntil([&] { return delivered.size() > deliveredBefore; }));
    EXPECT_EQ(delivered.back(), std::nullopt);
    ASSERT_NO_FATAL_FAILURE(flush());
    EXPECT_TRUE(store->items().value().empty());

    // Once the application has gone from the front, the next copy is kept.
    window.reset();
    ASSERT_TRUE(pumpUntil([&] { return !monitor->pauseReason().value().has_value(); }))
        << "the window's going was not noticed";
    deliveredBefore = delivered.size();
    copyText("copied once the vault was closed");
    ASSERT_NO_FATAL_FAILURE(waitForDelivery(deliveredBefore, 1));
    EXPECT_EQ(store->items().value().front().preview, "copied once the vault was closed");
    EXPECT_TRUE(failures.empty());
    stopApplication();
    EXPECT_EQ(testing::filesContaining(history, secretText), std::vector<std::string>{});
}

TEST_P(ClipboardHistoryDisplayTest, HostileOwnersNeitherStallTheApplicationNorLeaveBogusEntries) {
    if (isWayland())
        GTEST_SKIP() << "the hostile owner is an X11 client; the Wayland reader meets its hostile sources "
                        "in the Wayland pasteboard's tests";
    ASSERT_NO_FATAL_FAILURE(startApplication({}));
    // Each owner serves its HTML honestly and misbehaves on its text: at most the HTML may be kept.
    for (const std::string mode : {"silent", "wrong-type", "vanish", "endless-incr"}) {
        SCOPED_TRACE(mode);
        const std::size_t deliveredBefore = delivered.size();
        const std::size_t failuresBefore = failures.size();
        auto started = ChildProcess::spawn(CORVALE_HOSTILE_OWNER, {mode}, ChildProcess::Output::discarded);
        ASSERT_TRUE(started) << started.error().description();
        owners.push_back(*std::move(started));
        const auto outcome = [&] { return delivered.size() > deliveredBefore || failures.size() > failuresBefore; };

        // While the capture waits on the owner, the main queue and the history keep answering.
        std::optional<bool> flushed;
        store->flush([&](bool saved) { flushed = saved; });
        ASSERT_TRUE(pumpUntil([&] { return flushed.has_value() || outcome(); }));
        if (mode == "silent") {
            EXPECT_FALSE(outcome()) << "the capture ended before the history answered";
        }
        ASSERT_TRUE(pumpUntil(outcome));
        ASSERT_TRUE(pumpUntil([&] { return flushed.has_value(); }));
        EXPECT_TRUE(*flushed);
    }
    ASSERT_NO_FATAL_FAILURE(flush());
    EXPECT_FALSE(store->items().value().empty()) << "no owner's honest HTML was kept";
    for (const HistoryEntry& entry : store->items().value()) {
        EXPECT_EQ(entry.types, std::vector<std::string>{std::string(ClipboardItem::htmlType)});
        EXPECT_EQ(storedRepresentation(entry.id, ClipboardItem::htmlType), "<b>kept</b>");
    }
    expectDatabaseMatchesTheHistory();
}

// The requirement is that nothing the monitor delivered is lost; how many of the copies it sees
// depends on how fast the machine is, and a copy replaced before it could be read is not seen.
TEST_P(ClipboardHistoryDisplayTest, ABurstOfTwoHundredCopiesLosesNothingTheMonitorDelivered) {
    ASSERT_NO_FATAL_FAILURE(startApplication({}));
    auto copier = ChildProcess::spawn("/bin/sh",
                                      {"-c", "for i in $(seq 1 200); do printf 'burst %d' \"$i\" | " +
                                                 session->copyStandardInputCommand() + "; done"},
                                      ChildProcess::Output::discarded);
    ASSERT_TRUE(copier) << copier.error().description();
    ASSERT_TRUE(pumpUntil([&] { return !copier->isRunning(); }));
    // The last copy stays on the clipboard, so the monitor reads it in the end.
    const auto lastText = [&] {
        return !delivered.empty() && delivered.back() && delivered.back()->text() == "burst 200";
    };
    ASSERT_TRUE(pumpUntil(lastText));
    ASSERT_NO_FATAL_FAILURE(flush());
    EXPECT_EQ(refused, 0);

    // What was delivered are copies of the burst, each once, in the order they were made.
    std::vector<int> seen;
    std::vector<Uuid> deliveredIds;
    for (const auto& item : delivered) {
        if (!item) continue;
        const std::string text = item->text().value_or("");
        ASSERT_TRUE(text.starts_with("burst ")) << text;
        seen.push_back(std::stoi(text.substr(6)));
        deliveredIds.insert(deliveredIds.begin(), item->id());
    }
    EXPECT_TRUE(std::ranges::is_sorted(seen) && std::ranges::adjacent_find(seen) == seen.end());
    std::vector<Uuid> storedIds;
    for (const HistoryEntry& entry : store->items().value())
        storedIds.push_back(entry.id);
    EXPECT_EQ(storedIds, deliveredIds);
    expectDatabaseMatchesTheHistory();
    ::testing::Test::RecordProperty("copiesDelivered", static_cast<int>(seen.size()));
}

INSTANTIATE_TEST_SUITE_P(EachDisplay, ClipboardHistoryDisplayTest,
                         ::testing::Values(ClipboardBackendUnderTest::x11, ClipboardBackendUnderTest::wayland),
                         testing::backendName);

}  // namespace
}  // namespace corvale
