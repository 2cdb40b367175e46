/*
 * Checks what a logger hands to the process-wide sink and which bytes the stream and journal sinks
 * emit. The fixture installs a capturing sink before each test and restores the default
 * afterwards, so messages logged through `AppLogger` end up in its `records`. The two sink tests
 * bypass that sink: they build the sink under test directly, give it one record, and read the
 * result from a pipe or from a socket bound in a temporary folder.
 */
#include "CorvaleCore/runtime/Logger.h"

#include "CorvaleCore/runtime/AppLogger.h"
#include "CorvaleCore/runtime/FileDescriptor.h"
#include "tests/support/TemporaryDirectory.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

#include <mutex>
#include <vector>

namespace corvale {
namespace {

// Owns its strings, because a `LogRecord` holds only views and the text behind them may be gone
// once `write` returns.
struct Captured {
    std::string subsystem;
    std::string category;
    LogLevel level;
    std::string message;
    bool operator==(const Captured&) const = default;
};

class CapturingSink final : public LogSink {
public:
    void write(const LogRecord& record) override {
        std::lock_guard lock(mutex);
        records.push_back(
            {std::string(record.subsystem), std::string(record.category), record.level, std::string(record.message)});
    }
    std::mutex mutex;
    std::vector<Captured> records;
};

class LoggerTest : public ::testing::Test {
protected:
    void SetUp() override { setProcessLogSink(sink); }
    void TearDown() override { setProcessLogSink(nullptr); }
    std::shared_ptr<CapturingSink> sink = std::make_shared<CapturingSink>();
};

TEST_F(LoggerTest, AppLoggersCarryTheApplicationSubsystemAndTheirCategory) {
    AppLogger::core().info("Corvale started");
    AppLogger::paste().debug("Item restored to pasteboard");
    AppLogger::core().error("History transaction failed: %s", corvaleError("Corvale.Example", "disk full"));
    EXPECT_EQ(sink->records,
              (std::vector<Captured>{
                  {"org.corvale.Corvale", "core", LogLevel::info, "Corvale started"},
                  {"org.corvale.Corvale", "paste", LogLevel::debug, "Item restored to pasteboard"},
                  {"org.corvale.Corvale", "core", LogLevel::error, "History transaction failed: disk full"},
              }));
}

TEST_F(LoggerTest, StreamSinkWritesOneLinePerMessage) {
    int descriptors[2];
    ASSERT_EQ(::pipe(descriptors), 0);
    FileDescriptor readEnd(descriptors[0]);
    FileDescriptor writeEnd(descriptors[1]);
    makeStreamSink(writeEnd.get())->write({"org.corvale.Corvale", "paste", LogLevel::error, "Could not restore"});
    // With the write end gone, a sink that wrote nothing makes the read below return 0 instead of
    // blocking forever.
    writeEnd.reset();
    std::string output(4096, '\0');
    output.resize(static_cast<std::size_t>(::read(readEnd.get(), output.data(), output.size())));
    EXPECT_TRUE(output.ends_with(" org.corvale.Corvale[paste] error: Could not restore\n")) << output;
}

// The journal's native protocol, read back the way the journal reads it: a multi-line message must
// travel in the length-prefixed form, or the journal would cut it at the first line.
TEST_F(LoggerTest, JournalSinkSendsTheNativeFields) {
    testing::TemporaryDirectory folder;
    const std::string path = (folder / "journal.socket").string();
    FileDescriptor journal(::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The terminating zero is not copied; the zero-initialised address supplies it.
    std::memcpy(address.sun_path, path.c_str(), path.size());
    // Must come before the write: a datagram can only be sent to a path that a socket is bound to.
    ASSERT_EQ(::bind(journal.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);

    makeJournalSink(path)->write({"org.corvale.Corvale", "core", LogLevel::error, "first line\nsecond line"});
    std::string datagram(65536, '\0');
    // The datagram waits in the socket's queue, so one thread can send and then receive. Without
    // waiting, a message that never came fails the test instead of hanging it.
    const ssize_t received = ::recv(journal.get(), datagram.data(), datagram.size(), MSG_DONTWAIT);
    ASSERT_GT(received, 0);
    datagram.resize(static_cast<std::size_t>(received));

    const std::string message = "first line\nsecond line";
    std::string expected = "MESSAGE\n";
    // The length travels as 64 bits, lowest byte first: 10 + 1 + 11 = 22 fits the first byte, and
    // seven zero bytes follow.
    expected += static_cast<char>(message.size());
    expected += std::string(7, '\0');
    expected += message + "\nPRIORITY=3\n";
    EXPECT_TRUE(datagram.starts_with(expected));
    EXPECT_NE(datagram.find("\nCORVALE_SUBSYSTEM=org.corvale.Corvale\nCORVALE_CATEGORY=core\n"), std::string::npos)
        << datagram;
    EXPECT_NE(datagram.find("\nSYSLOG_IDENTIFIER="), std::string::npos);
}

}  // namespace
}  // namespace corvale
