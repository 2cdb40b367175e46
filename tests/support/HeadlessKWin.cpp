/*
 * Runs a private KWin out of a temporary folder that holds its program copy, desktop entries,
 * cache and runtime folder. The constructor lays these out first, then spawns the process and
 * waits for a sign of its display. Only enter changes this process's own environment; until then
 * the settings reach the child alone, through env.
 */
#include "tests/support/HeadlessKWin.h"

#include "tests/support/Eventually.h"
#include "tests/support/FileTrees.h"
#include "tests/support/WaylandSessionEnvironment.h"

#include <stdexcept>

namespace corvale::testing {

namespace {

constexpr const char* installedProgram = "/usr/bin/kwin_wayland";

}  // namespace

bool HeadlessKWin::isInstalled() { return std::filesystem::exists(installedProgram); }

HeadlessKWin::HeadlessKWin(const std::vector<TrustedProgram>& trusted) {
    runtimeFolder_ = folder_ / "runtime";
    std::filesystem::create_directories(runtimeFolder_);
    std::filesystem::permissions(runtimeFolder_, std::filesystem::perms::owner_all);
    // KWin finds its own name in its path, so the copy keeps it.
    const auto program = folder_ / "bin" / "kwin_wayland";
    std::filesystem::create_directories(program.parent_path());
    std::filesystem::copy_file(installedProgram, program);
    // KWin reads the desktop entries that declare what it trusts a program with from the service
    // cache, which is built before it starts.
    const auto applications = folder_ / "data" / "applications";
    std::filesystem::create_directories(applications);
    // The index in the file name keeps entries apart even when two name the same executable.
    // Interfaces are joined by commas without a trailing one: a and b become "a,b".
    for (std::size_t index = 0; index < trusted.size(); ++index) {
        std::string interfaces;
        for (const std::string& interface : trusted[index].interfaces)
            interfaces += (interfaces.empty() ? "" : ",") + interface;
        writeFile(applications / ("trusted-" + std::to_string(index) + ".desktop"),
                  "[Desktop Entry]\nType=Application\nName=Trusted\nExec=" + trusted[index].executable.string() +
                      "\nX-KDE-Wayland-Interfaces=" + interfaces + "\n");
    }
    // The shell gets the program copy as $0 and the display name as $1, so neither needs quoting
    // inside the script. The cache builder runs in the same bus session and environment as KWin,
    // and the semicolon lets KWin start even if the builder fails.
    auto kwin = ChildProcess::spawn(
        "/usr/bin/env",
        {"XDG_RUNTIME_DIR=" + runtimeFolder_.string(), "HOME=" + folder_.path().string(),
         "XDG_DATA_HOME=" + (folder_ / "data").string(), "XDG_CACHE_HOME=" + (folder_ / "cache").string(),
         "/usr/bin/dbus-run-session", "--", "/bin/sh", "-c",
         "kbuildsycoca5 --noincremental >/dev/null 2>&1; exec \"$0\" --virtual --socket \"$1\"", program.string(),
         waylandDisplay_},
        ChildProcess::Output::discarded);
    if (!kwin) throw std::runtime_error("cannot start KWin: " + kwin.error().description());
    kwin_.emplace(std::move(*kwin));
    // The sign of a start is wayland-kwin.lock, the lock file libwayland keeps beside a display's
    // socket. A throw here skips the destructor below, which leaves the child to kwin_'s own
    // destruction.
    if (!eventually([&] { return std::filesystem::exists(runtimeFolder_ / (waylandDisplay_ + ".lock")); }))
        throw std::runtime_error("KWin did not start");
}

HeadlessKWin::~HeadlessKWin() {
    if (kwin_) kwin_->killAndReap();
}

void HeadlessKWin::enter() const { enterWaylandSession(runtimeFolder_, waylandDisplay_); }

}  // namespace corvale::testing
