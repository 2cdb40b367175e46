#include "tests/support/TestCompositor.h"

#include "CorvaleCore/runtime/DescriptorIO.h"
#include "tests/support/WaylandSessionEnvironment.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#ifndef CORVALE_TEST_COMPOSITOR
#error "CORVALE_TEST_COMPOSITOR must name the compositor program (tests/test-compositor/CMakeLists.txt)"
#endif

namespace corvale::testing {

namespace {

using namespace std::chrono_literals;

// Only keeps a broken run from hanging: a working compositor answers at once.
constexpr auto answerLimit = 20s;
constexpr auto exitLimit = 5s;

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
    const FileDescriptor theirCommands(commandEnds[1]);
    // Its standard error is this process's, where what it complains of shows in the test's log.
    auto started = ChildProcess::spawn(CORVALE_TEST_COMPOSITOR,
                                       {"--socket", waylandDisplay_, "--runtime-dir", runtimeFolder_.string()},
                                       ChildProcess::Output::pipe, STDERR_FILENO, theirCommands.get());
    if (!started) throw std::runtime_error("cannot start the test compositor: " + started.error().description());
    compositor_.emplace(*std::move(started));
    const std::string said = nextLine(std::chrono::steady_clock::now() + answerLimit);
    if (said != "ready " + waylandDisplay_)
        throw std::runtime_error("the test compositor said \"" + said + "\" instead of being ready");
}

TestCompositor::~TestCompositor() {
    if (!compositor_) return;
    // The end of its standard input makes it quit; the end of its output tells it did. One that does
    // not is killed with its process.
    commands_.reset();
    const auto deadline = std::chrono::steady_clock::now() + exitLimit;
    const int answers = compositor_->output().get();
    char buffer[4096];
    while (waitUntilReadable(answers, deadline)) {
        const ssize_t count = ::read(answers, buffer, sizeof buffer);
        if (count == 0 || (count < 0 && errno != EINTR)) break;
    }
}

void TestCompositor::enter() const { enterWaylandSession(runtimeFolder_, waylandDisplay_); }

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
    const int answers = compositor_->output().get();
    while (true) {
        if (const auto end = pending_.find('\n'); end != std::string::npos) {
            std::string line = pending_.substr(0, end);
            pending_.erase(0, end + 1);
            return line;
        }
        if (!waitUntilReadable(answers, deadline)) throw std::runtime_error("the test compositor does not answer");
        char buffer[4096];
        const ssize_t count = ::read(answers, buffer, sizeof buffer);
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) throw std::runtime_error("the test compositor has ended");
        pending_.append(buffer, static_cast<std::size_t>(count));
    }
}

}  // namespace corvale::testing
