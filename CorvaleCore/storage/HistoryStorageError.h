#pragma once

#include "CorvaleCore/runtime/Error.h"

#include <string>

namespace corvale {

namespace ErrorDomain {
/// Failures the storage engine detects itself.
inline constexpr std::string_view storage = "Corvale.Storage";
/// Failures of the history database, with SQLite's own result code.
inline constexpr std::string_view sqlite = "Corvale.SQLite";
/// Failures of bounded file copies (BoundedFileCopy).
inline constexpr std::string_view fileCache = "Corvale.FileCache";
/// Refusals of history recovery (HistoryRecoveryService::Refusal, the refusal's value as code).
inline constexpr std::string_view historyRecoveryRefusal = "Corvale.HistoryRecoveryService.Refusal";
}  // namespace ErrorDomain

/// An error of the SQLite domain carrying SQLite's own result code.
[[nodiscard]] Error sqliteError(int resultCode, std::string message);

namespace HistoryStorageError {

/// The error for a failure that the storage engine detects itself (as opposed to one passed up from
/// the file system, SQLite or the JSON coder): domain "Corvale.Storage", code
/// `CorvaleErrorCode::failure`, and `message`, already localised.
[[nodiscard]] Error failure(std::string message);

}  // namespace HistoryStorageError

}  // namespace corvale
