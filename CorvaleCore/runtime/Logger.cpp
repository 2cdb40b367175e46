/*
 * Turns log records into journal datagrams or text lines and hands them to one process-wide sink.
 * A logger holds only its subsystem and category and fetches the sink for each record, so a
 * replaced sink takes effect for existing loggers too. Unless one was set, the sink is chosen at
 * first use: the journal if its socket exists, standard error otherwise. Records that cannot be
 * delivered are dropped without telling the caller.
 */
#include "CorvaleCore/runtime/Logger.h"

#include "CorvaleCore/runtime/DescriptorIO.h"

#include "CorvaleCore/runtime/FileDescriptor.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <syslog.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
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

/// Appends one journal field: "NAME=value\n", or, when the value holds a newline, the name, a
/// newline, the value's length as a little-endian 64-bit number, the value and a newline.
void appendJournalField(std::string& datagram, std::string_view name, std::string_view value) {
    datagram += name;
    if (value.find('\n') == std::string_view::npos) {
        datagram += '=';
    } else {
        datagram += '\n';
        // For the value "a\nb" this writes a byte 3 and seven zero bytes. Shifting out the low
        // byte first gives little-endian order on any host.
        std::uint64_t length = value.size();
        for (int byte = 0; byte < 8; ++byte) {
            datagram += static_cast<char>(length & 0xFF);
            length >>= 8;
        }
    }
    datagram += value;
    datagram += '\n';
}

class JournalSink final : public LogSink {
public:
    explicit JournalSink(std::string_view socketPath) : address_{} {
        address_.sun_family = AF_UNIX;
        // The address starts zeroed and its last path byte is left alone, so the path stays
        // terminated; a longer path is cut.
        const std::size_t length = std::min(socketPath.size(), sizeof address_.sun_path - 1);
        std::memcpy(address_.sun_path, socketPath.data(), length);
    }

    void write(const LogRecord& record) override {
        std::string datagram;
        appendJournalField(datagram, "MESSAGE", record.message);
        appendJournalField(datagram, "PRIORITY", std::to_string(journalPriority(record.level)));
        appendJournalField(datagram, "SYSLOG_IDENTIFIER", program_invocation_short_name);
        appendJournalField(datagram, "CORVALE_SUBSYSTEM", record.subsystem);
        appendJournalField(datagram, "CORVALE_CATEGORY", record.category);

        // The datagram is built before locking; the lock guards the lazily opened socket and the
        // sends through it.
        std::lock_guard lock(mutex_);
        // If opening fails, the socket stays empty and the next record tries again.
        if (!socket_) socket_ = FileDescriptor(::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0));
        if (!socket_) return;
        // The socket is never connected: each send names the address, so a journal that was
        // restarted at the same path is reached without reconnecting.
        const ssize_t sent = ::sendto(socket_.get(), datagram.data(), datagram.size(), MSG_NOSIGNAL,
                                      reinterpret_cast<const sockaddr*>(&address_), sizeof address_);
        if (sent < 0 && (errno == EMSGSIZE || errno == ENOBUFS)) sendThroughMemory(datagram);
    }

private:
    /// A message larger than a datagram goes as a sealed memory file, which the journal reads whole.
    void sendThroughMemory(const std::string& datagram) {
        // Without MFD_ALLOW_SEALING the seals added below would be refused.
        FileDescriptor memory(::memfd_create("journal-message", MFD_CLOEXEC | MFD_ALLOW_SEALING));
        if (!memory || !writeAll(memory.get(), byteViewOf(datagram), "journal message")) return;
        // Sealing has to follow the write, because F_SEAL_WRITE forbids further ones. From here on
        // neither size nor contents can change while the receiver reads, and F_SEAL_SEAL fixes the
        // set of seals.
        if (::fcntl(memory.get(), F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL) != 0) return;
        // The buffer is aligned because a cmsghdr is written straight into it. CMSG_SPACE includes
        // the trailing padding, while the header's own length below uses CMSG_LEN, which leaves it
        // out.
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
        msghdr message{};
        message.msg_name = &address_;
        message.msg_namelen = sizeof address_;
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        cmsghdr* header = CMSG_FIRSTHDR(&message);
        header->cmsg_level = SOL_SOCKET;
        header->cmsg_type = SCM_RIGHTS;
        header->cmsg_len = CMSG_LEN(sizeof(int));
        // SCM_RIGHTS gives the receiver its own reference to the memory file, so `memory` can
        // close this descriptor on return.
        const int descriptor = memory.get();
        std::memcpy(CMSG_DATA(header), &descriptor, sizeof descriptor);
        (void)::sendmsg(socket_.get(), &message, MSG_NOSIGNAL);
    }

    sockaddr_un address_;
    std::mutex mutex_;
    FileDescriptor socket_;
};

class StreamSink final : public LogSink {
public:
    // The descriptor is borrowed: the sink does not close it, so it must stay open as long as the
    // sink is used.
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
        // Whole milliseconds, padded to three digits: 7000000 ns becomes ".007".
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
    // The path must exist and be a socket; a plain file there does not count as a journal.
    return ::stat(std::string(journalSocketPath).c_str(), &status) == 0 && S_ISSOCK(status.st_mode);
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

std::shared_ptr<LogSink> makeJournalSink(std::string_view socketPath) {
    return std::make_shared<JournalSink>(socketPath);
}

std::shared_ptr<LogSink> makeStreamSink(int descriptor) { return std::make_shared<StreamSink>(descriptor); }

std::shared_ptr<LogSink> processLogSink() {
    ProcessSink& shared = processSink();
    std::lock_guard lock(shared.mutex);
    // Setting a null sink therefore brings back this automatic choice at the next record.
    if (!shared.sink) shared.sink = journalIsPresent() ? makeJournalSink() : makeStreamSink(STDERR_FILENO);
    // Returns a shared pointer, so a sink replaced by another thread lives on until a write in
    // progress has finished with it.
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
    // Only the first "%s" is replaced, so one inside the cause's own text stays as it is. Without
    // a placeholder the message is logged unchanged and the cause is left out.
    if (const auto position = text.find("%s"); position != std::string::npos) {
        text.replace(position, 2, cause.description());
    }
    log(LogLevel::error, text);
}

}  // namespace corvale
