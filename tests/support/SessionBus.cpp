#include "tests/support/SessionBus.h"

#include "tests/support/FileTrees.h"

#include <unistd.h>

#include <stdexcept>

namespace corvale::testing {

SessionBus::SessionBus() : SessionBus(Configuration{}) {}

SessionBus::SessionBus(const Configuration& configuration) {
    // The desktop's session bus, with the services and users the test asks for.
    std::string config =
        "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
        " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
        "<busconfig>\n"
        "  <type>session</type>\n";
    // A socket that other users may open too, when they are admitted.
    if (!configuration.admitsEveryUser) config += "  <keep_umask/>\n";
    config +=
        "  <listen>unix:tmpdir=/tmp</listen>\n"
        "  <auth>EXTERNAL</auth>\n";
    if (configuration.serviceFolder)
        config += "  <servicedir>" + configuration.serviceFolder->string() + "</servicedir>\n";
    config +=
        "  <policy context=\"default\">\n"
        "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
        "    <allow eavesdrop=\"true\"/>\n"
        "    <allow own=\"*\"/>\n";
    if (configuration.admitsEveryUser) config += "    <allow user=\"*\"/>\n";
    config += "  </policy>\n</busconfig>\n";
    const auto file = folder_ / "session.conf";
    writeFile(file, config);

    auto daemon = ChildProcess::spawn("/usr/bin/dbus-daemon",
                                      {"--config-file=" + file.string(), "--nofork", "--print-address=1"});
    if (!daemon) throw std::runtime_error("cannot start dbus-daemon: " + daemon.error().description());
    daemon_.emplace(std::move(*daemon));
    // The daemon prints its address, one line, once it listens.
    char byte = 0;
    while (::read(daemon_->output().get(), &byte, 1) == 1 && byte != '\n')
        address_ += byte;
    if (address_.empty()) throw std::runtime_error("dbus-daemon printed no address");
}

}  // namespace corvale::testing
