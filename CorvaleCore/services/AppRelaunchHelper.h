#pragma once

#include "CorvaleCore/platform/ChildProcess.h"
#include "CorvaleCore/runtime/Result.h"
#include "CorvaleCore/services/ServicesDefaults.h"

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace corvale {

/// Reopens the application after it has exited. `schedule` starts a /bin/sh script before the quit;
/// the script waits for this process to exit and then executes the installed program again, but
/// only when its permit file still exists and says "armed", which `arm` writes once the quit is
/// really approved. Without that (a cancelled or refused quit, a crash before approval) the script
/// exits without relaunching; it also gives up, with exit status 1, when this process has not exited
/// after 120 looks a quarter of a second apart (30 seconds).
///
/// The permit file lives in $XDG_RUNTIME_DIR, or in the temporary folder when that is not set; it
/// is created with mode 0600, never through a symbolic link and never over an existing file. The old
/// process, the program and the permit reach the script as its positional parameters ($1, $2, $3),
/// never as part of its text, so no path can change what the script does. The script runs in a
/// process group of its own with /dev/null as its standard streams, and survives this process.
///
/// Belongs to the main thread. Going away while armed leaves the script to do its work; otherwise
/// going away cancels it.
class AppRelaunchHelper {
public:
    /// Called with the outcome of `schedule`.
    using Completion = std::function<void(Result<void>)>;

    /// What the relauncher works with.
    struct Configuration {
        /// The program to start again: the absolute path of the installed executable.
        std::filesystem::path executable;
        /// The process whose exit the script waits for.
        pid_t oldProcess = 0;
        /// Where permit files are created.
        std::filesystem::path permitFolder;
    };

    /// The script's final command: it becomes the installed program, with no arguments.
    static constexpr std::string_view finalCommand = "exec \"$2\"";

    /// The relauncher of this process: its executable and identifier, read now, and the default
    /// permit folder.
    [[nodiscard]] static std::shared_ptr<AppRelaunchHelper> make();
    [[nodiscard]] static std::shared_ptr<AppRelaunchHelper> make(Configuration configuration);

    ~AppRelaunchHelper();
    AppRelaunchHelper(const AppRelaunchHelper&) = delete;
    AppRelaunchHelper& operator=(const AppRelaunchHelper&) = delete;

    /// The text of the relaunch script ending in `finalCommand`, looking `attempts` times whether the
    /// old process has exited. Its arguments: $0 "Corvale relaunch", $1 the old process identifier,
    /// $2 the program, $3 the permit file.
    [[nodiscard]] static std::string script(std::string_view finalCommand,
                                            int attempts = ServicesDefaults::relaunchAttempts);

    /// $XDG_RUNTIME_DIR when it is set to an absolute path, else the temporary folder.
    [[nodiscard]] static std::filesystem::path defaultPermitFolder();

    /// Starts the relaunch script with a new permit that says "waiting", after cancelling any earlier
    /// one, and calls `completion` before returning. It fails, leaving nothing behind, with
    /// "applicationBundleRequired" when the executable is not an executable regular file (then no
    /// process starts), and with the error of creating the permit or of starting the shell.
    void schedule(const Completion& completion);

    /// Allows the relaunch: rewrites the permit, atomically, to say "armed". Fails with
    /// "helperExpired" when no script runs any more or its permit is gone, and with the error of the
    /// write.
    [[nodiscard]] Result<void> arm();

    /// Kills the script if it runs and removes the permit, so that nothing relaunches.
    void cancel();

    /// The permit of the current relaunch, if any.
    [[nodiscard]] const std::optional<std::filesystem::path>& permit() const { return permit_; }

    [[nodiscard]] const Configuration& configuration() const { return configuration_; }

private:
    explicit AppRelaunchHelper(Configuration configuration) : configuration_(std::move(configuration)) {}

    const Configuration configuration_;
    std::optional<ChildProcess> process_;
    std::optional<std::filesystem::path> permit_;
    bool armed_ = false;
};

}  // namespace corvale
