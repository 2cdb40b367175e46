#include "CorvaleCore/platform/ProcessTable.h"

#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <fstream>
#include <sstream>
#include <system_error>

namespace corvale::ProcessTable {
namespace {

namespace fs = std::filesystem;

std::optional<pid_t> pidOf(std::string_view name) {
    pid_t pid = 0;
    const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), pid);
    if (error != std::errc() || end != name.data() + name.size() || pid <= 0) return std::nullopt;
    return pid;
}

std::string readFile(const fs::path& path) {
    std::ifstream stream(path, std::ios::binary);
    std::ostringstream contents;
    contents << stream.rdbuf();
    return std::move(contents).str();
}

}  // namespace

std::vector<pid_t> currentUserProcesses(const fs::path& procRoot) {
    std::vector<pid_t> pids;
    const uid_t user = ::getuid();
    std::error_code error;
    for (auto item = fs::directory_iterator(procRoot, error); !error && item != fs::directory_iterator();
         item.increment(error)) {
        const std::optional<pid_t> pid = pidOf(item->path().filename().native());
        if (!pid) continue;
        struct stat status {};
        if (::stat(item->path().c_str(), &status) == 0 && status.st_uid == user) pids.push_back(*pid);
    }
    return pids;
}

std::optional<std::uint64_t> startTime(pid_t pid, const fs::path& procRoot) {
    const std::string stat = readFile(procRoot / std::to_string(pid) / "stat");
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

ProcessExecutables executables(pid_t pid, const fs::path& procRoot) {
    ProcessExecutables result;
    const fs::path folder = procRoot / std::to_string(pid);
    std::error_code error;
    std::string executable = fs::read_symlink(folder / "exe", error).native();
    if (!error && !executable.empty()) {
        constexpr std::string_view kDeleted = " (deleted)";
        if (executable.ends_with(kDeleted)) executable.resize(executable.size() - kDeleted.size());
        result.candidates.emplace_back(executable);
    }
    const std::string commandLine = readFile(folder / "cmdline");
    const std::string firstArgument = commandLine.substr(0, commandLine.find('\0'));
    if (!firstArgument.empty() && (result.candidates.empty() || result.candidates.front() != firstArgument)) {
        result.candidates.emplace_back(firstArgument);
    }
    return result;
}

}  // namespace corvale::ProcessTable
