#pragma once

#include "Corvale/bus/HistoryBus.h"
#include "CorvaleCore/app/HistoryAccess.h"
#include "CorvaleCore/runtime/Subscription.h"

#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QStringList>

#include <functional>
#include <memory>

namespace corvale {

/// The history interface `org.corvale.Corvale1` of the application's object on the session bus, over
/// `HistoryAccess`. Every call is answered later (a delayed reply): first the bus tells which user the
/// caller runs as, and a caller of another user is refused; then the access carries the call out and
/// its outcome is the answer, its refusals as the interface's error names. An entry's data leaves as a
/// sealed memory file, so that large entries never travel inside a message and the application never
/// waits for the reader; data to add arrives as descriptors that the access reads on its own queue. A
/// search ends early when its caller leaves the bus. Until `attach`, every call is refused as not
/// available.
///
/// Main thread only: the calls, the bus's answers and the access's completions all arrive there.
class HistoryBusAdaptor final : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.corvale.Corvale1")

public:
    /// An adaptor of `object`, which is exported on `connection`.
    HistoryBusAdaptor(QObject* object, QDBusConnection connection);
    ~HistoryBusAdaptor() override;

    /// Serves the calls through `access` from now on, and tells each change of its history.
    void attach(std::shared_ptr<HistoryAccess> access);

public slots:
    QList<QVariantMap> ListEntries(uint offset, uint limit, const QDBusMessage& message, uint& total);
    QDBusUnixFileDescriptor ExportEntries(uint limit, const QString& format, const QDBusMessage& message);
    QDBusUnixFileDescriptor GetData(const QString& id, const QString& type, const QDBusMessage& message,
                                    QString& given_type);
    QList<QVariantMap> Search(const QString& text, const QDBusMessage& message);
    void Restore(const QString& id, const QDBusMessage& message);
    void Paste(const QString& id, const QDBusMessage& message);
    void Add(const QMap<QString, QDBusUnixFileDescriptor>& data, const QDBusMessage& message);
    void Delete(const QStringList& ids, const QDBusMessage& message);
    void Clear(const QDBusMessage& message);
    void ShowQuickMenu(const QDBusMessage& message);
    void ShowHistory(const QDBusMessage& message);
    void ShowPreferences(const QDBusMessage& message);

signals:
    void HistoryChanged();

private:
    /// Answers `message` later: runs `work` with the access once the caller is known to be this user,
    /// else answers the refusal.
    void serve(const QDBusMessage& message, std::function<void(HistoryAccess& access)> work);
    /// A completion that answers `message` with nothing, or with its error.
    [[nodiscard]] std::function<void(Result<void>)> answerWhenDone(const QDBusMessage& message);
    void answerError(const QDBusMessage& message, const Error& error);

    QDBusConnection connection_;
    std::shared_ptr<HistoryAccess> access_;
    Subscription changes_;
};

}  // namespace corvale
