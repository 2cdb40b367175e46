#pragma once

#include "CorvaleCore/runtime/Error.h"

#include <string>

namespace corvale::HistoryStorageError {

/// The error for a failure that the storage engine detects itself (as opposed to one passed up from
/// the file system, SQLite or the JSON coder): domain "Corvale.Storage", code
/// `CorvaleErrorCode::failure`, and `message`, already localised.
[[nodiscard]] Error failure(std::string message);

}  // namespace corvale::HistoryStorageError
