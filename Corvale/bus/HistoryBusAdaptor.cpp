/*
 * Answers the history interface with delayed replies. Each slot hands its work to `serve` and
 * returns an empty placeholder that is not sent; `serve` asks the bus daemon for the caller's user
 * and then runs the work with the access. The outcome comes back through a completion that holds
 * copies of the connection and of the original message, from which the reply is built. Changes of
 * the history take a separate path, from the access's subscription to the `HistoryChanged` signal.
 */
#include "Corvale/bus/HistoryBusAdaptor.h"

#include "CorvaleCore/runtime/DescriptorIO.h"
#include "CorvaleCore/runtime/Localization.h"

#include <QDBusConnectionInterface>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QPointer>

#include <fcntl.h>
#include <unistd.h>

namespace corvale {

namespace {

constexpr std::string_view tableName = "HistoryBusAdaptorIntl";
constexpr LocalizedText otherUserText{tableName, "otherUser", "Corvale answers only the user who runs it.",
                                      "HistoryBusAdaptor: otherUser."};
constexpr LocalizedText startingText{tableName, "starting", "Corvale is still starting; try again in a moment.",
                                     "HistoryBusAdaptor: starting."};
constexpr LocalizedText badDescriptorText{tableName, "badDescriptor", "take the descriptor of the data to add",
                                          "HistoryBusAdaptor: badDescriptor. What failed, in front of the "
                                          "system's reason."};
constexpr LocalizedText unknownFormatText{
    tableName, "unknownFormat", "%s is no format of the listing: it is \"lines\" or \"json\".",
    "HistoryBusAdaptor: unknownFormat. Arguments: format. Keep the format names."};
const LocalizedTextTable table{&otherUserText, &startingText, &badDescriptorText, &unknownFormatText};

QString qText(const std::string& text) { return QString::fromStdString(text); }

QList<QVariantMap> busEntries(const std::vector<ListedEntry>& entries) {
    QList<QVariantMap> listed;
    listed.reserve(static_cast<qsizetype>(entries.size()));
    for (const ListedEntry& entry : entries)
        listed.push_back(busEntry(entry));
    return listed;
}

// A reply that cannot be sent is dropped, and the code that sends it is not told.
void send(QDBusConnection connection, const QDBusMessage& reply) { (void)connection.send(reply); }

/// The answer to `message` that says `error`.
QDBusMessage errorReply(const QDBusMessage& message, const Error& error) {
    return message.createErrorReply(busErrorName(error), qText(error.description()));
}

/// The answer to `message` that hands `bytes` over as a sealed memory file, followed by `more`, or
/// says why the file could not be made.
QDBusMessage fileReply(const QDBusMessage& message, ByteView bytes, std::string_view name, QVariantList more = {}) {
    const Result<FileDescriptor> file = sealedMemoryFile(bytes, name);
    if (!file) return errorReply(message, file.error());
    // The reply takes a descriptor of its own; this one closes with `file`.
    QVariantList arguments{QVariant::fromValue(QDBusUnixFileDescriptor(file->get()))};
    // The descriptor comes first and `more` after it, which has to match the order of the out
    // arguments: `GetData` answers with the descriptor and then the type.
    arguments.append(std::move(more));
    return message.createReply(arguments);
}

}  // namespace

HistoryBusAdaptor::HistoryBusAdaptor(QObject* object, QDBusConnection connection)
    : QDBusAbstractAdaptor(object), connection_(std::move(connection)) {
    // Done on construction, so the types are known before the first call is taken apart or
    // answered.
    registerHistoryBusTypes();
}

HistoryBusAdaptor::~HistoryBusAdaptor() = default;

// Assigning `changes_` replaces the subscription to an earlier access. A null access is accepted:
// it leaves an empty subscription, and `serve` refuses calls as it did before the first `attach`.
// The observer holds a `QPointer`, so a change told after the adaptor is gone does nothing.
void HistoryBusAdaptor::attach(std::shared_ptr<HistoryAccess> access) {
    access_ = std::move(access);
    changes_ = access_ ? access_->observeChanges([self = QPointer<HistoryBusAdaptor>(this)] {
        if (self) emit self->HistoryChanged();
    })
                       : Subscription();
}

// MARK: Answering

void HistoryBusAdaptor::serve(const QDBusMessage& message, std::function<void(HistoryAccess& access)> work) {
    // Has to be set before the slot returns, or Qt would send the slot's empty placeholder as the
    // answer.
    message.setDelayedReply(true);
    // Without an access there is no work to run, so the refusal goes out at once and the daemon is
    // not asked.
    if (!access_) {
        send(connection_,
             message.createErrorReply(HistoryBusDefaults::notAvailableError, qText(localized(startingText))));
        return;
    }
    // The bus daemon knows the caller's user; asking it never blocks the main thread.
    auto* question = new QDBusPendingCallWatcher(
        connection_.interface()->asyncCall(QStringLiteral("GetConnectionUnixUser"), message.service()), this);
    // The slot has returned by the time the daemon answers, so the message and the work are
    // captured by value. The watcher is a child of the adaptor: if the adaptor is destroyed first,
    // the work does not run.
    connect(question, &QDBusPendingCallWatcher::finished, this, [this, question, message, work = std::move(work)] {
        question->deleteLater();
        const QDBusPendingReply<uint> user = *question;
        // A failed question, for instance because the caller has already left the bus, counts as a
        // refusal. `isError` is checked first because the value of a failed reply is a default 0,
        // which is also a real user id, that of root.
        if (user.isError() || user.value() != ::getuid()) {
            send(connection_,
                 message.createErrorReply(HistoryBusDefaults::accessDeniedError, qText(localized(otherUserText))));
            return;
        }
        // Read again instead of captured, since `attach` may have replaced the access while the
        // daemon was being asked.
        if (access_) work(*access_);
    });
}

// The completion captures copies of the connection and the message but not the adaptor, so it can
// still answer after the adaptor is gone. Success sends an empty reply, because the caller is
// waiting for one even where there is nothing to return.
std::function<void(Result<void>)> HistoryBusAdaptor::answerWhenDone(const QDBusMessage& message) {
    return [connection = connection_, message](Result<void> outcome) {
        if (outcome) {
            send(connection, message.createReply());
        } else {
            send(connection, errorReply(message, outcome.error()));
        }
    };
}

void HistoryBusAdaptor::answerError(const QDBusMessage& message, const Error& error) {
    send(connection_, errorReply(message, error));
}

// MARK: The interface

QList<QVariantMap> HistoryBusAdaptor::ListEntries(uint offset, uint limit, const QDBusMessage& message,
                                                  uint& /*total*/) {
    // The `total` parameter is left alone because it is gone by the time the page arrives; the
    // number travels in the delayed reply instead.
    serve(message, [connection = connection_, offset, limit, message](HistoryAccess& access) {
        access.list(offset, limit, [connection, message](Result<HistoryAccess::Page> page) {
            if (!page) {
                send(connection, errorReply(message, page.error()));
                return;
            }
            // Qt puts a slot's return value first and its out parameters after it, so the entries
            // go before the total. The total is cast because the interface declares it as `uint`.
            send(connection,
                 message.createReply({QVariant::fromValue(busEntries(page->entries)), static_cast<uint>(page->total)}));
        });
    });
    return {};
}

QDBusUnixFileDescriptor HistoryBusAdaptor::ExportEntries(uint limit, const QString& format,
                                                         const QDBusMessage& message) {
    serve(message, [this, limit, format, message](HistoryAccess& access) {
        using Format = HistoryAccess::ListingFormat;
        // Checked before the access does any work. The comparison is case-sensitive, so "JSON" is
        // refused just like an unknown name.
        if (format != u"lines" && format != u"json") {
            answerError(message, corvaleError(HistoryAccessErrors::invalidArgument,
                                              localized(unknownFormatText, {format.toStdString()})));
            return;
        }
        // A limit of 0 stands for no limit and is passed as `nullopt`; a limit of 20 is passed as
        // 20.
        access.listing(limit == 0 ? std::nullopt : std::optional<std::size_t>(limit),
                       format == u"json" ? Format::json : Format::lines,
                       [connection = connection_, message](Result<std::string> listing) {
                           send(connection, listing ? fileReply(message, byteViewOf(*listing), "corvale-list")
                                                    : errorReply(message, listing.error()));
                       });
    });
    return {};
}

QDBusUnixFileDescriptor HistoryBusAdaptor::GetData(const QString& id, const QString& type, const QDBusMessage& message,
                                                   QString& /*given_type*/) {
    serve(message, [connection = connection_, id, type, message](HistoryAccess& access) {
        access.data(id.toStdString(), type.toStdString(), [connection, message](Result<HistoryAccess::Data> data) {
            // The type in the answer is the one the access reports with the data, not a copy of
            // the requested one.
            send(connection, data ? fileReply(message, ByteView(data->bytes), "corvale-entry", {qText(data->type)})
                                  : errorReply(message, data.error()));
        });
    });
    return {};
}

QList<QVariantMap> HistoryBusAdaptor::Search(const QString& text, const QDBusMessage& message) {
    serve(message, [this, text, message](HistoryAccess& access) {
        // Shared between the running search and the watcher below, either of which may be the last
        // to let go of it.
        auto cancellation = std::make_shared<CancellationFlag>();
        // A caller that leaves the bus needs no answer: the search ends early.
        auto* caller =
            new QDBusServiceWatcher(message.service(), connection_, QDBusServiceWatcher::WatchForUnregistration, this);
        // The watcher is also the context of its own connection, so deleting it ends the link to
        // the flag.
        connect(caller, &QDBusServiceWatcher::serviceUnregistered, caller, [cancellation] { cancellation->cancel(); });
        // The watcher belongs to the adaptor and may be destroyed with it before the search is
        // done, hence the `QPointer` in the completion.
        access.search(text.toStdString(), cancellation,
                      [connection = connection_, message,
                       caller = QPointer<QDBusServiceWatcher>(caller)](Result<std::vector<ListedEntry>> found) {
                          // Removed whether the search succeeded or failed; otherwise each search
                          // would leave a watcher behind for the rest of the adaptor's life.
                          if (caller) caller->deleteLater();
                          if (!found) {
                              send(connection, errorReply(message, found.error()));
                              return;
                          }
                          send(connection, message.createReply(QVariant::fromValue(busEntries(*found))));
                      });
    });
    return {};
}

void HistoryBusAdaptor::Restore(const QString& id, const QDBusMessage& message) {
    serve(message, [this, id, message](HistoryAccess& access) {
        access.restore(id.toStdString(), false, answerWhenDone(message));
    });
}

// Takes the same path as `Restore` and differs only in the second argument to `restore`.
void HistoryBusAdaptor::Paste(const QString& id, const QDBusMessage& message) {
    serve(message, [this, id, message](HistoryAccess& access) {
        access.restore(id.toStdString(), true, answerWhenDone(message));
    });
}

void HistoryBusAdaptor::Add(const QMap<QString, QDBusUnixFileDescriptor>& data, const QDBusMessage& message) {
    // The captured copy of `data` shares the descriptors that came with the message and so keeps
    // them open while the daemon is asked about the caller.
    serve(message, [this, data, message](HistoryAccess& access) {
        std::vector<std::pair<std::string, FileDescriptor>> sources;
        // All descriptors are duplicated before the access sees one. If the second of two fails,
        // the call is answered with the error and nothing is added, not even the first. As `data`
        // is a map, each MIME type occurs once.
        for (auto given = data.begin(); given != data.end(); ++given) {
            // The message's descriptors close with it; the read needs one of its own.
            FileDescriptor descriptor(::fcntl(given.value().fileDescriptor(), F_DUPFD_CLOEXEC, 0));
            if (!descriptor) {
                answerError(message, posixError(errno, localized(badDescriptorText)));
                return;
            }
            sources.emplace_back(given.key().toStdString(), std::move(descriptor));
        }
        access.add(std::move(sources), answerWhenDone(message));
    });
}

// The identifiers are passed on as they came, an empty list or a repeated one included; what they
// lead to is up to `remove`.
void HistoryBusAdaptor::Delete(const QStringList& ids, const QDBusMessage& message) {
    serve(message, [this, ids, message](HistoryAccess& access) {
        std::vector<std::string> named;
        for (const QString& id : ids)
            named.push_back(id.toStdString());
        access.remove(named, answerWhenDone(message));
    });
}

void HistoryBusAdaptor::Clear(const QDBusMessage& message) {
    serve(message, [this, message](HistoryAccess& access) { access.clear(answerWhenDone(message)); });
}

// `showQuickMenu` returns its outcome directly instead of taking a completion, so the completion
// is made and called on the spot. `ShowHistory` and `ShowPreferences` work the same way.
void HistoryBusAdaptor::ShowQuickMenu(const QDBusMessage& message) {
    serve(message, [this, message](HistoryAccess& access) { answerWhenDone(message)(access.showQuickMenu()); });
}

void HistoryBusAdaptor::ShowHistory(const QDBusMessage& message) {
    serve(message, [this, message](HistoryAccess& access) { answerWhenDone(message)(access.showHistory()); });
}

void HistoryBusAdaptor::ShowPreferences(const QDBusMessage& message) {
    serve(message, [this, message](HistoryAccess& access) { answerWhenDone(message)(access.showPreferences()); });
}

}  // namespace corvale
