/*
 * Binds global shortcuts through the desktop portal over D-Bus, or hands them to a fallback when
 * the portal has none. Changes are queued in `operations_`, and each holds the queue until it
 * calls `done`. A registration first discovers the portal, then binds the whole set in two
 * requests, CreateSession and BindShortcuts, whose results arrive later as Response signals at the
 * receiver. `registrations_` and `sessionHandle_` hold what is in force; activation signals are
 * matched against both. Callbacks hold the object weakly, so that a late reply cannot touch it
 * after its destruction.
 */
#include "Corvale/portal/PortalGlobalShortcuts.h"

#include "CorvaleCore/runtime/AppLogger.h"
#include "CorvaleCore/runtime/WeakCallback.h"
#include "CorvaleCore/shortcuts/DesktopShortcutTriggers.h"
#include "CorvaleCore/shortcuts/ShortcutAction.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QObject>

#include <functional>
#include <map>
#include <utility>

namespace corvale {

namespace {

/// One shortcut as the portal's methods and signals carry it: `(sa{sv})`.
struct PortalShortcut {
    // The action's `identifier`, by which activations and bound triggers are mapped back to an
    // action.
    QString id;
    // Sent with `description` and perhaps `preferred_trigger`; read back for
    // `trigger_description`.
    QVariantMap properties;
};

// The order of the fields is the wire format: the id first, then the properties, inside one
// structure. The reading operator below must mirror it.
QDBusArgument& operator<<(QDBusArgument& argument, const PortalShortcut& shortcut) {
    argument.beginStructure();
    argument << shortcut.id << shortcut.properties;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, PortalShortcut& shortcut) {
    argument.beginStructure();
    argument >> shortcut.id >> shortcut.properties;
    argument.endStructure();
    return argument;
}

/// The portal's response codes.
constexpr uint responseSuccess = 0;
/// ConfigureShortcuts came with version 2.
constexpr std::uint32_t configurableVersion = 2;

// Gives the same text for a handle whether it comes as an object path or as a plain string, so
// that it can be compared with `sessionHandle_`. A missing value gives an empty string, which
// `bind` takes as failure.
QString textOf(const QVariant& handle) {
    if (handle.canConvert<QDBusObjectPath>() && handle.userType() == qMetaTypeId<QDBusObjectPath>())
        return handle.value<QDBusObjectPath>().path();
    return handle.toString();
}

}  // namespace

}  // namespace corvale

// The macro has to stand outside any namespace and before the first use of these types in a
// QVariant, which is why the namespace is closed here and opened again.
Q_DECLARE_METATYPE(corvale::PortalShortcut)
Q_DECLARE_METATYPE(QList<corvale::PortalShortcut>)

namespace corvale {

/// Receives the portal's signals for its owner; Qt DBus delivers signals only to slots.
class PortalSignalReceiver final : public QObject {
    Q_OBJECT

public:
    using ResponseHandler = std::function<void(uint response, QVariantMap results)>;

    explicit PortalSignalReceiver(PortalGlobalShortcuts& owner) : owner_(owner) {}

    /// Hands the response of the request at `path` to `handler`, once.
    void expectResponse(QDBusConnection& bus, const QString& path, ResponseHandler handler) {
        // The handler is stored before the signal is connected, so a response that gets through
        // finds it. `request` makes a new path for each call, so entries do not replace one
        // another.
        responses_[path] = std::move(handler);
        bus.connect(PortalDefaults::serviceName, path, PortalDefaults::requestInterface, QStringLiteral("Response"),
                    this, SLOT(response(QDBusMessage)));
    }

    // Removes both the handler and the signal match. It serves a response that has arrived as well
    // as a call that failed and will get none.
    void forgetResponse(QDBusConnection& bus, const QString& path) {
        responses_.erase(path);
        bus.disconnect(PortalDefaults::serviceName, path, PortalDefaults::requestInterface, QStringLiteral("Response"),
                       this, SLOT(response(QDBusMessage)));
    }

