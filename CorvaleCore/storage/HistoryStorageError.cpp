/*
 * Builds the storage layer's errors: SQLite failures keep the caller's result code, while
 * self-detected ones go through `corvaleError` under the storage domain.
 */
#include "CorvaleCore/storage/HistoryStorageError.h"

namespace corvale {

Error sqliteError(int resultCode, std::string message) {
    return Error{std::string(ErrorDomain::sqlite), resultCode, std::move(message)};
}

Error HistoryStorageError::failure(std::string message) {
    return corvaleError(ErrorDomain::storage, std::move(message));
}

}  // namespace corvale
