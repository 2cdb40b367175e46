#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace corvale {

/// The one error code that Corvale's own error domains use.
enum class CorvaleErrorCode : int { failure = 1 };

/// The code for a raw value, or nothing when the value is not a Corvale error code.
[[nodiscard]] std::optional<CorvaleErrorCode> corvaleErrorCode(int rawValue);

/// Error domains. Corvale's own domains use `CorvaleErrorCode::failure`; the SQLite domain carries
/// SQLite's result code and the POSIX domain carries errno.
namespace ErrorDomain {
inline constexpr std::string_view capture = "Corvale.Capture";
inline constexpr std::string_view storage = "Corvale.Storage";
inline constexpr std::string_view fileCache = "Corvale.FileCache";
inline constexpr std::string_view restart = "Corvale.Restart";
inline constexpr std::string_view sqlite = "Corvale.SQLite";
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

/// An error of the SQLite domain carrying SQLite's own result code.
[[nodiscard]] Error sqliteError(int resultCode, std::string message);

}  // namespace corvale
