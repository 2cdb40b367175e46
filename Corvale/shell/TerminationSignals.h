#pragma once

#include "CorvaleCore/runtime/FileDescriptor.h"
#include "CorvaleCore/runtime/Result.h"

#include <functional>
#include <memory>

class QSocketNotifier;

namespace corvale {

/// Turns SIGTERM, SIGINT and SIGHUP into a call on the main thread, so that a signal ends the
/// application through the same termination flow as quitting from the menu. The handler only writes
/// the signal number into a pipe (the self-pipe pattern: nothing else is safe inside a handler);
/// the event loop watches the pipe's read end. At most one instance per process; destroying it puts
/// the default dispositions back. Created, used and destroyed on the main thread.
class TerminationSignals {
public:
    using Handler = std::function<void(int signalNumber)>;

    /// Installs the handlers. Fails when the pipe cannot be made, a handler cannot be installed, or
    /// another instance is installed already.
    [[nodiscard]] static Result<std::unique_ptr<TerminationSignals>> install(Handler handler);
    ~TerminationSignals();

    TerminationSignals(const TerminationSignals&) = delete;
    TerminationSignals& operator=(const TerminationSignals&) = delete;

private:
    TerminationSignals(FileDescriptor readEnd, FileDescriptor writeEnd, Handler handler);
    void drain();

    FileDescriptor readEnd_;
    FileDescriptor writeEnd_;
    Handler handler_;
    std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace corvale
