/*
 * Relaunches the application through a shell script that outlives it, with a small permit file as
 * the only channel between the two. Scheduling writes a "waiting" permit and starts the script,
 * arming replaces the permit's content, and the script reads it once the old process has gone. The
 * members for process, permit and armed state change together, and cancelling returns all three to
 * their initial state. Scheduling must come before arming.
 */
#include "CorvaleCore/services/AppRelaunchHelper.h"

#include "CorvaleCore/platform/ProcessTable.h"
#include "CorvaleCore/runtime/AtomicFile.h"
#include "CorvaleCore/runtime/DescriptorIO.h"
#include "CorvaleCore/runtime/FileDescriptor.h"
#include "CorvaleCore/runtime/Localization.h"
#include "CorvaleCore/runtime/Uuid.h"
#include "CorvaleCore/services/ServicesError.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <system_error>

namespace corvale {

namespace {

constexpr LocalizedText applicationBundleRequiredText{
    "AppRelaunchHelperIntl", "applicationBundleRequired",
    "Corvale can restart itself only when it runs from its installed program.",
    "AppRelaunchHelper: applicationBundleRequired."};
constexpr LocalizedText helperExpiredText{"AppRelaunchHelperIntl", "helperExpired",
                                          "The helper that restarts Corvale is no longer running.",
                                          "AppRelaunchHelper: helperExpired."};
const LocalizedTextTable table{&applicationBundleRequiredText, &helperExpiredText};

constexpr std::string_view scriptName = "Corvale relaunch";
constexpr std::string_view waitingPermit = "waiting\n";
constexpr std::string_view armedPermit = "armed\n";
constexpr mode_t permitMode = 0600;

Error restartError(const LocalizedText& text) { return corvaleError(ErrorDomain::restart, localized(text)); }

/// Creates `path` with "waiting" in it: a new file only, never through a link.
Result<void> createPermit(const std::filesystem::path& path) {
    FileDescriptor descriptor(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, permitMode));
    if (!descriptor) return fail(posixError(errno, "create " + path.string()));
    auto written = writeAll(descriptor.get(), byteViewOf(waitingPermit), "write " + path.string());
    // The umask can take bits away from the mode given to open, so the mode is set again exactly.
    if (written && ::fchmod(descriptor.get(), permitMode) != 0)
        written = fail(posixError(errno, "chmod " + path.string()));
    // The caller records the path only after success, so cancelling could not remove a permit left
    // by a failure here.
    if (!written) ::unlink(path.c_str());
    return written;
}

}  // namespace

std::shared_ptr<AppRelaunchHelper> AppRelaunchHelper::make() {
    return make({.executable = currentExecutable(), .oldProcess = ::getpid(), .permitFolder = defaultPermitFolder()});
}

std::shared_ptr<AppRelaunchHelper> AppRelaunchHelper::make(Configuration configuration) {
    // The constructor is private, so std::make_shared could not call it.
    return std::shared_ptr<AppRelaunchHelper>(new AppRelaunchHelper(std::move(configuration)));
}

AppRelaunchHelper::~AppRelaunchHelper() {
    if (armed_ && process_) {
        process_->detach();  // the script relaunches once this process has exited
        return;
    }
    cancel();
}

// Each round counts one look and tests the permit, so removing the file ends the wait at the next
// look. With 4 attempts the script sleeps three times and exits with 1 on the fourth look. The
// trap removes the permit on the early exits; before the final command the script removes it
// itself and clears the trap, because exec replaces the shell.
std::string AppRelaunchHelper::script(std::string_view finalCommand, int attempts) {
    std::string text =
        "trap 'rm -f \"$3\"' EXIT\n"
        "attempts=0\n"
        "while kill -0 \"$1\" 2>/dev/null; do\n"
        "    [ -f \"$3\" ] || exit 0\n"
        "    attempts=$((attempts + 1))\n"
        "    [ \"$attempts\" -lt ";
    text += std::to_string(attempts);
    text +=
        " ] || exit 1\n"
        "    sleep ";
    text += ServicesDefaults::relaunchPollSeconds;
    text +=
        "\ndone\n"
        "[ -f \"$3\" ] || exit 0\n"
        "/usr/bin/grep -qx armed \"$3\" || exit 0\n"
        "rm -f \"$3\"\n"
        "trap - EXIT\n";
    text += finalCommand;
    return text;
}

std::filesystem::path AppRelaunchHelper::defaultPermitFolder() {
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime != nullptr && runtime[0] == '/') return runtime;
    // This overload reports a missing temporary folder through the error code instead of throwing,
    // and /tmp is used then.
    std::error_code error;
    std::filesystem::path temporary = std::filesystem::temp_directory_path(error);
    return error ? std::filesystem::path("/tmp") : temporary;
}

void AppRelaunchHelper::schedule(const Completion& completion) {
    cancel();
    if (!configuration_.executable.is_absolute() || !isExecutableFile(configuration_.executable)) {
        completion(fail(restartError(applicationBundleRequiredText)));
        return;
    }
    // The permit has to exist before the shell starts, because the script takes a missing one as a
    // cancellation and exits.
    const std::filesystem::path permit =
        configuration_.permitFolder / (std::string(ServicesDefaults::relaunchPermitPrefix) + Uuid::random().string());
    if (auto created = createPermit(permit); !created) {
        completion(fail(created.error()));
        return;
    }
    // Recorded before the spawn, so that cancelling after a failed start removes the file.
    permit_ = permit;
    auto process = ChildProcess::spawn(
        "/bin/sh",
        {"-c", script(finalCommand), std::string(scriptName), std::to_string(configuration_.oldProcess),
         configuration_.executable.string(), permit.string()},
        ChildProcess::Output::discarded);
    if (!process) {
        cancel();
        completion(fail(process.error()));
        return;
    }
    // Stored before the completion runs, so the completion may already arm the relaunch.
    process_ = std::move(*process);
    completion({});
}

Result<void> AppRelaunchHelper::arm() {
    struct stat status {};
    // lstat looks at the permit itself, so a symbolic link in its place counts as gone.
    if (!process_ || !process_->isRunning() || !permit_ || ::lstat(permit_->c_str(), &status) != 0 ||
        !S_ISREG(status.st_mode)) {
        return fail(restartError(helperExpiredText));
    }
    // Replaced whole, so that the script never reads half of it.
    const auto replacement = writeFileAtomically(*permit_, byteViewOf(armedPermit), permitMode);
    if (!replacement) return fail(replacement.error());
    // Set only after the write succeeded; after a failed one the destructor still cancels.
    armed_ = true;
    return {};
}

// Each member is tested and then reset, so repeated calls do no harm and scheduling can begin with
// one. Once the script has executed the program, the process killed here is the relaunched program
// itself.
void AppRelaunchHelper::cancel() {
    if (process_) process_->killAndReap();
    process_.reset();
    if (permit_) ::unlink(permit_->c_str());
    permit_.reset();
    armed_ = false;
}

}  // namespace corvale
