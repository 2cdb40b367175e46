#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace corvale {

/// The one error code that Corvale's own error domains use.
enum class CorvaleErrorCode : int { failure = 1 };

/// The code for a raw value, or nothing when the value is not a Corvale error code.
[[nodiscard]] std::optional<CorvaleErrorCode> corvaleErrorCode(int rawValue);

/// Error domains. Each layer declares its own beside its code (the capture layer "Corvale.Capture",
/// storage "Corvale.Storage" and "Corvale.SQLite", …); Corvale's own domains use
/// `CorvaleErrorCode::failure`. The POSIX domain, shared by every layer, carries errno.
namespace ErrorDomain {
inline constexpr std::string_view posix = "POSIX";
}  // namespace ErrorDomain

/// A failure as the user may see it: where it comes from, its code, and an already localised message.
struct Error {
    std::string domain;
    int code = 0;
    std::string message;

    /// The localised description, the text that replaces "%s" in log messages.
    [[nodiscard]] const std::string& description() const { return message; }

    bool operator==(const Error&) const = default;
};

/// An error of one of Corvale's own domains, with the code `CorvaleErrorCode::failure`.
[[nodiscard]] Error corvaleError(std::string_view domain, std::string message);

/// The POSIX error for `errorNumber`; when that is not a known errno value, the error for
/// `fallbackErrorNumber` instead. `context` names the failing call and its object, for example
/// "open /home/u/.local/share/Corvale/history.lock", and prefixes the system's own description.
[[nodiscard]] Error posixError(int errorNumber, std::string_view context, int fallbackErrorNumber);

/// The POSIX error for `errorNumber`, EIO when that is not a known errno value.
[[nodiscard]] Error posixError(int errorNumber, std::string_view context);

}  // namespace corvale
