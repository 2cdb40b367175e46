#include "CorvaleCore/runtime/Logger.h"

#include "CorvaleCore/runtime/DescriptorIO.h"

#include <sys/stat.h>
#include <syslog.h>
#include <systemd/sd-journal.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <mutex>

namespace corvale {

namespace {

std::string_view levelName(LogLevel level) {
    switch (level) {
        case LogLevel::debug:
            return "debug";
        case LogLevel::info:
            return "info";
        case LogLevel::error:
            return "error";
    }
    return "info";
}

int journalPriority(LogLevel level) {
    switch (level) {
        case LogLevel::debug:
            return LOG_DEBUG;
        case LogLevel::info:
            return LOG_INFO;
        case LogLevel::error:
            return LOG_ERR;
    }
    return LOG_INFO;
}

class JournalSink final : public LogSink {
public:
    void write(const LogRecord& record) override {
        const std::string message(record.message);
        const std::string subsystem(record.subsystem);
        const std::string category(record.category);
        sd_journal_send("MESSAGE=%s", message.c_str(), "PRIORITY=%i", journalPriority(record.level),
                        "SYSLOG_IDENTIFIER=%s", program_invocation_short_name, "CORVALE_SUBSYSTEM=%s",
                        subsystem.c_str(), "CORVALE_CATEGORY=%s", category.c_str(), nullptr);
    }
};

class StreamSink final : public LogSink {
public:
    explicit StreamSink(int descriptor) : descriptor_(descriptor) {}

    void write(const LogRecord& record) override {
        timespec now{};
        clock_gettime(CLOCK_REALTIME, &now);
        tm local{};
        localtime_r(&now.tv_sec, &local);
        char timestamp[32];
        const std::size_t length = strftime(timestamp, sizeof timestamp, "%Y-%m-%d %H:%M:%S", &local);
        std::string line(timestamp, length);
        char milliseconds[16];
        std::snprintf(milliseconds, sizeof milliseconds, ".%03d", static_cast<int>(now.tv_nsec / 1000000));
        line += milliseconds;
        line += ' ';
        line += record.subsystem;
        line += '[';
        line += record.category;
        line += "] ";
        line += levelName(record.level);
        line += ": ";
        line += record.message;
        line += '\n';
        // One write per line, so lines from several threads never interleave; a log that cannot be
        // written is dropped, never fatal.
        (void)writeAll(descriptor_, byteViewOf(line), "log");
    }

private:
    int descriptor_;
};

bool journalIsPresent() {
    struct stat status {};
    return ::stat("/run/systemd/journal/socket", &status) == 0 && S_ISSOCK(status.st_mode);
}

struct ProcessSink {
    std::mutex mutex;
    std::shared_ptr<LogSink> sink;
};

ProcessSink& processSink() {
    static ProcessSink instance;
    return instance;
}

}  // namespace

std::shared_ptr<LogSink> makeJournalSink() { return std::make_shared<JournalSink>(); }

std::shared_ptr<LogSink> makeStreamSink(int descriptor) { return std::make_shared<StreamSink>(descriptor); }

std::shared_ptr<LogSink> processLogSink() {
    ProcessSink& shared = processSink();
    std::lock_guard lock(shared.mutex);
    if (!shared.sink) shared.sink = journalIsPresent() ? makeJournalSink() : makeStreamSink(STDERR_FILENO);
    return shared.sink;
}

void setProcessLogSink(std::shared_ptr<LogSink> sink) {
    ProcessSink& shared = processSink();
    std::lock_guard lock(shared.mutex);
    shared.sink = std::move(sink);
}

Logger::Logger(std::string subsystem, std::string category)
    : subsystem_(std::move(subsystem)), category_(std::move(category)) {}

void Logger::log(LogLevel level, std::string_view message) const {
    processLogSink()->write(LogRecord{subsystem_, category_, level, message});
}

void Logger::error(std::string_view message, const Error& cause) const {
    std::string text(message);
    if (const auto position = text.find("%s"); position != std::string::npos) {
        text.replace(position, 2, cause.description());
    }
    log(LogLevel::error, text);
}

}  // namespace corvale
