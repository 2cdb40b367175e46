/*
 * Puts the running instance on the session bus and lets a second start reach it there. The
 * publishing side builds one exported object, gives it two adaptors as children, registers it and
 * claims the bus name last; the resulting service keeps the connection and the object until its
 * destructor withdraws both. The asking side sends `Activate` and, if the name has no owner yet,
 * sends it once more should the name appear within the grace period. Replies, timers and name
 * changes arrive through the event loop, so it must be running on both sides.
 */
#include "Corvale/bus/ApplicationBus.h"

#include "Corvale/bus/HistoryBusAdaptor.h"
#include "CorvaleCore/runtime/AppLogger.h"

#include <QDBusAbstractAdaptor>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusServiceWatcher>
#include <QTimer>
#include <QVariantMap>

namespace corvale {

namespace {

/// The object exported at the application's path; its adaptor forwards the interface's calls here.
class ExportedApplication : public QObject, protected QDBusContext {
    Q_OBJECT
public:
    explicit ExportedApplication(std::function<void()> onActivate) : onActivate_(std::move(onActivate)) {}

    void activate() { onActivate_(); }

    // Qt sets the call context on the adapted object, not on its adaptor, which is why the refusal
    // is sent from here. `sendErrorReply` also takes the place of the empty reply that Qt would
    // send when the slot returns.
    void refuseAction(const QString& name) {
        if (calledFromDBus()) {
            sendErrorReply(QDBusError::NotSupported, QStringLiteral("No action named \"%1\"").arg(name));
        }
    }

private:
    std::function<void()> onActivate_;
};

// A child of the application it forwards to, so `application_` stays valid for as long as the
// adaptor exists.
class FreedesktopApplicationAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Application")
public:
    explicit FreedesktopApplicationAdaptor(ExportedApplication* application)
        : QDBusAbstractAdaptor(application), application_(application) {}

public slots:
    // Qt sends the empty reply when the slot returns, so a caller gets its answer after
    // `onActivate` has run.
    void Activate(const QVariantMap& /*platformData*/) { application_->activate(); }
    void Open(const QStringList& /*uris*/, const QVariantMap& /*platformData*/) { application_->activate(); }
    void ActivateAction(const QString& name, const QVariantList& /*parameter*/, const QVariantMap& /*platformData*/) {
        application_->refuseAction(name);
    }

private:
    ExportedApplication* application_;
};

std::string text(const QString& value) { return value.toStdString(); }

/// One request to the running instance, alive until its completion has run.
class ActivationRequest : public QObject {
public:
    ActivationRequest(QDBusConnection connection, std::function<void(bool)> completion)
        : connection_(std::move(connection)), completion_(std::move(completion)) {
        // Watch before asking, so that a name claimed between the question and the answer is seen.
        watcher_ = new QDBusServiceWatcher(ApplicationBusDefaults::serviceName, connection_,
                                           QDBusServiceWatcher::WatchForRegistration, this);
        // The name can appear while a call is still under way or during the grace period. In the
        // first case it is just remembered for `answered`; in the second the call is repeated at
        // once.
        connect(watcher_, &QDBusServiceWatcher::serviceRegistered, this, [this] {
            nameAppeared_ = true;
            if (waitingForName_) ask();
        });
    }

    // Runs at most twice for a request: once at the start and once more after `ServiceUnknown`, as
    // `graceUsed_` allows a single retry.
    void ask() {
        waitingForName_ = false;
        auto message =
            QDBusMessage::createMethodCall(ApplicationBusDefaults::serviceName, ApplicationBusDefaults::objectPath,
                                           ApplicationBusDefaults::interfaceName, QStringLiteral("Activate"));
        message << QVariantMap();
        // Owned by the request, so a call still pending when the request is destroyed cannot
        // report back to it.
        auto* call = new QDBusPendingCallWatcher(
            connection_.asyncCall(message, ApplicationBusDefaults::activationTimeoutMilliseconds), this);
        connect(call, &QDBusPendingCallWatcher::finished, this, [this, call] {
            // Deleted later because this runs inside the watcher's own signal; `error()` is still
            // read from it on the next line.
            call->deleteLater();
            answered(call->error());
        });
    }

private:
    // Any reply without an error counts as an answer. Only a first `ServiceUnknown` leads to a
    // second try; a timeout, another error or a second `ServiceUnknown` ends the request with
    // false.
    void answered(const QDBusError& error) {
        if (!error.isValid()) return finish(true);
        const bool noOwnerYet = error.type() == QDBusError::ServiceUnknown;
        if (noOwnerYet && !graceUsed_) {
            graceUsed_ = true;
            // The name may have been claimed while the failed call was on its way. Its signal has
            // then already passed, and waiting for another would use up the grace period for
            // nothing.
            if (std::exchange(nameAppeared_, false)) return ask();
            waitingForName_ = true;
            // The timer is not stopped when the name appears, so it has to check the flag. With a
            // name that appears after 500 ms, `ask` clears the flag and repeats the call; the
            // timer then fires at 2000 ms, finds the flag false and leaves the repeated call its
            // own 5000 ms.
            QTimer::singleShot(ApplicationBusDefaults::nameAppearanceGraceMilliseconds, this, [this] {
                if (waitingForName_) finish(false);
            });
            return;
        }
        AppLogger::core().info("The running instance did not answer on the session bus: " + text(error.message()));
        finish(false);
    }

