#include "CorvaleCore/platform/ProcessTable.h"

#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <fstream>
#include <sstream>
#include <system_error>

namespace corvale {
namespace {

namespace fs = std::filesystem;

std::optional<pid_t> pidOf(std::string_view name) {
    pid_t pid = 0;
    const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), pid);
    if (error != std::errc() || end != name.data() + name.size() || pid <= 0) return std::nullopt;
    return pid;
}

// The kernel marks the executable of a process whose file was replaced (an upgrade in place); the
// path is that of the new file.
fs::path withoutDeletedMark(const fs::path& link) {
    constexpr std::string_view deletedMark = " (deleted)";
    std::string executable = link.native();
    if (executable.ends_with(deletedMark)) executable.resize(executable.size() - deletedMark.size());
    return executable;
}

std::string readFile(const fs::path& path) {
    std::ifstream stream(path, std::ios::binary);
    std::ostringstream contents;
    contents << stream.rdbuf();
    return std::move(contents).str();
}

}  // namespace

ProcessTable::ProcessTable(fs::path procRoot) : procRoot_(std::move(procRoot)) {}

std::vector<pid_t> ProcessTable::currentUserProcesses() const {
    std::vector<pid_t> pids;
    const uid_t user = ::getuid();
    std::error_code error;
    for (auto item = fs::directory_iterator(procRoot_, error); !error && item != fs::directory_iterator();
         item.increment(error)) {
        const std::optional<pid_t> pid = pidOf(item->path().filename().native());
        if (!pid) continue;
        struct stat status {};
        if (::stat(item->path().c_str(), &status) == 0 && status.st_uid == user) pids.push_back(*pid);
    }
    return pids;
}

std::optional<std::uint64_t> ProcessTable::startTime(pid_t pid) const {
    const std::string stat = readFile(procRoot_ / std::to_string(pid) / "stat");
    // The command name in parentheses may itself hold blanks and parentheses; fields follow the last ")".
    const std::size_t close = stat.rfind(')');
    if (close == std::string::npos) return std::nullopt;
    std::istringstream fields(stat.substr(close + 1));
    std::string field;
    // A zombie has ended; only its parent has not collected it yet.
    if (!(fields >> field) || field == "Z" || field == "X") return std::nullopt;
    for (int number = 4; number <= 22 && fields >> field; ++number) {
        if (number != 22) continue;
        std::uint64_t ticks = 0;
        const auto [end, parseError] = std::from_chars(field.data(), field.data() + field.size(), ticks);
        if (parseError != std::errc() || end != field.data() + field.size()) return std::nullopt;
        return ticks;
    }
    return std::nullopt;
}

fs::path currentExecutable() {
    std::error_code error;
    const fs::path link = fs::read_symlink("/proc/self/exe", error);
    return error ? fs::path() : withoutDeletedMark(link);
}

ProcessExecutables ProcessTable::executables(pid_t pid) const {
    ProcessExecutables result;
    if (std::optional<fs::path> link = executableLink(pid)) result.candidates.push_back(withoutDeletedMark(*link));
    const std::string commandLine = readFile(procRoot_ / std::to_string(pid) / "cmdline");
    const std::string firstArgument = commandLine.substr(0, commandLine.find('\0'));
    if (!firstArgument.empty() && (result.candidates.empty() || result.candidates.front() != firstArgument)) {
        result.candidates.emplace_back(firstArgument);
    }
    return result;
}

std::optional<fs::path> ProcessTable::executableLink(pid_t pid) const {
    std::error_code error;
    fs::path link = fs::read_symlink(procRoot_ / std::to_string(pid) / "exe", error);
    if (error || link.empty()) return std::nullopt;  // a kernel thread, another user's process, or gone
    return link;
}

ProcessTableStamp ProcessTable::stamp() const {
    ProcessTableStamp stamp;
    // Each process is a folder of /proc, and each folder adds one link to it.
    struct stat status {};
    if (::stat(procRoot_.c_str(), &status) == 0) stamp.processCount = status.st_nlink;
    // "0.10 0.05 0.01 1/123 4567": the last field is the identifier handed out last.
    const std::string load = readFile(procRoot_ / "loadavg");
    const std::size_t blank = load.find_last_of(' ');
    if (blank != std::string::npos) {
        std::string_view newest(load);
        newest.remove_prefix(blank + 1);
        while (!newest.empty() && (newest.back() == '\n' || newest.back() == ' '))
            newest.remove_suffix(1);
        stamp.newestProcess = pidOf(newest).value_or(0);
    }
    return stamp;
}

}  // namespace corvale
