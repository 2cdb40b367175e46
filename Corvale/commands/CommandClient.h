#pragma once

#include "CorvaleCore/app/CommandLine.h"

#include <QDBusConnection>

namespace corvale {

/// Carries out `command` as a client of the running instance's history interface on `bus` (which
/// starts an instance when none runs): what it prints goes to standard output, the reason of a
/// refusal to standard error, in one line. `get` streams the entry's data, `add`, `copy` and
/// `paste` without an id read standard input. Returns the exit status (`CommandLineDefaults`): a
/// request that the instance refused, or an instance that cannot be reached or started, gives
/// `refusedStatus`; standard input that holds no id gives `usageStatus`. Blocks until the answer
/// comes; for the command-line process, never for the tray application. Needs a QCoreApplication.
[[nodiscard]] int runHistoryCommand(const HistoryCommand& command, QDBusConnection bus);

}  // namespace corvale
