#include "CorvaleCore/platform/ChildProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <system_error>

extern char** environ;

namespace corvale {

namespace {

/// posix_spawn's own objects, destroyed on every way out.
struct SpawnSetup {
    posix_spawn_file_actions_t actions{};
    posix_spawnattr_t attributes{};
    SpawnSetup() {
        posix_spawn_file_actions_init(&actions);
        posix_spawnattr_init(&attributes);
    }
    ~SpawnSetup() {
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;
};

}  // namespace

Result<ChildProcess> ChildProcess::spawn(const std::filesystem::path& executable,
                                         const std::vector<std::string>& arguments, Output output,
                                         std::optional<int> errors, std::optional<int> input) {
    FileDescriptor readEnd;
    FileDescriptor writeEnd;
    if (output == Output::pipe) {
        int descriptors[2];
        if (::pipe2(descriptors, O_CLOEXEC) != 0) return fail(posixError(errno, "pipe for " + executable.string()));
        readEnd.reset(descriptors[0]);
        writeEnd.reset(descriptors[1]);
    }

    SpawnSetup setup;
    if (input) {
        posix_spawn_file_actions_adddup2(&setup.actions, *input, STDIN_FILENO);
    } else {
        posix_spawn_file_actions_addopen(&setup.actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    }
    if (writeEnd) {
        posix_spawn_file_actions_adddup2(&setup.actions, writeEnd.get(), STDOUT_FILENO);
    } else {
        posix_spawn_file_actions_addopen(&setup.actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    }
    if (errors) {
        posix_spawn_file_actions_adddup2(&setup.actions, *errors, STDERR_FILENO);
    } else {
        posix_spawn_file_actions_addopen(&setup.actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    }
    // A group of its own, so that a kill reaches everything the child started; default signal
    // handling and an empty mask, whatever the parent set up.
    sigset_t defaults;
    sigset_t empty;
    sigfillset(&defaults);
    sigemptyset(&empty);
    posix_spawnattr_setpgroup(&setup.attributes, 0);
    posix_spawnattr_setsigdefault(&setup.attributes, &defaults);
    posix_spawnattr_setsigmask(&setup.attributes, &empty);
    posix_spawnattr_setflags(&setup.attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

    std::string program = executable.string();
    std::vector<std::string> ownedArguments = arguments;
    std::vector<char*> argv{program.data()};
    for (std::string& argument : ownedArguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);

    pid_t pid = -1;
    const int status = posix_spawn(&pid, program.c_str(), &setup.actions, &setup.attributes, argv.data(), environ);
    if (status != 0) return fail(posixError(status, "start " + program));
    return ChildProcess(pid, std::move(readEnd));
}

ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)), output_(std::move(other.output_)) {}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
    if (this != &other) {
        // The child held so far must go first; once `pid_` is overwritten nothing could reap it.
        killAndReap();
        pid_ = std::exchange(other.pid_, -1);
        output_ = std::move(other.output_);
    }
    return *this;
}

ChildProcess::~ChildProcess() { killAndReap(); }

std::optional<std::uint64_t> ChildProcess::residentMemoryBytes() const {
    if (pid_ <= 0) return std::nullopt;
    // statm: total program size, then resident set size, both in pages.
    std::ifstream statm("/proc/" + std::to_string(pid_) + "/statm");
    std::uint64_t totalPages = 0;
    std::uint64_t residentPages = 0;
    if (!(statm >> totalPages >> residentPages)) return std::nullopt;
    // For example, 500 resident pages of 4096 bytes give 2,048,000 bytes.
    return residentPages * static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
}

std::optional<int> ChildProcess::waitForExit() {
    if (pid_ <= 0) return std::nullopt;
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    // Once reaped, the number may be given to an unrelated process, so it must not be signalled or
    // waited for again.
    pid_ = -1;
    if (!WIFEXITED(status)) return std::nullopt;
    return WEXITSTATUS(status);
}

bool ChildProcess::isRunning() {
    if (pid_ <= 0) return false;
    pid_t reaped = 0;
    while ((reaped = ::waitpid(pid_, nullptr, WNOHANG)) < 0 && errno == EINTR) {
    }
    if (reaped == 0) return true;
    pid_ = -1;  // reaped now, or not ours to wait for
    return false;
}

void ChildProcess::detach() { pid_ = -1; }

void ChildProcess::killAndReap() {
    // The guard matters for more than repeated calls: `kill` with -1 addresses every process this
    // one may signal, and with 0 its own group.
    if (pid_ <= 0) return;
    ::kill(-pid_, SIGKILL);
    ::kill(pid_, SIGKILL);
    while (::waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
}

bool isExecutableFile(const std::filesystem::path& path) {
    std::error_code error;
    return std::filesystem::is_regular_file(path, error) && ::access(path.c_str(), X_OK) == 0;
}

Result<void> startDetached(const std::filesystem::path& executable, const std::vector<std::string>& arguments) {
    const std::string context = "start " + executable.string();
    std::error_code error;
    // A missing path sets `error` (ENOENT), while a directory exists and leaves it clear, hence
    // the EACCES fallback.
    if (!std::filesystem::is_regular_file(executable, error))
        return fail(posixError(error ? error.value() : EACCES, context));
    if (::access(executable.c_str(), X_OK) != 0) return fail(posixError(errno, context));
    // The program and its arguments reach the shell as positional parameters, never as script text.
    std::vector<std::string> shellArguments{"-c", "\"$0\" \"$@\" &", executable.string()};
    // After `-c` and the script, the shell takes the next word as `$0` and the rest as `$1`
    // onwards. `$0` is thus the executable, and `"$@"` expands to the arguments, one word each.
    shellArguments.insert(shellArguments.end(), arguments.begin(), arguments.end());
    auto shell = ChildProcess::spawn("/bin/sh", shellArguments, ChildProcess::Output::discarded);
    if (!shell) return fail(shell.error());
    (void)shell->waitForExit();
    // Waiting has cleared the shell's pid, so its destructor signals nothing. Otherwise it would
    // kill the group, to which the program just started still belongs.
    return {};
}

}  // namespace corvale
