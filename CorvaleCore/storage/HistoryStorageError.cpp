#include "CorvaleCore/storage/HistoryStorageError.h"

namespace corvale::HistoryStorageError {

Error failure(std::string message) { return corvaleError(ErrorDomain::storage, std::move(message)); }

}  // namespace corvale::HistoryStorageError