    // Called once the portal is known to offer shortcuts. Both signals come from the portal's one
    // object for whatever session, so the slots and `activated` compare the session handle.
    void listen(QDBusConnection& bus) {
        bus.connect(PortalDefaults::serviceName, PortalDefaults::objectPath, PortalDefaults::globalShortcutsInterface,
                    QStringLiteral("Activated"), this, SLOT(activated(QDBusMessage)));
        bus.connect(PortalDefaults::serviceName, PortalDefaults::objectPath, PortalDefaults::globalShortcutsInterface,
                    QStringLiteral("ShortcutsChanged"), this, SLOT(shortcutsChanged(QDBusMessage)));
    }

private slots:
    void response(const QDBusMessage& message) {
        const auto found = responses_.find(message.path());
        if (found == responses_.end()) return;
        // The handler is moved out before its entry is erased, and runs last: the one for
        // CreateSession starts another request, which adds to `responses_` again.
        ResponseHandler handler = std::move(found->second);
        forgetResponse(owner_.bus_, message.path());
        const QList<QVariant> arguments = message.arguments();
        // A response without its two arguments is reported as code 2. `request` treats every code
        // but 0 as a refusal, so the caller gets no results.
        if (arguments.size() < 2) return handler(responseSuccess + 2, {});
        handler(arguments[0].toUInt(), qdbus_cast<QVariantMap>(arguments[1]));
    }

    void activated(const QDBusMessage& message) {
        const QList<QVariant> arguments = message.arguments();
        // The session handle and the shortcut's id are needed; further arguments are ignored.
        if (arguments.size() < 2) return;
        owner_.activated(textOf(arguments[0]), arguments[1].toString());
    }

