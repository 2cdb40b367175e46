#pragma once

#include "CorvaleCore/runtime/Error.h"
#include "CorvaleCore/runtime/MainQueue.h"
#include "CorvaleCore/runtime/Result.h"
#include "CorvaleCore/services/AppTerminationService.h"
#include "CorvaleCore/storage/ExclusiveFileLock.h"

#include <QDBusConnection>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

namespace corvale {

class AppCoordinator;
class ApplicationBusService;
class TerminationSignals;

/// Receives the application's launch and termination events. At launch it takes the single-instance
/// lock; the instance that holds it lives on and answers on the session bus, a later start asks that
/// instance to come to the front and ends silently with status 0, and a start that finds the lock
/// held but no instance to ask shows the start-failure alert and ends with status 1. No window is
/// shown at start.
///
/// Every way of ending the application (the menu's Quit, a session logout, SIGTERM, SIGINT, SIGHUP,
/// a restart) goes through `requestTermination`, the one place where the termination flow runs: the
/// first request has the coordinator suspend capture and shortcuts and flush the history, and the
/// process ends only once that succeeded or the user chose to quit anyway (the unsaved-history
/// alert); the coordinator is stopped last.
///
/// Main thread only. Callbacks it hands out hold it weakly.
class AppDelegate : public std::enable_shared_from_this<AppDelegate> {
public:
    /// How the process ends: `QCoreApplication::exit` in the program, a recorder in tests.
    using Exit = std::function<void(int status)>;
    /// Makes the coordinator of the running instance, given how it asks the application to quit.
    using CoordinatorFactory = std::function<Result<std::shared_ptr<AppCoordinator>>(Task requestTermination)>;

    /// `instanceLock` is the lock file (".instance-owner.lock" in the application-support folder);
    /// `bus` the session bus on which the running instance is found. Without `makeCoordinator` the
    /// running instance has nothing to start, suspend or flush.
    [[nodiscard]] static std::shared_ptr<AppDelegate> make(std::filesystem::path instanceLock, QDBusConnection bus,
                                                           std::shared_ptr<MainQueue> mainQueue, Exit exit,
                                                           CoordinatorFactory makeCoordinator = nullptr);
    ~AppDelegate();

    AppDelegate(const AppDelegate&) = delete;
    AppDelegate& operator=(const AppDelegate&) = delete;

    /// Start-up, once the event loop runs.
    void applicationDidFinishLaunching();

    /// Ends the application through the termination flow. A request while one is under way does
    /// nothing more.
    void requestTermination();

    /// The coordinator of the running instance; null before start-up and in a second instance.
    [[nodiscard]] const std::shared_ptr<AppCoordinator>& coordinator() const { return coordinator_; }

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
    AppDelegate(std::filesystem::path instanceLock, QDBusConnection bus, std::shared_ptr<MainQueue> mainQueue,
                Exit exit, CoordinatorFactory makeCoordinator);

    void becomeRunningInstance(std::unique_ptr<ExclusiveFileLock> lock);
    void handOverToRunningInstance(Error lockFailure);
    void showStartFailure(const std::string& reason);
    void prepareTermination(AppTerminationService::PreparationCompletion completion);
    [[nodiscard]] AppTerminationService& termination();

    std::filesystem::path instanceLockPath_;
    QDBusConnection bus_;
    const std::shared_ptr<MainQueue> mainQueue_;
    Exit exit_;
    CoordinatorFactory makeCoordinator_;
    std::unique_ptr<ExclusiveFileLock> instanceOwnership_;
    std::shared_ptr<AppCoordinator> coordinator_;
    std::shared_ptr<AppTerminationService> termination_;
    std::unique_ptr<ApplicationBusService> busService_;
    std::unique_ptr<TerminationSignals> terminationSignals_;
    bool exiting_ = false;
};

}  // namespace corvale
