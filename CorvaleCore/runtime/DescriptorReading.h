#pragma once

#include "CorvaleCore/runtime/Bytes.h"
#include "CorvaleCore/runtime/FileDescriptor.h"
#include "CorvaleCore/runtime/MainQueue.h"
#include "CorvaleCore/runtime/Result.h"
#include "CorvaleCore/runtime/TaskRunner.h"

#include <cstddef>
#include <functional>

namespace corvale {

/// Reads `descriptor`, which another process feeds (a pipe, a socket, a file), to its end on
/// `runner`, without ever blocking the runner: one read each time the descriptor is readable, and the
/// descriptor's own flags are left alone (it may share them with the other process's terminal).
/// Fails with EFBIG once more than `byteLimit` bytes have arrived, with ETIMEDOUT when `idleLimit`
/// passes on the runner's clock without a byte or the end, and with the POSIX error of a failed read;
/// `context` ("read the data to add") prefixes the error. `completion` is called once, on
/// `mainQueue`, and not at all when the runner ends first. Any thread.
void readToEnd(TaskRunner& runner, MainQueue& mainQueue, FileDescriptor descriptor, std::size_t byteLimit,
               Duration idleLimit, std::string context, std::function<void(Result<Bytes>)> completion);

}  // namespace corvale
