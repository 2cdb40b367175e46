/*
 * Turns a parsed history command into a D-Bus call to the running instance, and the answer into
 * output and an exit status. runHistoryCommand prepares the process, then Client::run picks the
 * method to call. call() leaves the answer in reply_, where the success path finds its result and
 * refused() finds the error. The answers to list and get hold a file that is copied to standard
 * output in pieces, while search unpacks its entries from the message itself. Failures are written
 * to standard error as localized texts.
 */
#include "Corvale/commands/CommandClient.h"

#include "Corvale/bus/ApplicationBus.h"
#include "Corvale/bus/HistoryBus.h"
#include "CorvaleCore/app/HistoryAccess.h"
#include "CorvaleCore/app/HistoryListing.h"
#include "CorvaleCore/runtime/DescriptorIO.h"
#include "CorvaleCore/runtime/Localization.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusUnixFileDescriptor>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iostream>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace corvale {

namespace {

constexpr std::string_view tableName = "CommandClientIntl";
// The arguments fill the %s places in order, the command's word first; a caller has to pass as
// many as the format holds, which is why noIdText is given the word twice.
constexpr LocalizedText refusedText{tableName, "refused", "corvale %s: %s\n",
                                    "CommandClient: refused. Arguments: command, the reason."};
constexpr LocalizedText unreachableText{
    tableName, "unreachable", "corvale %s: no Corvale answered, and none could be started: %s\n",
    "CommandClient: unreachable. Arguments: command, the reason the session bus gives."};
constexpr LocalizedText noBusText{tableName, "noBus", "corvale %s: there is no session bus to reach Corvale on: %s\n",
                                  "CommandClient: noBus. Arguments: command, the reason."};
constexpr LocalizedText outputClosedText{tableName, "outputClosed",
                                         "corvale %s: standard output closed before everything was written\n",
                                         "CommandClient: outputClosed. Arguments: command."};
constexpr LocalizedText outputFailedText{tableName, "outputFailed", "corvale %s: cannot write standard output: %s\n",
                                         "CommandClient: outputFailed. Arguments: command, the reason."};
constexpr LocalizedText noIdText{
    tableName, "noId",
    "corvale %s: no id given: name one, or give a line of 'corvale list' on standard input\n"
    "Try 'corvale %s --help' for more.\n",
    "CommandClient: noId. Arguments: command, command."};
constexpr LocalizedText badAnswerText{tableName, "badAnswer", "Corvale answered in a form this command does not know.",
                                      "CommandClient: badAnswer."};
constexpr LocalizedText readDataText{tableName, "readData", "read Corvale's answer",
                                     "CommandClient: readData. What failed, in front of the system's reason."};
const LocalizedTextTable table{&refusedText,      &unreachableText, &noBusText,     &outputClosedText,
                               &outputFailedText, &noIdText,        &badAnswerText, &readDataText};

using Status = int;

/// One command's conversation with the running instance.
class Client {
public:
    Client(const HistoryCommand& command, QDBusConnection bus)
        : command_(command), word_(commandName(command.name)), bus_(std::move(bus)) {}

    Status run() {
        // Without this check the call would fail with an error from Qt, and refused() would speak
        // of an instance that could not be started instead of the missing bus.
        if (!bus_.isConnected()) {
            std::cerr << localized(noBusText, {word_, bus_.lastError().message().toStdString()});
            return CommandLineDefaults::refusedStatus;
        }
        switch (command_.name) {
            case HistoryCommand::Name::list:
                return list();
            case HistoryCommand::Name::get:
                // front() needs at least one id: a `get` command has to come with one.
                return get(command_.ids.front());
            case HistoryCommand::Name::copy:
            case HistoryCommand::Name::paste:
                return restore();
            case HistoryCommand::Name::add:
                return add();
            case HistoryCommand::Name::remove:
                // The inner braces make the whole list of ids one single argument, so many entries
                // are deleted in one call.
                return call(QStringLiteral("Delete"), {toStringList(command_.ids)}) ? succeeded() : refused();
            case HistoryCommand::Name::clear:
                return call(QStringLiteral("Clear"), {}) ? succeeded() : refused();
            case HistoryCommand::Name::search:
                return search();
            case HistoryCommand::Name::menu:
                return call(QStringLiteral("ShowQuickMenu"), {}) ? succeeded() : refused();
            case HistoryCommand::Name::history:
                return call(QStringLiteral("ShowHistory"), {}) ? succeeded() : refused();
            case HistoryCommand::Name::preferences:
                return call(QStringLiteral("ShowPreferences"), {}) ? succeeded() : refused();
        }
        // Reached only when the name matches no case. There is no default label, so a compiler can
        // point out an enumerator that was left out.
        return CommandLineDefaults::usageStatus;
    }

private:
    // MARK: The commands

