/*
 * Checks through real files in a temporary folder how PreferencesFile loads, answers, saves and
 * recovers. Each test prepares the file at `path` or leaves it absent, opens it, makes changes,
 * and then compares the bytes on disk. Saving may still be pending after a setter returns, so a
 * test calls flush() or destroys the object before it reads the file back. The fixture also
 * installs a log sink for the whole process, which lets tests count the errors reported along the
 * way.
 */
#include "CorvaleCore/settings/PreferencesFile.h"

#include "CorvaleCore/runtime/Logger.h"
#include "CorvaleCore/storage/StorageFiles.h"
#include "tests/support/TemporaryDirectory.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <ctime>
#include <fstream>
#include <mutex>
#include <set>

namespace corvale {
namespace {

namespace fs = std::filesystem;

// A file that cannot be read gives the same empty string as an empty one, so tests that care about
// the difference also check fs::exists.
std::string contentsOf(const fs::path& path) { return stringOf(readFileContents(path).value_or(Bytes{})); }

// Creates no folders, so the parent must exist. The temporary stream closes at the end of the
// statement, which puts the bytes in the file before the next open.
void writeFile(const fs::path& path, std::string_view contents) { std::ofstream(path, std::ios::binary) << contents; }

// The mask drops the file type bits and keeps the permission, set-id and sticky bits, so a private
// regular file compares equal to 0600. When stat fails the test is marked failed and the zeroed
// status gives 0.
mode_t modeOf(const fs::path& path) {
    struct stat status {};
    EXPECT_EQ(::stat(path.c_str(), &status), 0) << path;
    return status.st_mode & 07777;
}

/// Keeps the error messages logged while it is installed.
class LoggedErrors final : public LogSink {
public:
    // Locked because a message may arrive from another thread while the test reads the list. The
    // text is copied into a string of its own, so it outlives the record.
    void write(const LogRecord& record) override {
        std::lock_guard lock(mutex_);
        if (record.level == LogLevel::error) messages_.emplace_back(record.message);
    }
    // Returns a copy made under the lock, which the caller can examine without holding it.
    std::vector<std::string> messages() {
        std::lock_guard lock(mutex_);
        return messages_;
    }

private:
    std::mutex mutex_;
    std::vector<std::string> messages_;
};

// GoogleTest builds a new fixture for each test, so folder, path and collected messages start
// fresh. `folder` must stay declared before `path`, whose initialiser uses it.
class PreferencesFileTest : public ::testing::Test {
protected:
    // The sink belongs to the process, not to the fixture, so it is replaced again in TearDown;
    // otherwise later tests would log into this one's list.
    void SetUp() override { setProcessLogSink(logged); }
    void TearDown() override { setProcessLogSink(nullptr); }

    /// The files in the folder other than the preferences themselves.
    std::vector<fs::path> otherFiles() {
        // Looks at one level only and in no defined order; callers that compare paths sort first.
        std::vector<fs::path> found;
        for (const auto& entry : fs::directory_iterator(path.parent_path())) {
            if (entry.path() != path) found.push_back(entry.path());
        }
        return found;
    }