    // Clearing the flag keeps a late name signal from asking again before the deletion takes
    // place. The completion is moved into a local first, so it can run only once and does not
    // depend on the request while it runs.
    void finish(bool answered) {
        waitingForName_ = false;
        deleteLater();
        if (auto completion = std::exchange(completion_, nullptr)) completion(answered);
    }

    QDBusConnection connection_;
    std::function<void(bool)> completion_;
    QDBusServiceWatcher* watcher_ = nullptr;
    // Set at the first `ServiceUnknown` and not cleared again, which bounds the number of tries.
    bool graceUsed_ = false;
    bool nameAppeared_ = false;
    bool waitingForName_ = false;
};

}  // namespace

std::unique_ptr<ApplicationBusService> ApplicationBusService::publish(QDBusConnection connection,
                                                                      std::function<void()> onActivate) {
    if (!connection.isConnected()) {
        AppLogger::core().info("No session bus; a second start cannot bring this instance to the front: " +
                               text(connection.lastError().message()));
        return nullptr;
    }
    auto exported = std::make_unique<ExportedApplication>(std::move(onActivate));
    // Owned by `exported` as its child, so the pointer is not kept. Adaptors have to be attached
    // before `registerObject`, which exports those it finds on the object.
    new FreedesktopApplicationAdaptor(exported.get());
    // Exported before the name is claimed: a call that started the application finds it there.
    auto* history = new HistoryBusAdaptor(exported.get(), connection);
    if (!connection.registerObject(ApplicationBusDefaults::objectPath, exported.get())) {
        AppLogger::core().error("Could not export the application on the session bus: " +
                                text(connection.lastError().message()));
        return nullptr;
    }
    // Without queueing, a taken name is reported at once instead of being handed to this process
    // when the other owner leaves.
    const auto reply = connection.interface()->registerService(ApplicationBusDefaults::serviceName,
                                                               QDBusConnectionInterface::DontQueueService,
                                                               QDBusConnectionInterface::DontAllowReplacement);
    // A taken name comes back as a valid reply with another value, so both the reply and its value
    // are checked.
    if (!reply.isValid() || reply.value() != QDBusConnectionInterface::ServiceRegistered) {
        // The connection outlives this function while `exported` is destroyed on return, so the
        // path is withdrawn first.
        connection.unregisterObject(ApplicationBusDefaults::objectPath);
        AppLogger::core().error("Could not claim the application's name on the session bus: " +
                                text(reply.error().message()));
        return nullptr;
    }
    // The constructor is private, which `std::make_unique` could not call.
    return std::unique_ptr<ApplicationBusService>(
        new ApplicationBusService(std::move(connection), std::move(exported), history));
}

ApplicationBusService::ApplicationBusService(QDBusConnection connection, std::unique_ptr<QObject> exported,
                                             HistoryBusAdaptor* history)
    : connection_(std::move(connection)), exported_(std::move(exported)), history_(history) {}

void ApplicationBusService::attachHistory(std::shared_ptr<HistoryAccess> access) {
    history_->attach(std::move(access));
}

// The body runs before the members are destroyed, so the object is still alive while its path is
// withdrawn.
ApplicationBusService::~ApplicationBusService() {
    connection_.unregisterObject(ApplicationBusDefaults::objectPath);
    connection_.unregisterService(ApplicationBusDefaults::serviceName);
}

void activateRunningInstance(QDBusConnection connection, std::function<void(bool answered)> completion) {
    if (!connection.isConnected()) {
        AppLogger::core().info("No session bus to find the running instance on: " +
                               text(connection.lastError().message()));
        // Deferred to the event loop so that the completion runs after this function has returned,
        // as it does when a bus is there.
        QTimer::singleShot(0, [completion = std::move(completion)] { completion(false); });
        return;
    }
    (new ActivationRequest(std::move(connection), std::move(completion)))->ask();
}

}  // namespace corvale

#include "ApplicationBus.moc"
