#pragma once

// The desktop session the benchmarks of the running application use: a private Xvfb server, a
// private session bus and a home folder of their own, made once per run and shared by every X11
// benchmark that wants it, so that a figure and its floor are measured on the same display. The
// benchmarks never touch the desktop they run on.
#include "bench/HistorySamples.h"

#include "CorvaleCore/storage/HistoryRepository.h"
#include "CorvaleCore/storage/HistoryStoragePaths.h"
#include "tests/support/SessionBus.h"
#include "tests/support/XvfbServer.h"

#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>

namespace corvale::bench {

struct PrivateSession {
    std::unique_ptr<testing::XvfbServer> server;
    std::unique_ptr<testing::SessionBus> bus;
    ScratchFolder home;

    /// Where the application keeps its history in this home.
    [[nodiscard]] HistoryStoragePaths history() const { return HistoryStoragePaths{home.path / "data" / "Corvale"}; }

    /// Points this process and the programs it starts at the session. Done on every use, since
    /// other benchmarks point DISPLAY at servers of their own and leave it there.
    void enter() const {
        ::setenv("DISPLAY", server->display().c_str(), 1);
        ::setenv("DBUS_SESSION_BUS_ADDRESS", bus->address().c_str(), 1);
        ::setenv("HOME", home.path.c_str(), 1);
        ::setenv("XDG_DATA_HOME", (home.path / "data").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (home.path / "config").c_str(), 1);
        ::unsetenv("QT_QPA_PLATFORM");
    }

    /// Replaces the application's history with `count` committed text entries.
    void prepareHistory(int count) const {
        std::filesystem::remove_all(history().base);
        if (count == 0) return;
        HistoryRepository repository(history());
        if (!repository.open()) std::abort();
        fillHistory(repository, count);
    }
};

/// The session, made on first use and entered; null when it cannot be made (no Xvfb or D-Bus).
inline const PrivateSession* privateSession() {
    static const std::unique_ptr<PrivateSession> made = []() -> std::unique_ptr<PrivateSession> {
        try {
            auto made = std::make_unique<PrivateSession>();
            made->server = std::make_unique<testing::XvfbServer>();
            made->bus = std::make_unique<testing::SessionBus>();
            // Room for the largest history, and for the large copies made into it.
            std::filesystem::create_directories(made->home.path / "config" / "Corvale");
            std::ofstream(made->home.path / "config" / "Corvale" / "preferences.json")
                << R"({"maxHistoryItems": 10000, "maxHistoryStorageMB": 2000})";
            return made;
        } catch (const std::exception&) {
            return nullptr;
        }
    }();
    if (made) made->enter();
    return made.get();
}

/// The session for `state`'s benchmark; null, with the benchmark skipped, when it cannot be made.
inline const PrivateSession* privateSessionOrSkip(benchmark::State& state) {
    const PrivateSession* session = privateSession();
    if (!session) state.SkipWithError("no private display or session bus (packages xvfb, dbus)");
    return session;
}

}  // namespace corvale::bench