    testing::TemporaryDirectory folder;
    fs::path path = folder / "Corvale" / "preferences.json";
    std::shared_ptr<LoggedErrors> logged = std::make_shared<LoggedErrors>();
};

TEST_F(PreferencesFileTest, AMissingFileIsAnEmptyStoreAndTheFirstChangeCreatesItPrivately) {
    const auto file = PreferencesFile::open(path);
    EXPECT_FALSE(file->contains("launchAtLogin"));
    // Opening alone must leave the disk untouched; even the parent folder is first made by the
    // save below.
    EXPECT_FALSE(fs::exists(path));
    file->setBoolean("launchAtLogin", true);
    file->flush();
    EXPECT_EQ(contentsOf(path), "{\"launchAtLogin\":true}\n");
    EXPECT_EQ(modeOf(path), 0600u);
    EXPECT_EQ(modeOf(path.parent_path()), 0700u);
    EXPECT_TRUE(logged->messages().empty());
}

TEST_F(PreferencesFileTest, EveryTypedValueSurvivesAReload) {
    {
        const auto file = PreferencesFile::open(path);
        file->setBoolean("flag", false);
        // The smallest 64-bit integer is written as a subtraction because 9223372036854775808
        // without its sign does not fit the type.
        file->setInteger("count", -9223372036854775807 - 1);
        file->setString("name", "Pr\u00E9f\u00E9rences \"quoted\"");
        file->setData("blob", Bytes{0, 1, 2, 255});
        file->setData("empty", Bytes{});
        file->setInteger("count", 42);  // replaces, in place
    }                                   // destroying the file saves what is pending
    // "count" keeps its second place although it was set again last. The bytes 0, 1, 2 encode as
    // "AAEC" and the lone 255 as "/w==".
    EXPECT_EQ(contentsOf(path),
              "{\"flag\":false,\"count\":42,\"name\":\"Pr\u00E9f\u00E9rences \\\"quoted\\\"\","
              "\"blob\":{\"base64\":\"AAEC/w==\"},\"empty\":{\"base64\":\"\"}}\n");
    const auto file = PreferencesFile::open(path);
    // An empty optional does not equal false, so this proves a stored false and not merely a
    // missing value.
    EXPECT_EQ(file->boolean("flag"), false);
    EXPECT_EQ(file->integer("count"), 42);
    EXPECT_EQ(file->string("name"), "Pr\u00E9f\u00E9rences \"quoted\"");
    EXPECT_EQ(file->data("blob"), (Bytes{0, 1, 2, 255}));
    EXPECT_EQ(file->data("empty"), Bytes{});
    // Each reading answers only for its own type.
    EXPECT_EQ(file->integer("flag"), std::nullopt);
    EXPECT_EQ(file->boolean("count"), std::nullopt);
    EXPECT_EQ(file->data("name"), std::nullopt);
    EXPECT_EQ(file->string("blob"), std::nullopt);
    EXPECT_EQ(file->integer("absent"), std::nullopt);
}

TEST_F(PreferencesFileTest, ReadingsOfValuesOfOtherForms) {
    fs::create_directories(path.parent_path());
    // "beyond" is 2^63, one more than the largest 64-bit integer, so it has no integer reading,
    // while 12.0 has one because its fraction is zero.
    writeFile(path, R"({"whole":12.0,"fraction":1.5,"huge":1e300,"beyond":9223372036854775808,"negative":-3,)"
                    R"("yes":"YES","one":" 01","zero":"0","no":"no","number":2,"real":0.0,"null":null,)"
                    R"("list":[1],"object":{"a":1},"badData":{"base64":"!!"},"twoMembers":{"base64":"AA==","x":1}})");
    const auto file = PreferencesFile::open(path);
    EXPECT_EQ(file->integer("whole"), 12);
    EXPECT_EQ(file->integer("fraction"), std::nullopt);
    EXPECT_EQ(file->integer("huge"), std::nullopt);
    EXPECT_EQ(file->integer("beyond"), std::nullopt);
    EXPECT_EQ(file->integer("negative"), -3);
    // Text counts without regard to this letter case, leading space or leading zero, and a number
    // counts as true when it is not zero, as 2 shows.
    for (const char* key : {"yes", "one", "number"})
        EXPECT_TRUE(file->booleanReading(key)) << key;
    for (const char* key : {"zero", "no", "real", "null", "list", "object", "absent", "badData"})
        EXPECT_FALSE(file->booleanReading(key)) << key;
    // Only a well-formed tagged object is binary data.
    EXPECT_EQ(file->data("badData"), std::nullopt);
    // "AA==" alone would decode to one zero byte; the extra member "x" is what makes this an
    // ordinary object.
    EXPECT_EQ(file->data("twoMembers"), std::nullopt);
    // A stored null is present but reads as false, so SettingsStore's loadBoolean gives false for
    // it and not the default.
    EXPECT_TRUE(file->contains("null"));
}

TEST_F(PreferencesFileTest, UnknownMembersAreWrittenBackUnchanged) {
    fs::create_directories(path.parent_path());
    writeFile(path, R"({"future":{"nested":[1,"two",null]},"launchAtLogin":false,"old":{"base64":"AAE="}})");
    const auto file = PreferencesFile::open(path);
    file->setBoolean("launchAtLogin", true);
    file->flush();
    // The unknown nested value, the order of the members and the untouched binary value must all
    // come through a save that changes only one key.
    EXPECT_EQ(contentsOf(path),
              "{\"future\":{\"nested\":[1,\"two\",null]},\"launchAtLogin\":true,\"old\":{\"base64\":"
              "\"AAE=\"}}\n");
}

TEST_F(PreferencesFileTest, AStringTheDocumentCannotHoldIsRefusedAndNeverStopsSaving) {
    const auto file = PreferencesFile::open(path);
    file->setBoolean("launchAtLogin", false);
    // The byte 0xFF never occurs in UTF-8. Only this one change may be dropped: the assignment
    // after it must still reach the disk.
    file->setString("menubarIcon", std::string("bad \xFF text"));
    EXPECT_FALSE(file->contains("menubarIcon"));
    file->setBoolean("launchAtLogin", true);
    file->flush();
    EXPECT_EQ(contentsOf(path), "{\"launchAtLogin\":true}\n");
    EXPECT_EQ(logged->messages().size(), 1u);
}

TEST_F(PreferencesFileTest, AnUnusableFileIsSetAsideAndTheDefaultsApply) {
    // Raw strings take no escapes, so the bad bytes sit in an ordinary literal between two of
    // them: 0xC3 opens a two-byte sequence, and 0x28 cannot continue it. 1e400 is valid JSON
    // grammar but exceeds the largest double, about 1.8e308.
    const std::string documents[] = {
        R"({"launchAtLogin":true,"maxHistoryItems":5)",  // truncated
        "not JSON at all",
        "",
        R"(["launchAtLogin",true])",  // not an object
        "\"text\"",
        std::string(R"({"name":"bad )") + "\xC3\x28" + R"("})",  // not UTF-8
        std::string(300, '[') + std::string(300, ']'),           // nested too deep
        "{\"launchAtLogin\":true} trailing",
        R"({"launchAtLogin":true,"maxHistoryItems":1e400})",  // beyond what a number can hold
    };
    for (const std::string& document : documents) {
        // Clears the previous round, including its file set aside. The previous PreferencesFile
        // was destroyed at the end of its round, so it can no longer write here.
        fs::remove_all(folder.path());
        fs::create_directories(path.parent_path());
        writeFile(path, document);
        const auto file = PreferencesFile::open(path);
        EXPECT_FALSE(file->contains("launchAtLogin")) << document;
        // ASSERT ends the test here, because the lines below dereference the optional.
        ASSERT_TRUE(file->setAsidePath()) << document;
        EXPECT_EQ(file->setAsidePath()->parent_path(), path.parent_path());
        EXPECT_TRUE(file->setAsidePath()->filename().string().starts_with("preferences.json.unreadable-"));
        // The original is kept byte for byte; new settings go to a new file.
        EXPECT_EQ(contentsOf(*file->setAsidePath()), document);
        EXPECT_FALSE(fs::exists(path));
        file->setInteger("maxHistoryItems", 7);
        file->flush();
        EXPECT_EQ(contentsOf(path), "{\"maxHistoryItems\":7}\n");
        // Checked again after the save, which must touch only the new file.
        EXPECT_EQ(contentsOf(*file->setAsidePath()), document);
    }
    // One fixture serves all rounds, so messages add up: at least one per document, with more
    // allowed.
    EXPECT_GE(logged->messages().size(), std::size(documents));
}

TEST_F(PreferencesFileTest, FilesSetAsideNeverReplaceOneAnother) {
    fs::create_directories(path.parent_path());
    std::vector<fs::path> setAside;
    // The rounds usually fall within one second, so a name made from the time alone would clash.
    // No setting is changed, so nothing is saved at `path` between rounds.
    for (const char* document : {"first {", "second {", "third {"}) {
        writeFile(path, document);
        const auto file = PreferencesFile::open(path);
        ASSERT_TRUE(file->setAsidePath());
        setAside.push_back(*file->setAsidePath());
    }
    std::vector<fs::path> kept = otherFiles();
    std::ranges::sort(kept);
    std::ranges::sort(setAside);
    // Equal lists mean that no file set aside was lost and no stray file was left behind.
    EXPECT_EQ(kept, setAside);
    std::set<std::string> contents;
    for (const fs::path& file : kept)
        contents.insert(contentsOf(file));
    EXPECT_EQ(contents, (std::set<std::string>{"first {", "second {", "third {"}));
}

TEST_F(PreferencesFileTest, AFileThatCannotBeMovedAsideIsNeverOverwritten) {
    fs::create_directories(path.parent_path());
    writeFile(path, "{ damaged");
    // Every name the file could be moved to is taken, for this second and the next two.
    const std::time_t now = std::time(nullptr);
    // Opening may happen a little later than `now`, so three seconds are covered, each with the
    // plain name and the suffixes -2 to -100, which makes 100 names.
    for (std::time_t second = now; second < now + 3; ++second) {
        std::tm parts{};
        ::gmtime_r(&second, &parts);
        // The stamp takes 16 characters and a terminator, well within the buffer.
        char stamp[32] = {};
        std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%SZ", &parts);
        const std::string name = "preferences.json.unreadable-" + std::string(stamp);
        writeFile(path.parent_path() / name, "taken");
        for (int attempt = 2; attempt <= 100; ++attempt)
            writeFile(path.parent_path() / (name + "-" + std::to_string(attempt)), "taken");
    }
    {
        // The inner block destroys the object before the checks, so a save on destruction is
        // covered as well as the one flush() asks for.
        const auto file = PreferencesFile::open(path);
        EXPECT_FALSE(file->setAsidePath());
        EXPECT_FALSE(file->contains("launchAtLogin"));
        file->setBoolean("launchAtLogin", true);
        file->flush();
    }
    EXPECT_EQ(contentsOf(path), "{ damaged");
    const std::vector<fs::path> others = otherFiles();
    // 3 seconds × 100 names; one file more would be a leftover of the failed move or save.
    EXPECT_EQ(others.size(), 300u);
    for (const fs::path& other : others)
        EXPECT_EQ(contentsOf(other), "taken") << other;
}

TEST_F(PreferencesFileTest, AFileThatIsNoRegularFileOrTooLargeIsNotRead) {
    fs::create_directories(path);  // a folder in its place
    {
        const auto file = PreferencesFile::open(path);
        EXPECT_TRUE(file->setAsidePath());
    }
    fs::remove_all(folder.path());
    fs::create_directories(path.parent_path());
    std::string large = R"({"launchAtLogin":true,"padding":")";
    // The padding alone is as long as the limit, so the whole document exceeds it. It is otherwise
    // valid JSON, which leaves its size as the reason for refusal.
    large += std::string(PreferencesFile::byteLimit, 'x') + "\"}";
    writeFile(path, large);
    const auto file = PreferencesFile::open(path);
    EXPECT_FALSE(file->contains("launchAtLogin"));
    ASSERT_TRUE(file->setAsidePath());
    EXPECT_EQ(fs::file_size(*file->setAsidePath()), large.size());
}

TEST_F(PreferencesFileTest, ChangesMadeWhileASaveWaitsAreSavedTogether) {
    const auto file = PreferencesFile::open(path);
    for (int value = 0; value < 1000; ++value)
        file->setInteger("maxHistoryItems", value);
    file->flush();
    EXPECT_EQ(contentsOf(path), "{\"maxHistoryItems\":999}\n");
    // A second object reads the file from disk, so the answer cannot come from the first one's
    // memory.
    EXPECT_EQ(PreferencesFile::open(path)->integer("maxHistoryItems"), 999);
}

}  // namespace
}  // namespace corvale
