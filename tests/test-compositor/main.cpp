// A Wayland compositor for the tests of the Wayland clipboard: one seat, with no input devices, and
// ext-data-control between its clients. It can also set the selection to sources of its own, an
// honest one and hostile ones (OwnSources.h), for the tests of a reader that must survive them.
//
//   corvale-test-compositor --socket NAME [--runtime-dir DIR] [--hostile MODE | --serve TEXT]
//
// It listens on NAME in DIR (else in $XDG_RUNTIME_DIR), prints "ready NAME" once it does, then reads
// commands from standard input, one a line, and prints "done" once each has taken effect (every
// client has been sent the change), or "error REASON" for one it cannot apply:
//
//   hostile MODE        sets the selection to the hostile source MODE: silent, endless,
//                       early-close or replace-during-read
//   serve TEXT          sets the selection to TEXT as "text/plain;charset=utf-8"
//   serve-primary TEXT  sets the primary selection the same way
//   clear               empties the selection
//   clear-primary       empties the primary selection
//   finish              sends every data device `finished`, as when the seat goes away
//   quit                exits, as does the end of standard input
//
// Exit status: 0 after quit, 1 when it cannot listen, 2 on bad arguments.

#include "tests/test-compositor/DataControlServer.h"
#include "tests/test-compositor/OwnSources.h"
#include "tests/test-compositor/PipeWriter.h"

#include <wayland-server-core.h>

#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <optional>
#include <string>
#include <string_view>

namespace {

using namespace corvale::testcompositor;

constexpr const char* usage =
    "Usage: corvale-test-compositor --socket NAME [--runtime-dir DIR] [--hostile MODE | --serve TEXT]\n";

struct Options {
    std::string socket;
    std::optional<std::string> runtimeFolder;
    std::optional<std::string> firstCommand;  // what --hostile or --serve asks for
};

std::optional<Options> parseOptions(int argc, char** argv) {
    if (argc % 2 == 0) return std::nullopt;  // every option takes a value
    Options options;
    for (int index = 1; index < argc; index += 2) {
        const std::string_view name = argv[index];
        const std::string value = argv[index + 1];
        if (name == "--socket")
            options.socket = value;
        else if (name == "--runtime-dir")
            options.runtimeFolder = value;
        else if (name == "--hostile")
            options.firstCommand = "hostile " + value;
        else if (name == "--serve")
            options.firstCommand = "serve " + value;
        else
            return std::nullopt;
    }
    if (options.socket.empty()) return std::nullopt;
    return options;
}

void say(const std::string& line) {
    std::fputs((line + "\n").c_str(), stdout);
    std::fflush(stdout);
}

/// The commands of standard input, applied as they come.
class Commands {
public:
    Commands(wl_display* display, DataControlServer& server, OwnSources& sources)
        : display_(display), server_(server), sources_(sources) {}
    ~Commands() {
        if (input_) wl_event_source_remove(input_);
    }
    Commands(const Commands&) = delete;
    Commands& operator=(const Commands&) = delete;

    /// Whether standard input can be watched: a pipe, a socket or a terminal, no plain file.
    [[nodiscard]] bool watchInput() {
        input_ = wl_event_loop_add_fd(wl_display_get_event_loop(display_), STDIN_FILENO, WL_EVENT_READABLE,
                                      &Commands::onInput, this);
        return input_ != nullptr;
    }

    /// Why `line` cannot be applied, or nothing once it has been.
    std::optional<std::string> apply(std::string_view line) {
        const auto space = line.find(' ');
        const std::string_view verb = line.substr(0, space);
        const std::string argument(space == std::string_view::npos ? std::string_view() : line.substr(space + 1));
        if (verb == "hostile") {
            auto source = sources_.hostile(argument);
            if (!source) return "no hostile source called " + argument;
            server_.setSelection(SelectionKind::regular, std::move(source));
        } else if (verb == "serve") {
            server_.setSelection(SelectionKind::regular, sources_.text(argument));
        } else if (verb == "serve-primary") {
            server_.setSelection(SelectionKind::primary, sources_.text(argument));
        } else if (line == "clear") {
            server_.setSelection(SelectionKind::regular, nullptr);
        } else if (line == "clear-primary") {
            server_.setSelection(SelectionKind::primary, nullptr);
        } else if (line == "finish") {
            server_.finishDevices();
        } else if (line == "quit") {
            quit();
        } else {
            return "unknown command: " + std::string(line);
        }
        return std::nullopt;
    }

private:
    static int onInput(int, std::uint32_t, void* data) {
        static_cast<Commands*>(data)->readInput();
        return 0;
    }

    void readInput() {
        char buffer[4096];
        const ssize_t count = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (count < 0 && (errno == EINTR || errno == EAGAIN)) return;
        if (count <= 0) return quit();
        pending_.append(buffer, static_cast<std::size_t>(count));
        for (auto end = pending_.find('\n'); !quitting_ && end != std::string::npos; end = pending_.find('\n')) {
            const std::string line = pending_.substr(0, end);
            pending_.erase(0, end + 1);
            const auto error = apply(line);
            say(error ? "error " + *error : "done");
        }
    }

    void quit() {
        quitting_ = true;
        wl_display_terminate(display_);
    }

    wl_display* display_;
    DataControlServer& server_;
    OwnSources& sources_;
    wl_event_source* input_ = nullptr;
    std::string pending_;
    bool quitting_ = false;
};

int serve(wl_display* display, const Options& options) {
    DataControlServer server(display);
    PipeWriters writers(wl_display_get_event_loop(display));
    OwnSources sources(server, writers);
    Commands commands(display, server, sources);
    if (options.firstCommand) {
        if (const auto error = commands.apply(*options.firstCommand)) {
            std::fprintf(stderr, "corvale-test-compositor: %s\n", error->c_str());
            return 2;
        }
    }
    if (!commands.watchInput()) {
        std::fputs("corvale-test-compositor: standard input must be a pipe, a socket or a terminal\n", stderr);
        return 2;
    }
    if (wl_display_add_socket(display, options.socket.c_str()) != 0) {
        std::fprintf(stderr, "corvale-test-compositor: cannot listen on %s: %s\n", options.socket.c_str(),
                     std::strerror(errno));
        return 1;
    }
    say("ready " + options.socket);
    wl_display_run(display);
    // The clients go first: as their resources go, they still reach the server and the writers.
    wl_display_destroy_clients(display);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const auto options = parseOptions(argc, argv);
    if (!options) {
        std::fputs(usage, stderr);
        return 2;
    }
    // A reader that leaves in the middle of a transfer must not take the compositor with it.
    ::signal(SIGPIPE, SIG_IGN);
    if (options->runtimeFolder) ::setenv("XDG_RUNTIME_DIR", options->runtimeFolder->c_str(), 1);
    wl_display* display = wl_display_create();
    if (!display) {
        std::fputs("corvale-test-compositor: cannot create the display\n", stderr);
        return 1;
    }
    int status = 1;
    try {
        status = serve(display, *options);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "corvale-test-compositor: %s\n", error.what());
    }
    wl_display_destroy(display);
    return status;
}