    Status list() {
        // The whole listing in one piece: a history of thousands of entries is one call.
        const uint limit = static_cast<uint>(std::min<std::size_t>(command_.limit.value_or(0), UINT32_MAX));
        if (!call(QStringLiteral("ExportEntries"),
                  {limit, command_.json ? QStringLiteral("json") : QStringLiteral("lines")}))
            return refused();
        return copyToOutput(reply_.arguments().value(0));
    }

    Status get(const std::string& id) {
        if (!call(QStringLiteral("GetData"),
                  {QString::fromStdString(id), QString::fromStdString(command_.type.value_or(""))}))
            return refused();
        return copyToOutput(reply_.arguments().value(0));
    }

    // Serves both copy and paste. An id in the command wins and standard input is left alone;
    // otherwise a single line is read and its id taken. When that yields no id, the command ends
    // with usageStatus before any call, so no instance is started for it.
    Status restore() {
        std::optional<std::string> id;
        if (!command_.ids.empty()) {
            id = command_.ids.front();
        } else if (std::string line; std::getline(std::cin, line)) {
            id = idOfListLine(line);
        }
        if (!id) {
            std::cerr << localized(noIdText, {word_, word_});
            return CommandLineDefaults::usageStatus;
        }
        const QString method =
            command_.name == HistoryCommand::Name::paste ? QStringLiteral("Paste") : QStringLiteral("Restore");
        return call(method, {QString::fromStdString(*id)}) ? succeeded() : refused();
    }

    Status add() {
        const QString type =
            QString::fromStdString(command_.type.value_or(std::string(HistoryAccessDefaults::defaultAddedType)));
        // Corvale reads standard input itself, to its end, at its own pace.
        BusData data{{type, QDBusUnixFileDescriptor(STDIN_FILENO)}};
        return call(QStringLiteral("Add"), {QVariant::fromValue(data)}) ? succeeded() : refused();
    }

    Status search() {
        if (!call(QStringLiteral("Search"), {QString::fromStdString(command_.text)})) return refused();
        // All entries are decoded before the first is written, so one that cannot be understood
        // gives badAnswer() and no partial output. An empty list is a success that prints nothing.
        const auto entries = entriesOf(reply_.arguments().value(0));
        if (!entries) return badAnswer();
        for (const ListedEntry& entry : *entries) {
            if (!writeOut(listLine(entry))) return outputFailed();
        }
        return succeeded();
    }

    // MARK: The conversation

    /// Calls `method` and keeps the answer; false when it is an error.
    bool call(const QString& method, const QList<QVariant>& arguments) {
        QDBusMessage message =
            QDBusMessage::createMethodCall(ApplicationBusDefaults::serviceName, ApplicationBusDefaults::objectPath,
                                           HistoryBusDefaults::interfaceName, method);
        message.setArguments(arguments);
        // The bus starts Corvale when none runs: the call waits for it.
        message.setAutoStartService(true);
        // Blocks for at most callTimeoutMilliseconds. A timeout or a failed start also comes back
        // as an error message, so refused() has a name and a text to read. The answer of an
        // earlier call is replaced.
        reply_ = bus_.call(message, QDBus::Block, HistoryBusDefaults::callTimeoutMilliseconds);
        return reply_.type() == QDBusMessage::ReplyMessage;
    }

