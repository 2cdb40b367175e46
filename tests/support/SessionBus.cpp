/*
 * Starts a bus daemon and waits in the constructor until its address has been read.
 */
#include "tests/support/SessionBus.h"

#include <unistd.h>

#include <stdexcept>

namespace corvale::testing {

SessionBus::SessionBus() {
    auto daemon = ChildProcess::spawn("/usr/bin/dbus-daemon", {"--session", "--nofork", "--print-address=1"});
    if (!daemon) throw std::runtime_error("cannot start dbus-daemon: " + daemon.error().description());
    daemon_.emplace(std::move(*daemon));
    // The daemon prints its address, one line, once it listens.
    char byte = 0;
    // Reading also ends when the daemon exits and closes its output; an empty address then makes
    // the constructor throw.
    while (::read(daemon_->output().get(), &byte, 1) == 1 && byte != '\n')
        address_ += byte;
    if (address_.empty()) throw std::runtime_error("dbus-daemon printed no address");
}

}  // namespace corvale::testing