    void shortcutsChanged(const QDBusMessage& message) {
        const QList<QVariant> arguments = message.arguments();
        // Changes to a session that is not the one in use must not overwrite the triggers shown.
        if (arguments.size() < 2 || textOf(arguments[0]) != owner_.sessionHandle_) return;
        owner_.showBoundTriggers(arguments[1]);
    }

private:
    // Stays valid because the owner holds this receiver through a `unique_ptr`.
    PortalGlobalShortcuts& owner_;
    // Handlers still waiting, keyed by the object path of their request.
    std::map<QString, ResponseHandler> responses_;
};

// The object must be owned by a `shared_ptr` from the start, since its callbacks rely on
// `weak_from_this`; hence the private constructor.
std::shared_ptr<PortalGlobalShortcuts> PortalGlobalShortcuts::make(QDBusConnection bus,
                                                                   std::shared_ptr<HotKeyRegistering> fallback,
                                                                   bool desktopIsSway) {
    return std::shared_ptr<PortalGlobalShortcuts>(
        new PortalGlobalShortcuts(std::move(bus), std::move(fallback), desktopIsSway));
}

PortalGlobalShortcuts::PortalGlobalShortcuts(QDBusConnection bus, std::shared_ptr<HotKeyRegistering> fallback,
                                             bool desktopIsSway)
    : bus_(std::move(bus)),
      fallback_(std::move(fallback)),
      receiver_(std::make_unique<PortalSignalReceiver>(*this)),
      binding_(DesktopShortcutBinding{.method = DesktopShortcutBinding::Method::desktopSettings,
                                      .boundTriggers = {},
                                      .portalCanConfigure = false,
                                      .desktopIsSway = desktopIsSway}) {
    // Qt DBus can only marshal the list for BindShortcuts once both the element and the list type
    // are registered.
    qDBusRegisterMetaType<PortalShortcut>();
    qDBusRegisterMetaType<QList<PortalShortcut>>();
}

// The session belongs to the bus connection, which can outlive this object, so it is closed
// explicitly.
PortalGlobalShortcuts::~PortalGlobalShortcuts() { closeSession(); }

void PortalGlobalShortcuts::setCaptureHandler(CaptureHandler handler) {
    captureHandler_ = handler;
    // Both sides get the handler, as it may not be known yet which of them will deliver the key
    // presses.
    if (fallback_) fallback_->setCaptureHandler(std::move(handler));
}

// Runs as one queued operation: discovery, then either the fallback or a new binding of the whole
// set. Each branch has to end in `done`, or the operations behind it would keep waiting. If the
// object is destroyed meanwhile, the steps stop without calling `completion`.
void PortalGlobalShortcuts::registerHotKey(std::uint32_t id, const HotKey& hotKey, Trigger trigger,
                                           Completion completion) {
    operations_.add(weakCallback(weak_from_this(), [id, hotKey, trigger = std::move(trigger),
                                                    completion = std::move(completion)](PortalGlobalShortcuts& self,
                                                                                        Task done) mutable {
        self.discover([weak = self.weak_from_this(), id, hotKey, trigger = std::move(trigger),
                       completion = std::move(completion), done]() mutable {
            auto self = weak.lock();
            if (!self) return;
            // The optional has a value here, because `discover` sets it before it calls back.
            if (!*self->portalOffered_) {
                self->fallback_->registerHotKey(
                    id, hotKey, std::move(trigger),
                    [completion = std::move(completion), done](const HotKeyResult<void>& result) {
                        if (completion) completion(result);
                        done();
                    });
                return;
            }
            // Checked before anything is sent, so an invalid key leaves the session and the
            // registrations untouched.
            if (auto invalid = hotKey.validationMessage()) {
                self->answer(completion, tl::unexpected(HotKeyError::invalid(*invalid)));
                return done();
            }
            // Works on a copy and stores it only after the portal has agreed. With ids 1 and 2
            // registered, adding 3 binds all three; if that is refused, 1 and 2 remain in their
            // old session. An id already present gets the new key and trigger.
            Registrations wanted = self->registrations_;
            wanted[id] = Registration{hotKey, std::move(trigger)};
            self->bind(wanted, [weak, wanted, completion = std::move(completion), done](bool bound) {
                auto self = weak.lock();
                if (!self) return;
                if (bound) self->registrations_ = wanted;
                self->answer(completion, bound ? HotKeyResult<void>{} : tl::unexpected(HotKeyError::desktopRefused()));
                done();
            });
        });
    }));
}

void PortalGlobalShortcuts::unregister(std::uint32_t id) {
    operations_.add(weakCallback(weak_from_this(), [id](PortalGlobalShortcuts& self, Task done) {
        // Before discovery this counts as not offered. That is right, since a portal registration
        // can only exist after discovery.
        if (!self.portalOffered_.value_or(false)) {
            if (self.fallback_) self.fallback_->unregister(id);
            return done();
        }
        Registrations wanted = self.registrations_;
        // An unknown id needs no new session, so the portal is not asked.
        if (wanted.erase(id) == 0) return done();
        // Stored before the answer, unlike in `registerHotKey`. If the new binding fails, the old
        // session goes on sending the removed shortcut, but `activated` finds no registration for
        // it and ignores it.
        self.registrations_ = wanted;
        // With nothing left to bind, closing the session is enough.
        if (wanted.empty()) {
            self.closeSession();
            return done();
        }
        // Binding fewer shortcuts can only fail by the portal's fault; the registration is gone
        // either way.
        self.bind(wanted, [done](bool) { done(); });
    }));
}

void PortalGlobalShortcuts::unregisterAll() {
    // Capturing ends at once, without waiting for the queue.
    captureHandler_ = nullptr;
    if (fallback_) fallback_->unregisterAll();
    // Queued behind earlier operations, so that a portal registration still waiting for its answer
    // is cleared too instead of being stored afterwards.
    operations_.add(weakCallback(weak_from_this(), [](PortalGlobalShortcuts& self, Task done) {
        self.registrations_.clear();
        self.closeSession();
        done();
    }));
}

void PortalGlobalShortcuts::configureShortcuts() {
    // Needs a bound session. The version stays 0 until discovery, so the call is also skipped
    // before then.
    if (sessionHandle_.isEmpty() || portalVersion_ < configurableVersion) return;
    QDBusMessage call =
        QDBusMessage::createMethodCall(PortalDefaults::serviceName, PortalDefaults::objectPath,
                                       PortalDefaults::globalShortcutsInterface, QStringLiteral("ConfigureShortcuts"));
    call << QVariant::fromValue(QDBusObjectPath(sessionHandle_)) << QString() << QVariantMap();
    // The reply is not awaited; what the user changes in the dialog comes back through
    // ShortcutsChanged.
    bus_.asyncCall(call, PortalDefaults::callTimeoutMilliseconds);
}

void PortalGlobalShortcuts::discover(Task then) {
    // Tests whether the answer is known, not whether it is yes: a known `false` also returns at
    // once, and the portal is not asked again.
    if (portalOffered_) return then();
    QDBusMessage call =
        QDBusMessage::createMethodCall(PortalDefaults::serviceName, PortalDefaults::objectPath,
                                       QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    // Reading the interface's version serves two ends: an error means there is no usable portal,
    // and the number tells whether ConfigureShortcuts exists.
    call << PortalDefaults::globalShortcutsInterface << QStringLiteral("version");
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call, PortalDefaults::callTimeoutMilliseconds));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                     [weak = weak_from_this(), then = std::move(then)](QDBusPendingCallWatcher* finished) {
                         finished->deleteLater();
                         auto self = weak.lock();
                         if (!self) return;
                         const QDBusPendingReply<QDBusVariant> reply = *finished;
                         // Every error counts as not offered, a timeout included, and the result
                         // holds for the lifetime of this object.
                         self->portalOffered_ = !reply.isError();
                         DesktopShortcutBinding binding = self->binding_.value();
                         if (reply.isError()) {
                             AppLogger::core().info("The desktop offers no global-shortcuts portal (" +
                                                    reply.error().message().toStdString() +
                                                    "); bind 'corvale menu' in the desktop's settings");
                         } else {
                             self->portalVersion_ = reply.value().variant().toUInt();
                             binding.method = DesktopShortcutBinding::Method::portal;
                             binding.portalCanConfigure = self->portalVersion_ >= configurableVersion;
                             self->receiver_->listen(self->bus_);
                         }
                         // Published before `then` runs, so observers learn the method before the
                         // registration goes on.
                         self->binding_.set(binding);
                         then();
                     });
}

