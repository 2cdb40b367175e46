#pragma once

#include "CorvaleCore/platform/Workspace.h"
#include "CorvaleCore/runtime/ObserverList.h"

#include <memory>
#include <string>
#include <vector>

namespace corvale::testing {

/// A running application whose state the test sets.
class ScriptedApplication final : public RunningApplication {
public:
    ScriptedApplication(std::optional<std::string> bundleIdentifier, pid_t processIdentifier)
        : bundleIdentifier_(std::move(bundleIdentifier)), processIdentifier_(processIdentifier) {}

    [[nodiscard]] std::optional<std::string> bundleIdentifier() const override { return bundleIdentifier_; }
    [[nodiscard]] pid_t processIdentifier() const override { return processIdentifier_; }
    [[nodiscard]] bool isTerminated() const override { return terminated; }
    [[nodiscard]] bool isActive() const override { return active; }
    bool activate() override {
        ++activationRequests;
        return !terminated && !refusesActivation;
    }

    bool terminated = false;
    bool active = false;
    /// Makes `activate` answer false, as a window manager that refuses the request.
    bool refusesActivation = false;
    /// How often `activate` was called.
    int activationRequests = 0;

private:
    std::optional<std::string> bundleIdentifier_;
    pid_t processIdentifier_;
};

/// A workspace that the test drives: applications start, come to the front and quit when the test
/// says so, and the matching notifications are delivered at once, on the calling (main) thread.
class ScriptedWorkspace final : public Workspace {
public:
    /// Starts an application (not in front) and announces its launch.
    std::shared_ptr<ScriptedApplication> launch(std::optional<std::string> bundleIdentifier);

    /// Brings `application` to the front and announces it; with `notify` false, without a word, as
    /// when a notification is still on its way.
    void activate(const std::shared_ptr<ScriptedApplication>& application, bool notify = true);

    /// Ends `application` and announces it.
    void terminate(const std::shared_ptr<ScriptedApplication>& application);

    [[nodiscard]] std::shared_ptr<RunningApplication> frontmostApplication() override;
    [[nodiscard]] std::vector<std::shared_ptr<RunningApplication>> runningApplications() override;
    [[nodiscard]] std::vector<std::shared_ptr<RunningApplication>> runningApplications(
        std::string_view bundleIdentifier) override;
    [[nodiscard]] Subscription observeActivation(ApplicationObserver observer) override;
    [[nodiscard]] Subscription observeLaunch(ApplicationObserver observer) override;
    [[nodiscard]] Subscription observeTermination(ApplicationObserver observer) override;
    [[nodiscard]] Subscription observeWake(std::function<void()> observer) override;

    /// Whether anyone observes any of the notifications.
    [[nodiscard]] bool hasObservers() const;

private:
    std::vector<std::shared_ptr<ScriptedApplication>> applications_;
    std::shared_ptr<ScriptedApplication> frontmost_;
    ObserverList<std::shared_ptr<RunningApplication>> activation_;
    ObserverList<std::shared_ptr<RunningApplication>> launch_;
    ObserverList<std::shared_ptr<RunningApplication>> termination_;
    ObserverList<> wake_;
    pid_t nextProcessIdentifier_ = 1000;
};

}  // namespace corvale::testing
