#include "CorvaleCore/runtime/Logger.h"

#include "CorvaleCore/runtime/FileDescriptor.h"
#include "CorvaleCore/runtime/AppLogger.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <mutex>
#include <vector>

namespace corvale {
namespace {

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
    AppLogger::core().error("History transaction failed: %s", corvaleError(ErrorDomain::storage, "disk full"));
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
    writeEnd.reset();
    std::string output(4096, '\0');
    output.resize(static_cast<std::size_t>(::read(readEnd.get(), output.data(), output.size())));
    EXPECT_TRUE(output.ends_with(" org.corvale.Corvale[paste] error: Could not restore\n")) << output;
}

}  // namespace
}  // namespace corvale
