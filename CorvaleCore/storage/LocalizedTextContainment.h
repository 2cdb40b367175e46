#pragma once

#include <string>
#include <string_view>

namespace corvale {

/// `text` (UTF-8) in the form in which searches compare it, so that neither case nor accents matter:
/// compatibility forms and case folded (full folding, so "ß" reads as "ss"; in a Turkish or
/// Azerbaijani locale "I" folds to dotless "ı"), invisible formatting characters dropped, and every
/// non-spacing mark removed from its letter ("Café" reads as "cafe"), in composed form. Ill-formed
/// bytes are left as they are. Safe to call from any thread.
[[nodiscard]] std::string foldedForSearch(std::string_view text);

/// A search term prepared once for finding it in many texts, as the user reads text: a text contains
/// the query when its folded form (`foldedForSearch`) contains the query's folded form. A query that
/// folds to nothing is found nowhere. A plain value, usable from any thread.
class LocalizedTextQuery {
public:
    explicit LocalizedTextQuery(std::string_view query) : folded_(foldedForSearch(query)) {}

    /// Whether the UTF-8 `text` contains the query.
    [[nodiscard]] bool isFoundIn(std::string_view text) const;

private:
    std::string folded_;
};

/// Whether the UTF-8 `text` contains `query`, ignoring case and accents (see `LocalizedTextQuery`).
[[nodiscard]] inline bool localizedStandardContains(std::string_view text, std::string_view query) {
    return LocalizedTextQuery(query).isFoundIn(text);
}

}  // namespace corvale
