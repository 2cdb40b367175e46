// A global-shortcuts portal for the tests, on the session bus named by DBUS_SESSION_BUS_ADDRESS:
// it owns org.freedesktop.portal.Desktop and serves org.freedesktop.portal.GlobalShortcuts at
// /org/freedesktop/portal/desktop as the desktop portals do (sessions, BindShortcuts,
// ListShortcuts, ConfigureShortcuts from version 2, the Activated and ShortcutsChanged signals),
// answering each request with a Response signal on its request object. No desktop is asked: each
// shortcut is bound to its preferred trigger, or to the trigger given for it on the command line.
//
//   corvale-test-portal [--version N] [--decline] [--bind ID=TRIGGER]...
//
//   --version N         the interface version it reports (default 2)
//   --decline           answers every BindShortcuts as cancelled by the user (response 1)
//   --bind ID=TRIGGER   binds the shortcut ID to TRIGGER, whatever its preference
//
// It prints, flushed line by line: "ready" once it owns the name; "bound SESSION ID=TRIGGER ..." for
// each binding; "configure SESSION"; "closed SESSION". Commands on standard input, one per line:
// "activate ID" sends Activated for ID in the newest session; "rebind ID=TRIGGER" binds ID anew in
// it and sends ShortcutsChanged. Exit status: 1 when the bus or the name cannot be had.

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDateTime>
#include <QMap>
#include <QObject>
#include <QSocketNotifier>
#include <QTimer>

#include <unistd.h>

#include <cstdio>
#include <string>

namespace {

struct Shortcut {
    QString id;
    QVariantMap properties;
};

QDBusArgument& operator<<(QDBusArgument& argument, const Shortcut& shortcut) {
    argument.beginStructure();
    argument << shortcut.id << shortcut.properties;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, Shortcut& shortcut) {
    argument.beginStructure();
    argument >> shortcut.id >> shortcut.properties;
    argument.endStructure();
    return argument;
}

void say(const QString& line) {
    std::fputs((line + QLatin1Char('\n')).toUtf8().constData(), stdout);
    std::fflush(stdout);
}

const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString shortcutsInterface = QStringLiteral("org.freedesktop.portal.GlobalShortcuts");

}  // namespace

Q_DECLARE_METATYPE(Shortcut)
Q_DECLARE_METATYPE(QList<Shortcut>)

/// A session object, which its client closes.
class Session final : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Session")

public:
    Session(QString path, QObject* parent) : QObject(parent), path_(std::move(path)) {}

public slots:
    void Close() {
        say(QStringLiteral("closed ") + path_);
        QDBusConnection::sessionBus().unregisterObject(path_);
        deleteLater();
    }

private:
    QString path_;
};

class Portal final : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.GlobalShortcuts")
    Q_PROPERTY(uint version READ version)

public:
    Portal(uint version, bool decline, QMap<QString, QString> triggers)
        : version_(version), decline_(decline), triggers_(std::move(triggers)) {}

    [[nodiscard]] uint version() const { return version_; }

    /// A command from standard input.
    void command(const QString& line) {
        const QString argument = line.section(QLatin1Char(' '), 1);
        if (line.startsWith(QStringLiteral("activate "))) {
            QDBusMessage signal =
                QDBusMessage::createSignal(portalPath, shortcutsInterface, QStringLiteral("Activated"));
            signal << QVariant::fromValue(QDBusObjectPath(newestSession_)) << argument
                   << static_cast<qulonglong>(QDateTime::currentMSecsSinceEpoch()) << QVariantMap();
            QDBusConnection::sessionBus().send(signal);
        } else if (line.startsWith(QStringLiteral("rebind "))) {
            triggers_[argument.section(QLatin1Char('='), 0, 0)] = argument.section(QLatin1Char('='), 1);
            QList<Shortcut> bound = boundShortcuts(newestShortcuts_);
            QDBusMessage signal =
                QDBusMessage::createSignal(portalPath, shortcutsInterface, QStringLiteral("ShortcutsChanged"));
            signal << QVariant::fromValue(QDBusObjectPath(newestSession_)) << QVariant::fromValue(bound);
            QDBusConnection::sessionBus().send(signal);
        }
    }

