#include "tests/support/TestCompositor.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <vector>

#ifndef CORVALE_TEST_COMPOSITOR
#error "CORVALE_TEST_COMPOSITOR must name the compositor program (tests/test-compositor/CMakeLists.txt)"
#endif

extern char** environ;

namespace corvale::testing {

namespace {

using namespace std::chrono_literals;

// Only keeps a broken run from hanging: a working compositor answers at once.
constexpr auto answerLimit = 20s;
constexpr auto exitLimit = 5s;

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

/// Starts `arguments` (the program first) with `input` as its standard input and `output` as its
/// standard output; its standard error is this process's, where what it complains of shows in the
/// test's log. A process group of its own, so that a kill reaches all of it.
pid_t spawnWith(std::vector<std::string> arguments, int input, int output) {
    SpawnSetup setup;
    posix_spawn_file_actions_adddup2(&setup.actions, input, STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&setup.actions, output, STDOUT_FILENO);
    sigset_t defaults;
    sigset_t empty;
    sigfillset(&defaults);
    sigemptyset(&empty);
    posix_spawnattr_setpgroup(&setup.attributes, 0);
    posix_spawnattr_setsigdefault(&setup.attributes, &defaults);
    posix_spawnattr_setsigmask(&setup.attributes, &empty);
    posix_spawnattr_setflags(&setup.attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int status = posix_spawn(&pid, argv[0], &setup.actions, &setup.attributes, argv.data(), environ);
    if (status != 0) throw std::runtime_error("cannot start " + arguments[0] + ": " + std::strerror(status));
    return pid;
}

/// Waits until `descriptor` is readable or has ended, until `deadline` at most; whether it is.
bool waitReadable(int descriptor, std::chrono::steady_clock::time_point deadline) {
    while (true) {
        const auto remaining =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (remaining.count() <= 0) return false;
        pollfd watched{descriptor, POLLIN, 0};
        const int ready = ::poll(&watched, 1, static_cast<int>(remaining.count()));
        if (ready > 0) return true;
        if (ready < 0 && errno != EINTR) return false;
    }
}

}  // namespace

TestCompositor::TestCompositor() {
    runtimeFolder_ = folder_ / "runtime";
    std::filesystem::create_directories(runtimeFolder_);
    std::filesystem::permissions(runtimeFolder_, std::filesystem::perms::owner_all);

    // Its standard input is a socket, so that a command sent after it died fails with EPIPE instead
    // of raising SIGPIPE in the test.
    int commandEnds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, commandEnds) != 0)
        throw std::runtime_error(std::string("socketpair for the test compositor: ") + std::strerror(errno));
    commands_.reset(commandEnds[0]);
    FileDescriptor theirCommands(commandEnds[1]);
    int answerEnds[2];
    if (::pipe2(answerEnds, O_CLOEXEC) != 0)
        throw std::runtime_error(std::string("pipe for the test compositor: ") + std::strerror(errno));
    answers_.reset(answerEnds[0]);
    FileDescriptor theirAnswers(answerEnds[1]);

    pid_ = spawnWith({CORVALE_TEST_COMPOSITOR, "--socket", waylandDisplay_, "--runtime-dir", runtimeFolder_.string()},
                     theirCommands.get(), theirAnswers.get());
    // Its output ends when it does only once this process holds no copy of the write end.
    theirCommands.reset();
    theirAnswers.reset();
    try {
        const std::string said = nextLine(std::chrono::steady_clock::now() + answerLimit);
        if (said != "ready " + waylandDisplay_)
            throw std::runtime_error("the test compositor said \"" + said + "\" instead of being ready");
    } catch (...) {
        stop();
        throw;
    }
}

TestCompositor::~TestCompositor() { stop(); }

void TestCompositor::enter() const {
    ::setenv("XDG_RUNTIME_DIR", runtimeFolder_.c_str(), 1);
    ::setenv("WAYLAND_DISPLAY", waylandDisplay_.c_str(), 1);
}

void TestCompositor::command(const std::string& line) {
    if (line.find('\n') != std::string::npos) throw std::invalid_argument("a command is one line");
    const std::string sent = line + "\n";
    std::size_t written = 0;
    while (written < sent.size()) {
        const ssize_t count = ::send(commands_.get(), sent.data() + written, sent.size() - written, MSG_NOSIGNAL);
        if (count < 0 && errno == EINTR) continue;
        if (count < 0)
            throw std::runtime_error("cannot send \"" + line + "\" to the test compositor: " + std::strerror(errno));
        written += static_cast<std::size_t>(count);
    }
    const std::string answer = nextLine(std::chrono::steady_clock::now() + answerLimit);
    if (answer != "done") throw std::runtime_error("the test compositor answered \"" + line + "\" with: " + answer);
}

std::string TestCompositor::nextLine(std::chrono::steady_clock::time_point deadline) {
    while (true) {
        if (const auto end = pending_.find('\n'); end != std::string::npos) {
            std::string line = pending_.substr(0, end);
            pending_.erase(0, end + 1);
            return line;
        }
        if (!waitReadable(answers_.get(), deadline)) throw std::runtime_error("the test compositor does not answer");
        char buffer[4096];
        const ssize_t count = ::read(answers_.get(), buffer, sizeof buffer);
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) throw std::runtime_error("the test compositor has ended");
        pending_.append(buffer, static_cast<std::size_t>(count));
    }
}

void TestCompositor::stop() noexcept {
    if (pid_ <= 0) return;
    // The end of its standard input makes it quit; the kill is for one that does not.
    commands_.reset();
    const auto deadline = std::chrono::steady_clock::now() + exitLimit;
    bool ended = false;  // its output, when it exits
    char buffer[4096];
    while (!ended && waitReadable(answers_.get(), deadline)) {
        const ssize_t count = ::read(answers_.get(), buffer, sizeof buffer);
        if (count < 0 && errno != EINTR) break;
        ended = count == 0;
    }
    if (!ended) {
        ::kill(-pid_, SIGKILL);
        ::kill(pid_, SIGKILL);
    }
    while (::waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
}

}  // namespace corvale::testing
