#pragma once

#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <iosfwd>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace corvale {

/// One user-visible text. It is looked up by table (the type name followed by "Intl") and key in
/// the gettext catalogues, with the table as message context and the key as message id; the English
/// text is compiled in and used when no catalogue translates the key. Formatted texts mark their
/// arguments as "%1$s" (a string) and "%2$d" (an integer), or "%s" and "%d" in order; "%%" is a
/// percent sign. The comment tells translators what the text is for.
struct LocalizedText {
    std::string_view table;
    std::string_view key;
    std::string_view english;
    std::string_view comment;

    bool operator==(const LocalizedText&) const = default;
};

/// An argument of a formatted text.
using TextArgument = std::variant<std::string, std::int64_t>;

/// The text in the user's language.
[[nodiscard]] std::string localized(const LocalizedText& text);

/// The text in the user's language with its arguments filled in. A translation whose placeholders
/// do not fit the arguments is not used; the English text is.
[[nodiscard]] std::string localized(const LocalizedText& text, std::initializer_list<TextArgument> arguments);

/// `pattern` with its placeholders replaced by `arguments`; nothing when a placeholder is malformed
/// or names an argument that does not exist.
[[nodiscard]] std::optional<std::string> formatText(std::string_view pattern, std::span<const TextArgument> arguments);

/// The folder that holds the catalogues ("<folder>/<language>/LC_MESSAGES/corvale.mo"). By default
/// the installed locale folder found relative to the loaded core library, which also serves the
/// build tree. Call before the first lookup.
void setCatalogFolder(const std::filesystem::path& folder);

/// Makes a table's texts known to the translation template. Each file that defines texts keeps
/// one of these: `const LocalizedTextTable table{{&fileSource, &emptyText}};`.
class LocalizedTextTable {
public:
    explicit LocalizedTextTable(std::initializer_list<const LocalizedText*> texts);
};

/// Every registered text, ordered by table and key.
[[nodiscard]] std::vector<LocalizedText> registeredTexts();

/// Writes the gettext translation template (.pot) of every registered text: context = table,
/// id = key, extracted comment = the developer comment plus the English text.
void writeTranslationTemplate(std::ostream& output);

}  // namespace corvale
