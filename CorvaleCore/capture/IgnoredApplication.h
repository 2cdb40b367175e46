#pragma once

#include "CorvaleCore/coding/CodingValue.h"
#include "CorvaleCore/runtime/Bytes.h"
#include "CorvaleCore/runtime/Result.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvale {

/// A rule naming an application whose clipboard activity is not recorded, and when. A plain value,
/// usable from any thread; equal when all three fields are equal.
class IgnoredApplication {
public:
    /// When the rule applies. Coded as its raw value.
    enum class Condition {
        foreground,  // while the application is in front
        running,     // while the application runs, in front or not
    };

    static constexpr std::array<Condition, 2> allConditions = {Condition::foreground, Condition::running};

    [[nodiscard]] static std::string_view rawValue(Condition condition);
    /// The condition with this raw value; nothing for any other string.
    [[nodiscard]] static std::optional<Condition> conditionFromRawValue(std::string_view rawValue);

    /// A rule for `bundleIdentifier`, which loses the white space and newlines at both ends; `name`
    /// is kept as it is.
    IgnoredApplication(std::string_view bundleIdentifier, std::string name,
                       Condition condition = Condition::foreground);

    [[nodiscard]] const std::string& bundleIdentifier() const { return bundleIdentifier_; }
    /// The display name shown in lists and messages.
    [[nodiscard]] const std::string& name() const { return name_; }
    [[nodiscard]] Condition condition() const { return condition_; }
    void setCondition(Condition condition) { condition_ = condition; }

    /// The rule's identity: the lower-cased bundle identifier, so identifiers differing only in case
    /// are one application.
    [[nodiscard]] std::string id() const;

    /// The keyed record {"bundleIdentifier", "name", "condition"}.
    [[nodiscard]] CodingValue encoded() const;
    /// The rule of a keyed record, its strings kept exactly as stored. Fails for a missing key, a
    /// value of the wrong type, or a condition that is not a raw value.
    [[nodiscard]] static Result<IgnoredApplication> decode(const CodingValue& record, std::string_view codingPath = {});

    bool operator==(const IgnoredApplication&) const = default;

private:
    struct Stored {};
    IgnoredApplication(Stored, std::string bundleIdentifier, std::string name, Condition condition);

    std::string bundleIdentifier_;
    std::string name_;
    Condition condition_ = Condition::foreground;
};

/// The JSON bytes of a rule list: an array of rule records, in list order.
[[nodiscard]] Result<Bytes> encodeIgnoredApplications(const std::vector<IgnoredApplication>& rules);

/// The rule list of JSON bytes. One bad record fails the whole list.
[[nodiscard]] Result<std::vector<IgnoredApplication>> decodeIgnoredApplications(ByteView json);

/// `rules` without the rules whose bundle identifier, trimmed of white space and newlines, is empty,
/// and without repeats: of the rules with the same identity (`id()`, the identifier lower-cased as
/// stored), the first is kept, unchanged. The order of the kept rules is preserved.
[[nodiscard]] std::vector<IgnoredApplication> deduplicatedIgnoredApplications(
    const std::vector<IgnoredApplication>& rules);

/// `text` lower-cased by the Unicode rules (independent of the user's language).
[[nodiscard]] std::string lowercasedIdentifier(std::string_view text);

}  // namespace corvale
