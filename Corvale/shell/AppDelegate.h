#pragma once

#include "CorvaleCore/runtime/Error.h"
#include "CorvaleCore/storage/ExclusiveFileLock.h"

#include <QDBusConnection>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

namespace corvale {

class ApplicationBusService;
class TerminationSignals;

/// Receives the application's launch and termination events. At launch it takes the single-instance
/// lock; the instance that holds it lives on and answers on the session bus, a later start asks that
/// instance to come to the front and ends silently with status 0, and a start that finds the lock
/// held but no instance to ask shows the start-failure alert and ends with status 1. No window is
/// shown at start.
///
/// Every way of ending the application (the menu's Quit, a session logout, SIGTERM, SIGINT, SIGHUP)
/// goes through `requestTermination`, the one place where the termination flow runs.
///
/// Main thread only. Callbacks it hands out hold it weakly.
class AppDelegate : public std::enable_shared_from_this<AppDelegate> {
public:
    /// How the process ends: `QCoreApplication::exit` in the program, a recorder in tests.
    using Exit = std::function<void(int status)>;

    /// `instanceLock` is the lock file (".instance-owner.lock" in the application-support folder);
    /// `bus` the session bus on which the running instance is found.
    [[nodiscard]] static std::shared_ptr<AppDelegate> make(std::filesystem::path instanceLock, QDBusConnection bus,
                                                           Exit exit);
    ~AppDelegate();

    AppDelegate(const AppDelegate&) = delete;
    AppDelegate& operator=(const AppDelegate&) = delete;

    /// Start-up, once the event loop runs.
    void applicationDidFinishLaunching();

    /// Ends the application through the termination flow. A request while one is under way does
    /// nothing more.
    void requestTermination();

    /// The last step before the process ends (the application's `aboutToQuit`).
    void applicationWillTerminate();

    /// Brings the application to the front: its open windows are raised, restored when minimised.
    void bringToFront();

    /// True once this process holds the single-instance lock.
    [[nodiscard]] bool ownsInstance() const { return instanceOwnership_ != nullptr; }

    /// Installs the handlers of SIGTERM, SIGINT and SIGHUP and follows the session's end, so that
    /// both run `requestTermination`. Done by the program, not by tests that share one process.
    void observeTerminationRequests();

private:
    AppDelegate(std::filesystem::path instanceLock, QDBusConnection bus, Exit exit);

    void becomeRunningInstance(std::unique_ptr<ExclusiveFileLock> lock);
    void handOverToRunningInstance(Error lockFailure);
    void showStartFailure(const Error& lockFailure);
    void prepareTermination(std::function<void(bool approved)> completion);

    std::filesystem::path instanceLockPath_;
    QDBusConnection bus_;
    Exit exit_;
    std::unique_ptr<ExclusiveFileLock> instanceOwnership_;
    std::unique_ptr<ApplicationBusService> busService_;
    std::unique_ptr<TerminationSignals> terminationSignals_;
    bool terminating_ = false;
};

}  // namespace corvale