public slots:
    QDBusObjectPath CreateSession(const QVariantMap& options, const QDBusMessage& message) {
        const QString session =
            QStringLiteral("/org/freedesktop/portal/desktop/session/%1/%2")
                .arg(senderPart(message), options.value(QStringLiteral("session_handle_token")).toString());
        QDBusConnection::sessionBus().registerObject(session, new Session(session, this),
                                                     QDBusConnection::ExportAllSlots);
        return respond(message, options, 0, {{QStringLiteral("session_handle"), session}});
    }

    QDBusObjectPath BindShortcuts(const QDBusObjectPath& session, const QList<Shortcut>& shortcuts,
                                  const QString& /*parentWindow*/, const QVariantMap& options,
                                  const QDBusMessage& message) {
        if (decline_) return respond(message, options, 1, {});
        newestSession_ = session.path();
        newestShortcuts_ = shortcuts;
        const QList<Shortcut> bound = boundShortcuts(shortcuts);
        QString line = QStringLiteral("bound ") + session.path();
        for (const Shortcut& shortcut : bound)
            line += QLatin1Char(' ') + shortcut.id + QLatin1Char('=') +
                    shortcut.properties.value(QStringLiteral("trigger_description")).toString();
        say(line);
        return respond(message, options, 0, {{QStringLiteral("shortcuts"), QVariant::fromValue(bound)}});
    }

    QDBusObjectPath ListShortcuts(const QDBusObjectPath& session, const QVariantMap& options,
                                  const QDBusMessage& message) {
        const QList<Shortcut> bound =
            session.path() == newestSession_ ? boundShortcuts(newestShortcuts_) : QList<Shortcut>{};
        return respond(message, options, 0, {{QStringLiteral("shortcuts"), QVariant::fromValue(bound)}});
    }

    void ConfigureShortcuts(const QDBusObjectPath& session, const QString& /*parentWindow*/,
                            const QVariantMap& /*options*/) {
        say(QStringLiteral("configure ") + session.path());
    }

private:
    static QString senderPart(const QDBusMessage& message) {
        QString sender = message.service();
        return sender.remove(0, 1).replace(QLatin1Char('.'), QLatin1Char('_'));
    }

    QList<Shortcut> boundShortcuts(const QList<Shortcut>& wanted) const {
        QList<Shortcut> bound;
        for (const Shortcut& shortcut : wanted) {
            const QString trigger =
                triggers_.value(shortcut.id, shortcut.properties.value(QStringLiteral("preferred_trigger")).toString());
            bound.push_back({shortcut.id,
                             {{QStringLiteral("description"), shortcut.properties.value(QStringLiteral("description"))},
                              {QStringLiteral("trigger_description"), trigger}}});
        }
        return bound;
    }

    /// The request object of `message`, whose Response follows the method's reply.
    QDBusObjectPath respond(const QDBusMessage& message, const QVariantMap& options, uint response,
                            QVariantMap results) {
        const QString path = QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2")
                                 .arg(senderPart(message), options.value(QStringLiteral("handle_token")).toString());
        QTimer::singleShot(0, this, [path, response, results] {
            QDBusMessage signal = QDBusMessage::createSignal(path, QStringLiteral("org.freedesktop.portal.Request"),
                                                             QStringLiteral("Response"));
            signal << response << results;
            QDBusConnection::sessionBus().send(signal);
        });
        return QDBusObjectPath(path);
    }

    const uint version_;
    const bool decline_;
    QMap<QString, QString> triggers_;
    QString newestSession_;
    QList<Shortcut> newestShortcuts_;
};

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    qDBusRegisterMetaType<Shortcut>();
    qDBusRegisterMetaType<QList<Shortcut>>();
    uint version = 2;
    bool decline = false;
    QMap<QString, QString> triggers;
    const QStringList arguments = QCoreApplication::arguments();
    for (qsizetype index = 1; index < arguments.size(); ++index) {
        if (arguments[index] == QStringLiteral("--version") && index + 1 < arguments.size()) {
            version = arguments[++index].toUInt();
        } else if (arguments[index] == QStringLiteral("--decline")) {
            decline = true;
        } else if (arguments[index] == QStringLiteral("--bind") && index + 1 < arguments.size()) {
            const QString binding = arguments[++index];
            triggers[binding.section(QLatin1Char('='), 0, 0)] = binding.section(QLatin1Char('='), 1);
        }
    }
    QDBusConnection bus = QDBusConnection::sessionBus();
    Portal portal(version, decline, triggers);
    if (!bus.isConnected() ||
        !bus.registerObject(portalPath, &portal,
                            QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllProperties) ||
        !bus.registerService(QStringLiteral("org.freedesktop.portal.Desktop"))) {
        std::fputs("corvale-test-portal: cannot serve on the session bus\n", stderr);
        return 1;
    }
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    std::string pending;
    QObject::connect(&input, &QSocketNotifier::activated, &portal, [&] {
        char buffer[512];
        const ssize_t count = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (count <= 0) {
            input.setEnabled(false);
            return;
        }
        pending.append(buffer, static_cast<std::size_t>(count));
        for (std::size_t end = pending.find('\n'); end != std::string::npos; end = pending.find('\n')) {
            portal.command(QString::fromStdString(pending.substr(0, end)));
            pending.erase(0, end + 1);
        }
    });
    say(QStringLiteral("ready"));
    return QCoreApplication::exec();
}

#include "main.moc"
