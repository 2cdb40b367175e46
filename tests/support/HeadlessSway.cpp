/*
 * Starts sway under an unprivileged user and learns from sway itself which displays it opened. The
 * constructor prepares folders that user can reach, writes a config whose one command dumps the
 * environment into a file, and polls that file until it names the Wayland display. The names read
 * there then serve enter and admitRootToXwayland, so both depend on a finished constructor.
 */
#include "tests/support/HeadlessSway.h"

#include "tests/support/ChildProcess.h"
#include "tests/support/Eventually.h"
#include "tests/support/FileTrees.h"
#include "tests/support/WaylandSessionEnvironment.h"

#include <unistd.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace corvale::testing {

namespace {

// One pair of ids owns the runtime folder, runs sway and runs xhost; these must agree, or sway
// could not use its folder.
constexpr uid_t swayUser = 65534;
constexpr gid_t swayGroup = 65534;

/// The value of `name` in an environment listing, one `NAME=value` a line; empty without it.
std::string valueIn(const std::string& listing, const std::string& name) {
    std::istringstream lines(listing);
    for (std::string line; std::getline(lines, line);) {
        // The name must stand at the start of the line and be followed by the equals sign, so
        // looking for DISPLAY passes over WAYLAND_DISPLAY=wayland-1 and takes ":0" from
        // DISPLAY=:0.
        if (line.starts_with(name + "=")) return line.substr(name.size() + 1);
    }
    return {};
}

}  // namespace

bool HeadlessSway::canStart() { return ::geteuid() == 0; }

HeadlessSway::HeadlessSway() {
    runtimeFolder_ = folder_ / "runtime";
    std::filesystem::create_directories(runtimeFolder_);
    // The folders on the way are the test's; the compositor may pass through to its own.
    std::filesystem::permissions(folder_.path(),
                                 std::filesystem::perms::owner_all | std::filesystem::perms::others_exec);
    if (::chown(runtimeFolder_.c_str(), swayUser, swayGroup) != 0)
        throw std::runtime_error("cannot hand the runtime folder to the compositor's user");
    std::filesystem::permissions(runtimeFolder_, std::filesystem::perms::owner_all);
    // The compositor tells its clients' environment once it runs.
    const auto environment = runtimeFolder_ / "environment";
    const auto config = folder_ / "config";
    writeFile(config, "exec env > " + environment.string() + "\n");
    // Root owns the config, so sway's user reads it through the permission for others.
    std::filesystem::permissions(config, std::filesystem::perms::owner_all | std::filesystem::perms::others_read);

    std::vector<std::string> arguments{
        "--reuid=" + std::to_string(swayUser), "--regid=" + std::to_string(swayGroup), "--clear-groups",
        // A test process that crashes leaves no compositor behind.
        "--pdeathsig=KILL", "/usr/bin/env", "XDG_RUNTIME_DIR=" + runtimeFolder_.string(), "WLR_BACKENDS=headless",
        "WLR_LIBINPUT_NO_DEVICES=1", "/usr/bin/sway", "--config", config.string()};
    // setpriv and env each replace themselves with the next program, so the process held in sway_
    // ends up being sway itself.
    auto sway = ChildProcess::spawn("/usr/bin/setpriv", arguments, ChildProcess::Output::discarded);
    if (!sway) throw std::runtime_error("cannot start sway: " + sway.error().description());
    sway_.emplace(std::move(*sway));
    std::string listing;
    // The shell creates the file before env fills it, so its existence proves nothing; the look
    // waits for the variable instead. An unreadable file reads as empty and counts as not yet.
    if (!eventually([&] {
            listing = readFile(environment);
            return !valueIn(listing, "WAYLAND_DISPLAY").empty();
        }))
        throw std::runtime_error("sway did not start");
    waylandDisplay_ = valueIn(listing, "WAYLAND_DISPLAY");
    xwaylandDisplay_ = valueIn(listing, "DISPLAY");
}

HeadlessSway::~HeadlessSway() {
    // This runs before the members are destroyed, so sway is gone by the time its folder goes.
    if (sway_) sway_->killAndReap();
}

void HeadlessSway::admitRootToXwayland() const {
    // xhost runs as the compositor's user because that user is already admitted and may change the
    // access list. A run without an exit status also compares unequal to 0 and throws.
    const auto admitted =
        runToEnd("/usr/bin/setpriv",
                 {"--reuid=" + std::to_string(swayUser), "--regid=" + std::to_string(swayGroup), "--clear-groups",
                  "/usr/bin/env", "DISPLAY=" + xwaylandDisplay_, "/usr/bin/xhost", "+si:localuser:root"});
    if (admitted.exitStatus != std::optional<int>(0))
        throw std::runtime_error("xhost did not admit root to Xwayland: " + admitted.errors);
}

void HeadlessSway::enter() const { enterWaylandSession(runtimeFolder_, waylandDisplay_); }

}  // namespace corvale::testing
