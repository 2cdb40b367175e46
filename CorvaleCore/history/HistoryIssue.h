#pragma once

#include "CorvaleCore/coding/CodingValue.h"
#include "CorvaleCore/runtime/Bytes.h"
#include "CorvaleCore/runtime/Result.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace corvale {

/// The one problem of the history that the user is shown. Its JSON form, kept in the warning file
/// across restarts, is {"kind":{"capture":{}},"message":"…"}: "kind" is an object whose one key is
/// the kind's name and whose value is an empty object. A plain value, usable from any thread.
struct HistoryIssue {
    /// What failed.
    enum class Kind { load, write, read, capture };
    static constexpr std::array<Kind, 4> allKinds{Kind::load, Kind::write, Kind::read, Kind::capture};

    Kind kind = Kind::load;
    /// The localised text shown to the user.
    std::string message;

    [[nodiscard]] static std::string_view rawValue(Kind kind);
    [[nodiscard]] static std::optional<Kind> kindFromRawValue(std::string_view rawValue);

    /// The keyed record: "kind" and "message".
    [[nodiscard]] CodingValue encoded() const;
    /// The issue of a keyed record. Fails when a key is missing or has the wrong type, and when "kind"
    /// names no kind or more than one ("Invalid number of keys found, expected one."); other keys, and
    /// keys inside the kind's empty object, are ignored.
    [[nodiscard]] static Result<HistoryIssue> decode(const CodingValue& record);

    /// Compact JSON text of `encoded()`.
    [[nodiscard]] Result<Bytes> encodeJson() const;
    [[nodiscard]] static Result<HistoryIssue> decodeJson(ByteView json);

    bool operator==(const HistoryIssue&) const = default;
};

}  // namespace corvale
