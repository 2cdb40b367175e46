/*
 * Puts an `fsync` in front of the C library's that asks `admit` about each descriptor, then either
 * fails with EIO or forwards the call. The probe object holds no data of its own: its methods and
 * `admit` share one process-wide state under one mutex, so syncs from several threads and the
 * test's markers end up in a single ordered log. Only while a probe exists are syncs logged or
 * refused.
 */
#include "tests/support/FolderSyncProbe.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <optional>

namespace corvale::testing {

namespace {

struct ProbeState {
    std::mutex mutex;
    bool active = false;
    std::vector<std::string> log;
    std::optional<std::string> failing;
    int passing = 0;
};

ProbeState& probeState() {
    // Built on first use, so an `fsync` made during static initialization already finds it.
    static ProbeState state;
    return state;
}

std::optional<std::string> folderPath(int descriptor) {
    struct stat status {};
    if (::fstat(descriptor, &status) != 0 || !S_ISDIR(status.st_mode)) return std::nullopt;
    std::array<char, 4096> buffer{};
    const std::string link = "/proc/self/fd/" + std::to_string(descriptor);
    // The link target is not null-terminated, hence the explicit length below.
    const ssize_t length = ::readlink(link.c_str(), buffer.data(), buffer.size());
    if (length <= 0) return std::nullopt;
    return std::string(buffer.data(), static_cast<std::size_t>(length));
}

/// Whether the probe lets this sync through; logs it when it is a folder's.
bool admit(int descriptor) {
    ProbeState& state = probeState();
    std::lock_guard lock(state.mutex);
    if (!state.active) return true;
    const auto path = folderPath(descriptor);
    if (!path) return true;
    state.log.push_back(*path);
    // With no failing folder set, the empty optional differs from every path and the sync passes.
    if (path != state.failing) return true;
    // With `passing` 2, the calls see 2, 1 and 0: two succeed and the third fails.
    return state.passing-- > 0;
}

}  // namespace

FolderSyncProbe::FolderSyncProbe() {
    std::lock_guard lock(probeState().mutex);
    if (probeState().active) std::abort();  // one probe at a time
    probeState().active = true;
}

FolderSyncProbe::~FolderSyncProbe() {
    std::lock_guard lock(probeState().mutex);
    probeState().active = false;
    probeState().log.clear();
    probeState().failing.reset();
}

std::vector<std::string> FolderSyncProbe::log() const {
    std::lock_guard lock(probeState().mutex);
    return probeState().log;
}

void FolderSyncProbe::mark(const std::string& label) {
    std::lock_guard lock(probeState().mutex);
    probeState().log.push_back(label);
}

void FolderSyncProbe::failSyncsOf(const std::filesystem::path& folder, int passing) {
    // Resolved to the form the descriptor links have, since `admit` compares plain strings; throws
    // when the folder does not exist.
    const std::string canonical = std::filesystem::canonical(folder).string();
    std::lock_guard lock(probeState().mutex);
    probeState().failing = canonical;
    probeState().passing = passing;
}

}  // namespace corvale::testing

// Takes the place of the C library's `fsync` in the test program (and so in the libraries it loads).
extern "C" int fsync(int descriptor) {
    if (!corvale::testing::admit(descriptor)) {
        errno = EIO;
        return -1;
    }
    using Fsync = int (*)(int);
    // RTLD_NEXT finds the definition after this one; calling `fsync` by name here would recurse.
    static const auto next = reinterpret_cast<Fsync>(::dlsym(RTLD_NEXT, "fsync"));
    return next(descriptor);
}