// The old session stays in use until the new one is bound, so a failure at either step leaves the
// working shortcuts alone. Registrations are passed by value because they must last until the
// CreateSession response.
void PortalGlobalShortcuts::bind(Registrations registrations, std::function<void(bool bound)> then) {
    // Session and request tokens draw on the same counter. The first binding uses
    // `corvale_session_1`, then `corvale_2` and `corvale_3` for its two requests; the next starts
    // at 4.
    const QString sessionToken = QStringLiteral("corvale_session_%1").arg(nextToken_++);
    QVariantMap options{{QStringLiteral("session_handle_token"), sessionToken}};
    request(QStringLiteral("CreateSession"), {options},
            [weak = weak_from_this(), registrations = std::move(registrations),
             then = std::move(then)](std::optional<QVariantMap> created) mutable {
                auto self = weak.lock();
                if (!self) return;
                const QString session = created ? textOf(created->value(QStringLiteral("session_handle"))) : QString();
                // Covers both a declined request and a response without a session handle.
                if (session.isEmpty()) return then(false);
                QList<PortalShortcut> shortcuts;
                for (const auto& [id, registration] : registrations) {
                    // The registration id must be the raw value of a ShortcutAction; `activated`
                    // makes the reverse step with `rawValue`.
                    const auto action = static_cast<ShortcutAction>(id);
                    QVariantMap properties{
                        {QStringLiteral("description"), QString::fromStdString(title(action))},
                    };
                    // A key that has no portal form is still bound, just without a preferred
                    // trigger.
                    if (const auto trigger = DesktopShortcutTriggers::portalTrigger(registration.hotKey))
                        properties.insert(QStringLiteral("preferred_trigger"), QString::fromStdString(*trigger));
                    shortcuts.push_back({QString::fromUtf8(identifier(action).data(),
                                                           static_cast<qsizetype>(identifier(action).size())),
                                         properties});
                }
                self->request(QStringLiteral("BindShortcuts"),
                              {QVariant::fromValue(QDBusObjectPath(session)), QVariant::fromValue(shortcuts), QString(),
                               QVariantMap()},
                              [weak, session, then = std::move(then)](std::optional<QVariantMap> bound) {
                                  auto self = weak.lock();
                                  if (!self) return;
                                  if (!bound) {
                                      // The refused session is of no use.
                                      QDBusMessage close = QDBusMessage::createMethodCall(
                                          PortalDefaults::serviceName, session, PortalDefaults::sessionInterface,
                                          QStringLiteral("Close"));
                                      self->bus_.asyncCall(close, PortalDefaults::callTimeoutMilliseconds);
                                      return then(false);
                                  }
                                  // The order matters: `closeSession` closes whatever
                                  // `sessionHandle_` names and clears the bound triggers. Storing
                                  // the new handle first would close the new session, and showing
                                  // the triggers first would wipe them.
                                  self->closeSession();
                                  self->sessionHandle_ = session;
                                  self->showBoundTriggers(bound->value(QStringLiteral("shortcuts")));
                                  then(true);
                              });
            });
}