    /// Writes what the file in `answer` holds to standard output, in pieces: data of any size costs
    /// this process one buffer.
    Status copyToOutput(const QVariant& answer) {
        // Two checks: an answer of another type does not convert, and one of the right type can
        // still hold no open descriptor.
        if (!answer.canConvert<QDBusUnixFileDescriptor>()) return badAnswer();
        const QDBusUnixFileDescriptor file = answer.value<QDBusUnixFileDescriptor>();
        if (!file.isValid()) return badAnswer();
        char buffer[65536];
        while (true) {
            // A read may return less than the buffer holds, so only 0 marks the end. 150000 bytes
            // in a regular file typically go out as 65536, 65536 and 18928, and a fourth read
            // returns 0.
            const ssize_t count = ::read(file.fileDescriptor(), buffer, sizeof buffer);
            // A signal interrupted the read before any data came, so nothing is lost by reading
            // again.
            if (count < 0 && errno == EINTR) continue;
            if (count < 0) return failed(posixError(errno, localized(readDataText)).description());
            if (count == 0) return succeeded();
            if (!writeOut(std::string_view(buffer, static_cast<std::size_t>(count)))) return outputFailed();
        }
    }

    static std::optional<std::vector<ListedEntry>> entriesOf(const QVariant& value) {
        // A list of dictionaries comes from the wire as an unread QDBusArgument, hence the test by
        // type; a value that already converts to BusEntries passes by the second test. Anything
        // else is no list of entries.
        if (value.metaType() != QMetaType::fromType<QDBusArgument>() && !value.canConvert<BusEntries>())
            return std::nullopt;
        std::vector<ListedEntry> entries;
        for (const QVariantMap& dictionary : qdbus_cast<BusEntries>(value)) {
            auto entry = listedEntryOf(dictionary);
            if (!entry) return std::nullopt;
            entries.push_back(*std::move(entry));
        }
        return entries;
    }

    static QStringList toStringList(const std::vector<std::string>& texts) {
        QStringList list;
        for (const std::string& text : texts)
            list.push_back(QString::fromStdString(text));
        return list;
    }

    // MARK: Answers to the user

    bool writeOut(std::string_view text) {
        if (auto written = writeAll(STDOUT_FILENO, byteViewOf(text), "write standard output"); !written) {
            // Kept for outputFailed(), which has a meaning only after writeOut() returned false.
            outputError_ = written.error().code;
            return false;
        }
        return true;
    }

    Status outputFailed() {
        // EPIPE means that the reader has gone, as when `corvale list | head -n1` has its line
        // while more is still being written. It gets a text of its own, but the same status as
        // other write failures.
        if (outputError_ == EPIPE) {
            std::cerr << localized(outputClosedText, {word_});
        } else {
            std::cerr << localized(outputFailedText, {word_, std::string(std::strerror(outputError_))});
        }
        return CommandLineDefaults::refusedStatus;
    }

    // Only for use after call() returned false. The error's name tells two cases apart: under
    // errorPrefix the history interface itself refused, and its text is the reason; any other
    // name, such as that of a timeout or a failed start, is reported as an instance that cannot be
    // reached.
    Status refused() {
        const QString name = reply_.errorName();
        const std::string message = reply_.errorMessage().toStdString();
        if (name.startsWith(HistoryBusDefaults::errorPrefix)) return failed(message);
        std::cerr << localized(unreachableText, {word_, message});
        return CommandLineDefaults::refusedStatus;
    }

    Status failed(const std::string& reason) {
        std::cerr << localized(refusedText, {word_, reason});
        return CommandLineDefaults::refusedStatus;
    }

    Status badAnswer() { return failed(localized(badAnswerText)); }

    static Status succeeded() { return CommandLineDefaults::successStatus; }

    const HistoryCommand command_;
    const std::string word_;
    QDBusConnection bus_;
    QDBusMessage reply_;
    int outputError_ = 0;
};

}  // namespace

// SIGPIPE stays ignored for the whole process after this returns, which suits a process that
// carries out one command.
int runHistoryCommand(const HistoryCommand& command, QDBusConnection bus) {
    // A reader that goes away (`corvale get ID | head -c1`) ends the writing with EPIPE, not the process.
    ::signal(SIGPIPE, SIG_IGN);
    // Comes before the client runs: QtDBus has to know BusData to send it for `add`, and
    // BusEntries to read the answer to `search`.
    registerHistoryBusTypes();
    return Client(command, std::move(bus)).run();
}

}  // namespace corvale
