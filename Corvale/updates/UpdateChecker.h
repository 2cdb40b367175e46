#pragma once

#include "CorvaleCore/app/AppComponents.h"
#include "CorvaleCore/runtime/Date.h"
#include "CorvaleCore/runtime/MainQueue.h"
#include "CorvaleCore/runtime/Observable.h"
#include "CorvaleCore/runtime/Subscription.h"
#include "CorvaleCore/settings/SettingsStore.h"

#include <QByteArray>
#include <QPointer>
#include <QUrl>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QNetworkAccessManager;
class QNetworkReply;

namespace corvale {

/// While the user allows it, asks the update website once a day, and on waking from sleep once the
/// day has passed, which version is the latest, and tells whether it is newer than this one
/// (`isUpdateAvailable`, shown by the menu and the tray icon). Nothing is downloaded or installed.
///
/// The manifest is a JSON object whose "latestVersion" names the version. Requests follow no
/// redirect (the redirect itself ends the request), keep no cookies, cache or credentials, are given
/// up after 20 seconds, and read at most 64 KiB of answer. A failed request, an answer of another
/// status than 200, an oversized or malformed manifest leave the flag as it is and say nothing; the
/// next attempt comes with the timer or the next wake (at once when the clock was set back before
/// the last attempt). Turning the setting off or on forgets the last
/// attempt, drops an answer still on its way, and clears the flag at once.
///
/// Main thread only: the timer runs on the main queue, and the network answers arrive on the main
/// thread's event loop.
class UpdateChecker final : public UpdateChecking, public std::enable_shared_from_this<UpdateChecker> {
public:
    /// What the checker uses of the rest of the application.
    struct Environment {
        std::shared_ptr<SettingsStore> settings;
        std::shared_ptr<MainQueue> mainQueue;
        /// Calls its argument each time the machine wakes from sleep, until the subscription ends.
        std::function<Subscription(std::function<void()>)> observeWake;
        /// Where the manifest lies; empty in a build without an update website, which never checks.
        QUrl manifest;
        std::string currentVersion;
        std::function<Date()> now = Date::now;
    };

    [[nodiscard]] static std::shared_ptr<UpdateChecker> make(Environment environment);
    ~UpdateChecker() override;
    UpdateChecker(const UpdateChecker&) = delete;
    UpdateChecker& operator=(const UpdateChecker&) = delete;

    /// Begins following the setting and the machine's wakes; a second call does nothing.
    void start() override;

    /// Stops following them and switches the check off as the setting would: no timer, no request,
    /// the flag cleared. A later `start` follows the setting again.
    void stop() override;

    /// Whether a newer version is published; false until an answer says so.
    [[nodiscard]] const Observable<bool>& isUpdateAvailable() const override { return isUpdateAvailable_; }

    /// Whether this build has an update website at all.
    [[nodiscard]] bool checksForUpdates() const override { return !environment_.manifest.isEmpty(); }

private:
    explicit UpdateChecker(Environment environment);

    void configure(bool enabled);
    void checkIfDue();
    void schedule(Duration delay);
    void cancelRequest();
    void receive(QNetworkReply& reply, std::uint64_t generation);
    void finish(QNetworkReply& reply, std::uint64_t generation);

    Environment environment_;
    Observable<bool> isUpdateAvailable_{false};
    std::vector<Subscription> subscriptions_;
    bool enabled_ = false;
    std::optional<Date> lastAttempt_;
    /// Renewed on every reconfiguration; answers of older generations are dropped.
    std::uint64_t generation_ = 0;
    /// Renewed whenever the timer is re-armed or dropped; a timer of an older one does nothing.
    std::uint64_t timerGeneration_ = 0;
    /// Present while checking is enabled.
    std::unique_ptr<QNetworkAccessManager> session_;
    QPointer<QNetworkReply> request_;
    QByteArray body_;
    bool bodyTooLong_ = false;
};

}  // namespace corvale
