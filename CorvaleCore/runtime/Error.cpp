/*
 * Builds error values for the program's own domains and for errno. The POSIX path first settles
 * which number to report, then takes both the code and the system's text from it, so the two
 * agree.
 */
#include "CorvaleCore/runtime/Error.h"

#include <cerrno>
#include <cstring>

namespace corvale {

std::optional<CorvaleErrorCode> corvaleErrorCode(int rawValue) {
    if (rawValue == static_cast<int>(CorvaleErrorCode::failure)) {
        return CorvaleErrorCode::failure;
    }
    return std::nullopt;
}

Error corvaleError(std::string_view domain, std::string message) {
    return Error{std::string(domain), static_cast<int>(CorvaleErrorCode::failure), std::move(message)};
}

namespace {

bool isKnownErrorNumber(int errorNumber) {
    // glibc names every errno value it knows and answers nothing for the others.
    return errorNumber > 0 && strerrorname_np(errorNumber) != nullptr;
}

std::string systemDescription(int errorNumber) {
    char buffer[256];
    // This is the GNU strerror_r: it returns the text, which may be a static string and not
    // `buffer`, so only the returned pointer is used.
    return strerror_r(errorNumber, buffer, sizeof buffer);
}

}  // namespace

Error posixError(int errorNumber, std::string_view context, int fallbackErrorNumber) {
    const int code = isKnownErrorNumber(errorNumber) ? errorNumber : fallbackErrorNumber;
    std::string message = context.empty() ? std::string() : std::string(context) + ": ";
    message += systemDescription(code);
    return Error{std::string(ErrorDomain::posix), code, std::move(message)};
}

Error posixError(int errorNumber, std::string_view context) { return posixError(errorNumber, context, EIO); }

}  // namespace corvale
