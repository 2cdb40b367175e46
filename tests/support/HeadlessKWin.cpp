#include "tests/support/HeadlessKWin.h"

#include "tests/support/Eventually.h"
#include "tests/support/WaylandSessionEnvironment.h"

#include <stdexcept>

namespace corvale::testing {

namespace {

constexpr const char* installedProgram = "/usr/bin/kwin_wayland";

}  // namespace

bool HeadlessKWin::isInstalled() { return std::filesystem::exists(installedProgram); }

HeadlessKWin::HeadlessKWin() {
    runtimeFolder_ = folder_ / "runtime";
    std::filesystem::create_directories(runtimeFolder_);
    std::filesystem::permissions(runtimeFolder_, std::filesystem::perms::owner_all);
    // KWin finds its own name in its path, so the copy keeps it.
    const auto program = folder_ / "bin" / "kwin_wayland";
    std::filesystem::create_directories(program.parent_path());
    std::filesystem::copy_file(installedProgram, program);
    auto kwin = ChildProcess::spawn("/usr/bin/env",
                                    {"XDG_RUNTIME_DIR=" + runtimeFolder_.string(), "/usr/bin/dbus-run-session", "--",
                                     program.string(), "--virtual", "--socket", waylandDisplay_},
                                    ChildProcess::Output::discarded);
    if (!kwin) throw std::runtime_error("cannot start KWin: " + kwin.error().description());
    kwin_.emplace(std::move(*kwin));
    if (!eventually([&] { return std::filesystem::exists(runtimeFolder_ / (waylandDisplay_ + ".lock")); }))
        throw std::runtime_error("KWin did not start");
}

HeadlessKWin::~HeadlessKWin() {
    if (kwin_) kwin_->killAndReap();
}

void HeadlessKWin::enter() const { enterWaylandSession(runtimeFolder_, waylandDisplay_); }

}  // namespace corvale::testing
