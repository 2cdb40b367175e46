#pragma once

#include "CorvaleCore/runtime/Error.h"

#include <memory>
#include <string>
#include <string_view>

namespace corvale {

enum class LogLevel { debug, info, error };

/// One diagnostic message on its way to the log.
struct LogRecord {
    std::string_view subsystem;
    std::string_view category;
    LogLevel level = LogLevel::info;
    std::string_view message;

    bool operator==(const LogRecord&) const = default;
};

/// Where diagnostic messages go. Called from any thread; implementations are thread-safe.
class LogSink {
public:
    virtual ~LogSink() = default;
    virtual void write(const LogRecord& record) = 0;
};

/// The socket where the systemd journal takes messages in its native protocol.
inline constexpr std::string_view journalSocketPath = "/run/systemd/journal/socket";

/// The systemd journal listening at `socketPath`, with the subsystem and category as the fields
/// CORVALE_SUBSYSTEM and CORVALE_CATEGORY and the level as the message priority. Speaks the journal's
/// native datagram protocol itself, so that logging loads no library. A message the journal cannot
/// take is dropped, never fatal.
[[nodiscard]] std::shared_ptr<LogSink> makeJournalSink(std::string_view socketPath = journalSocketPath);

/// One line per message on the file descriptor `descriptor` (standard error for the process sink).
[[nodiscard]] std::shared_ptr<LogSink> makeStreamSink(int descriptor);

/// The process-wide sink: the journal when the process runs under systemd's journal, else standard
/// error. Chosen on first use.
[[nodiscard]] std::shared_ptr<LogSink> processLogSink();

/// Replaces the process-wide sink, for tests; nullptr restores the default.
void setProcessLogSink(std::shared_ptr<LogSink> sink);

/// A named diagnostic logger: a subsystem and a category. Messages carry "%s" where the description
/// of an error goes. Usable from any thread.
class Logger {
public:
    Logger(std::string subsystem, std::string category);

    void log(LogLevel level, std::string_view message) const;
    void debug(std::string_view message) const { log(LogLevel::debug, message); }
    void info(std::string_view message) const { log(LogLevel::info, message); }
    void error(std::string_view message) const { log(LogLevel::error, message); }

    /// Logs `message` at the error level with its "%s" replaced by the description of `cause`.
    void error(std::string_view message, const Error& cause) const;

    [[nodiscard]] const std::string& subsystem() const { return subsystem_; }
    [[nodiscard]] const std::string& category() const { return category_; }

private:
    std::string subsystem_;
    std::string category_;
};

}  // namespace corvale