void PortalGlobalShortcuts::closeSession() {
    // Makes closing harmless before the first binding and when repeated.
    if (sessionHandle_.isEmpty()) return;
    QDBusMessage close = QDBusMessage::createMethodCall(PortalDefaults::serviceName, sessionHandle_,
                                                        PortalDefaults::sessionInterface, QStringLiteral("Close"));
    bus_.asyncCall(close, PortalDefaults::callTimeoutMilliseconds);
    // From here on, late activations of the closed session no longer match and are dropped.
    sessionHandle_.clear();
    DesktopShortcutBinding binding = binding_.value();
    binding.boundTriggers.clear();
    binding_.set(binding);
}

// Ends in one of two ways: a Response signal, or an error reply to the call itself. Both callers
// pass the options map as the last argument, since the token that fixes the request's path is
// added there.
void PortalGlobalShortcuts::request(const QString& method, QList<QVariant> arguments,
                                    std::function<void(std::optional<QVariantMap>)> onResponse) {
    // The request's object path is known before the call, so that its response cannot come
    // before anyone listens for it.
    const QString token = QStringLiteral("corvale_%1").arg(nextToken_++);
    QString sender = bus_.baseService();
    // The portal builds the path from the caller's unique name without its colon and with
    // underscores for dots: `:1.42` and token `corvale_2` give a path ending in `/1_42/corvale_2`.
    sender.remove(0, sender.startsWith(QLatin1Char(':')) ? 1 : 0).replace(QLatin1Char('.'), QLatin1Char('_'));
    const QString path = QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2").arg(sender, token);
    // The map is taken out, extended and put back, so options already set, such as
    // `session_handle_token`, are kept.
    QVariantMap options = arguments.isEmpty() ? QVariantMap() : qdbus_cast<QVariantMap>(arguments.back());
    options.insert(QStringLiteral("handle_token"), token);
    if (!arguments.isEmpty()) arguments.back() = options;

    // Shared between the response handler and the error path below, as either may be the one to
    // answer.
    const auto answered = std::make_shared<std::function<void(std::optional<QVariantMap>)>>(std::move(onResponse));
    receiver_->expectResponse(bus_, path, [answered, method](uint response, QVariantMap results) {
        if (response != responseSuccess) {
            AppLogger::core().info("The desktop portal declined " + method.toStdString() + " (response " +
                                   std::to_string(response) + ")");
            return (*answered)(std::nullopt);
        }
        (*answered)(std::move(results));
    });
    QDBusMessage call = QDBusMessage::createMethodCall(PortalDefaults::serviceName, PortalDefaults::objectPath,
                                                       PortalDefaults::globalShortcutsInterface, method);
    call.setArguments(arguments);
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call, PortalDefaults::callTimeoutMilliseconds));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                     [weak = weak_from_this(), path, method, answered](QDBusPendingCallWatcher* finished) {
                         finished->deleteLater();
                         const QDBusPendingReply<QDBusObjectPath> reply = *finished;
                         // A successful reply only says that the request was accepted; its result
                         // follows as a Response, perhaps after the user has dealt with a dialog.
                         if (!reply.isError()) return;
                         AppLogger::core().error("The desktop portal refused " + method.toStdString() + ": " +
                                                 reply.error().message().toStdString());
                         // The handler is removed first, so that it does not stay behind for a
                         // response that is no longer expected.
                         if (auto self = weak.lock()) self->receiver_->forgetResponse(self->bus_, path);
                         (*answered)(std::nullopt);
                     });
}

