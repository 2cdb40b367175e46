/*
 * Carries signal numbers from a signal handler to the event loop through a pipe. install() stores
 * the write end in signalPipe before it sets the first handler, since a signal may arrive at once.
 * writeSignalToPipe() then writes one byte per signal, and the notifier has drain() pass each byte
 * to the callback. Teardown goes the other way: default dispositions first, then signalPipe, and
 * the pipe itself last.
 */
#include "Corvale/shell/TerminationSignals.h"

#include <QSocketNotifier>

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>

namespace corvale {

namespace {

constexpr std::array handledSignals{SIGTERM, SIGINT, SIGHUP};

/// The write end of the installed instance's pipe, -1 when none is installed.
std::atomic<int> signalPipe{-1};

extern "C" void writeSignalToPipe(int signalNumber) {
    // The signal may interrupt code that is about to read errno, which write() can change.
    const int savedErrno = errno;
    const unsigned char byte = static_cast<unsigned char>(signalNumber);
    // A full pipe already holds a pending request to terminate; dropping this one loses nothing.
    [[maybe_unused]] const auto written = ::write(signalPipe.load(), &byte, 1);
    errno = savedErrno;
}

void restoreDefaults() {
    for (const int signalNumber : handledSignals)
        std::signal(signalNumber, SIG_DFL);
}

}  // namespace

Result<std::unique_ptr<TerminationSignals>> TerminationSignals::install(Handler handler) {
    if (signalPipe.load() >= 0) return fail(posixError(EBUSY, "install termination signal handlers"));
    int ends[2];
    // Without O_NONBLOCK a full pipe would block the handler, and drain() would hang once it had
    // read the last byte.
    if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) return fail(posixError(errno, "pipe for termination signals"));
    FileDescriptor readEnd(ends[0]);
    FileDescriptor writeEnd(ends[1]);
    signalPipe = writeEnd.get();

    struct sigaction action {};
    action.sa_handler = writeSignalToPipe;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signalNumber : handledSignals) {
        if (::sigaction(signalNumber, &action, nullptr) != 0) {
            // Kept before the clean-up, whose own calls could overwrite errno.
            const int error = errno;
            restoreDefaults();
            signalPipe = -1;
            return fail(posixError(error, "sigaction for termination signals"));
        }
    }
    return std::unique_ptr<TerminationSignals>(
        new TerminationSignals(std::move(readEnd), std::move(writeEnd), std::move(handler)));
}

TerminationSignals::TerminationSignals(FileDescriptor readEnd, FileDescriptor writeEnd, Handler handler)
    : readEnd_(std::move(readEnd)), writeEnd_(std::move(writeEnd)), handler_(std::move(handler)) {
    // Uses the member, as the parameter has been moved from. The notifier is declared last and so
    // destroyed first, while the descriptor it watches is still there.
    notifier_ = std::make_unique<QSocketNotifier>(readEnd_.get(), QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(), [this] { drain(); });
}

TerminationSignals::~TerminationSignals() {
    restoreDefaults();
    signalPipe = -1;
}

void TerminationSignals::drain() {
    std::array<unsigned char, 64> bytes{};
    while (true) {
        const auto count = ::read(readEnd_.get(), bytes.data(), bytes.size());
        if (count <= 0) return;  // empty (EAGAIN) or, impossibly, closed
        for (ssize_t index = 0; index < count; ++index)
            handler_(bytes[static_cast<std::size_t>(index)]);
    }
}

}  // namespace corvale
