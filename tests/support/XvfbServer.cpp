#include "tests/support/XvfbServer.h"

#include "CorvaleCore/runtime/FileDescriptor.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <vector>

extern char** environ;

namespace corvale::testing {

XvfbServer::XvfbServer() {
    int pipeDescriptors[2];
    if (::pipe2(pipeDescriptors, O_CLOEXEC) != 0) throw std::runtime_error("pipe2 failed");
    FileDescriptor readEnd(pipeDescriptors[0]);
    FileDescriptor writeEnd(pipeDescriptors[1]);

    // Xvfb writes the display number it chose to descriptor 3 once it accepts connections.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, writeEnd.get(), 3);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    // Without -noreset the server resets whenever its last client leaves, and refuses the clients
    // that connect meanwhile: a test that briefly has no connection would lose its next one.
    std::vector<std::string> arguments{"Xvfb",     "-displayfd", "3", "-nolisten",  "tcp",
                                       "-noreset", "-screen",    "0", "1280x800x24"};
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    const int status = posix_spawnp(&pid_, "Xvfb", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (status != 0) throw std::runtime_error("could not start Xvfb (is the xvfb package installed?)");
    writeEnd.reset();

    std::string number;
    char c = 0;
    while (true) {
        const ssize_t count = ::read(readEnd.get(), &c, 1);
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0 || c == '\n') break;
        number.push_back(c);
    }
    if (number.empty()) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        throw std::runtime_error("Xvfb did not report a display");
    }
    display_ = ":" + number;
}

XvfbServer::~XvfbServer() {
    ::kill(pid_, SIGTERM);
    while (::waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
    }
}

}  // namespace corvale::testing