void PortalGlobalShortcuts::showBoundTriggers(const QVariant& shortcuts) {
    QList<PortalShortcut> bound;
    // Nested D-Bus values arrive still marshalled and have to be streamed out. Any other variant
    // is converted directly, which gives an empty list when the results held no shortcuts.
    if (shortcuts.userType() == qMetaTypeId<QDBusArgument>()) {
        shortcuts.value<QDBusArgument>() >> bound;
    } else {
        bound = shortcuts.value<QList<PortalShortcut>>();
    }
    DesktopShortcutBinding binding = binding_.value();
    // The list replaces the earlier triggers as a whole, so a shortcut that has lost its trigger
    // disappears from the binding.
    binding.boundTriggers.clear();
    for (const PortalShortcut& shortcut : bound) {
        const auto action = shortcutActionNamed(shortcut.id.toStdString());
        const QString trigger = shortcut.properties.value(QStringLiteral("trigger_description")).toString();
        // Ids that name no action are skipped, and so are shortcuts to which the desktop gave no
        // trigger.
        if (action && !trigger.isEmpty()) binding.boundTriggers[*action] = trigger.toStdString();
    }
    binding_.set(binding);
}

void PortalGlobalShortcuts::activated(const QString& sessionHandle, const QString& shortcutId) {
    // Drops activations from a session that has been replaced or closed.
    if (sessionHandle != sessionHandle_) return;
    const auto action = shortcutActionNamed(shortcutId.toStdString());
    if (!action) return;
    const auto registration = registrations_.find(rawValue(*action));
    if (registration == registrations_.end()) return;
    // While keys are being captured, the handler gets the key that was registered, even if the
    // desktop bound another trigger, and the shortcut's own action does not run.
    if (captureHandler_) return captureHandler_(registration->second.hotKey);
    if (registration->second.trigger) registration->second.trigger();
}

void PortalGlobalShortcuts::answer(const Completion& completion, HotKeyResult<void> result) {
    // The call is queued on `receiver_`, so it runs from the event loop after `done` has been
    // called, and Qt discards it if the receiver is destroyed first.
    if (!completion) return;
    // Never from inside the call that registered.
    QMetaObject::invokeMethod(
        receiver_.get(), [completion, result = std::move(result)] { completion(result); }, Qt::QueuedConnection);
}

}  // namespace corvale

#include "PortalGlobalShortcuts.moc"
