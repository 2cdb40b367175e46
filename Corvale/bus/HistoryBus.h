#pragma once

#include "CorvaleCore/app/HistoryListing.h"
#include "CorvaleCore/runtime/Error.h"

#include <QDBusUnixFileDescriptor>
#include <QList>
#include <QMap>
#include <QString>
#include <QVariantMap>

#include <optional>

namespace corvale {

/// The history interface of the running instance on the session bus, as both its sides name it: the
/// interface at the application's object path (`ApplicationBusDefaults`) and its error names. The
/// interface is described in data/dbus/org.corvale.Corvale1.xml.
namespace HistoryBusDefaults {
inline const QString interfaceName = QStringLiteral("org.corvale.Corvale1");
/// Every error name of the interface starts so; the refusals of `HistoryAccess` follow with the
/// last part of their domain ("UnknownEntry"), everything else with "Failed".
inline const QString errorPrefix = QStringLiteral("org.corvale.Corvale1.Error.");
inline const QString accessDeniedError = errorPrefix + QStringLiteral("AccessDenied");
inline const QString notAvailableError = errorPrefix + QStringLiteral("NotAvailable");
inline const QString failedError = errorPrefix + QStringLiteral("Failed");
/// How long a command waits for the running instance (or for one to start) to answer.
inline constexpr int callTimeoutMilliseconds = 60'000;
}  // namespace HistoryBusDefaults

/// The entries as they travel: a list of dictionaries (`aa{sv}`).
using BusEntries = QList<QVariantMap>;
/// Data to add as it travels: MIME type to the descriptor of its data (`a{sh}`).
using BusData = QMap<QString, QDBusUnixFileDescriptor>;

/// Makes the interface's compound types known to Qt's D-Bus marshalling; needed once per process
/// before the first call, by either side. Any number of calls.
void registerHistoryBusTypes();

/// The bus error name that `error` is answered with.
[[nodiscard]] QString busErrorName(const Error& error);

/// `entry` as a dictionary with the keys the interface describes.
[[nodiscard]] QVariantMap busEntry(const ListedEntry& entry);

/// The entry a dictionary describes; nothing when a key is missing or of another type.
[[nodiscard]] std::optional<ListedEntry> listedEntryOf(const QVariantMap& dictionary);

}  // namespace corvale
