/*
 * Translates between the history's own values and their form on the bus. `busEntry` writes an
 * entry as a dictionary and `listedEntryOf` reads one back, so the keys and value types of the two
 * must change together. Errors become bus error names by the last part of their domain, and the
 * compound types have to be registered before they are first marshalled.
 */
#include "Corvale/bus/HistoryBus.h"

#include <QDBusMetaType>
#include <QStringList>

namespace corvale {

void registerHistoryBusTypes() {
    // The initializer of a static local runs once, even with several threads, so repeated calls
    // register nothing again.
    static const bool registered = [] {
        qDBusRegisterMetaType<BusEntries>();
        qDBusRegisterMetaType<BusData>();
        return true;
    }();
    (void)registered;
}

QString busErrorName(const Error& error) {
    constexpr std::string_view refusals = "Corvale.Access.";
    // "Corvale.Access.UnknownEntry" loses its first 15 characters and becomes
    // "org.corvale.Corvale1.Error.UnknownEntry"; a domain without that prefix becomes
    // "org.corvale.Corvale1.Error.Failed".
    if (error.domain.starts_with(refusals))
        return HistoryBusDefaults::errorPrefix + QString::fromStdString(error.domain.substr(refusals.size()));
    return HistoryBusDefaults::failedError;
}

QVariantMap busEntry(const ListedEntry& entry) {
    QStringList types;
    for (const std::string& type : entry.types)
        types.push_back(QString::fromStdString(type));
    // The size travels unsigned, so a negative one is sent as 0; cast directly, -1 would arrive as
    // 18446744073709551615.
    return {
        {QStringLiteral("id"), QString::fromStdString(entry.id)},
        {QStringLiteral("kind"), QString::fromStdString(entry.kind)},
        {QStringLiteral("preview"), QString::fromStdString(entry.preview)},
        {QStringLiteral("date"), entry.unixDate},
        {QStringLiteral("size"), QVariant::fromValue(static_cast<qulonglong>(std::max<std::int64_t>(0, entry.size)))},
        {QStringLiteral("types"), types},
        {QStringLiteral("sensitive"), entry.sensitive},
    };
}

std::optional<ListedEntry> listedEntryOf(const QVariantMap& dictionary) {
    // Compares the exact type instead of letting `QVariant` convert: a size sent as a signed
    // integer or a date sent as text rejects the whole entry. Keys beyond the seven are ignored.
    const auto has = [&](const char* key, QMetaType::Type type) {
        const auto found = dictionary.find(QString::fromLatin1(key));
        return found != dictionary.end() && found->metaType().id() == type;
    };
    if (!has("id", QMetaType::QString) || !has("kind", QMetaType::QString) || !has("preview", QMetaType::QString) ||
        !has("date", QMetaType::Double) || !has("size", QMetaType::ULongLong) ||
        !has("types", QMetaType::QStringList) || !has("sensitive", QMetaType::Bool))
        return std::nullopt;
    ListedEntry entry{.id = dictionary.value(QStringLiteral("id")).toString().toStdString(),
                      .kind = dictionary.value(QStringLiteral("kind")).toString().toStdString(),
                      .preview = dictionary.value(QStringLiteral("preview")).toString().toStdString(),
                      .unixDate = dictionary.value(QStringLiteral("date")).toDouble(),
                      .size = static_cast<std::int64_t>(dictionary.value(QStringLiteral("size")).toULongLong()),
                      .types = {},
                      .sensitive = dictionary.value(QStringLiteral("sensitive")).toBool()};
    for (const QString& type : dictionary.value(QStringLiteral("types")).toStringList())
        entry.types.push_back(type.toStdString());
    return entry;
}

}  // namespace corvale
