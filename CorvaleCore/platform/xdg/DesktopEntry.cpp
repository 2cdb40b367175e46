/*
 * Reads desktop files and converts their values in both directions. A file's text is loaded with a
 * size limit, then parsed line by line into a DesktopEntry, with the string escapes resolved on
 * the way. The Exec value goes through a second, separate layer of quoting and field codes when it
 * is split into arguments, from which the started program is picked and looked up on disk. The two
 * writing functions at the end produce text that these readers turn back into the same value.
 */
#include "CorvaleCore/platform/xdg/DesktopEntry.h"

#include "CorvaleCore/platform/ChildProcess.h"
#include "CorvaleCore/runtime/Utf8.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <clocale>
#include <cstdlib>
#include <fstream>
#include <ranges>
#include <sstream>
#include <utility>

namespace corvale {
namespace {

constexpr std::string_view mainGroup = "[Desktop Entry]";

// Desktop files are small; anything larger is not one and is left unread.
constexpr std::uintmax_t maximumDesktopFileBytes = 1 << 20;

/// The suffixes of localised keys ("Name[de_DE]") that fit `locale`, the best first; empty for the
/// untranslated locales.
std::vector<std::string> localeKeySuffixes(std::string_view locale) {
    std::string_view modifier;
    // The modifier is cut off first because it follows the encoding: in "de_DE.UTF-8@euro",
    // cutting at the dot first would lose "@euro" as well.
    if (const auto at = locale.find('@'); at != std::string_view::npos) {
        modifier = locale.substr(at);
        locale = locale.substr(0, at);
    }
    // Without a dot, find gives npos and substr keeps the whole text.
    locale = locale.substr(0, locale.find('.'));  // the encoding does not take part
    std::string_view language = locale;
    std::string_view country;
    if (const auto underscore = locale.find('_'); underscore != std::string_view::npos) {
        language = locale.substr(0, underscore);
        country = locale.substr(underscore);
    }
    if (language.empty() || language == "C" || language == "POSIX") return {};
    std::vector<std::string> suffixes;
    // The country still carries its "_" and the modifier its "@", so the parts are simply joined.
    // "de_DE.UTF-8@euro" gives "de_DE@euro", "de_DE", "de@euro" and "de", in that order; "de"
    // gives just "de".
    const std::string withCountry = std::string(language).append(country);
    if (!country.empty() && !modifier.empty()) suffixes.push_back(withCountry + std::string(modifier));
    if (!country.empty()) suffixes.push_back(withCountry);
    if (!modifier.empty()) suffixes.push_back(std::string(language).append(modifier));
    suffixes.emplace_back(language);
    return suffixes;
}

std::string_view trimmed(std::string_view text) {
    // The carriage return counts as blank so that files with CRLF line ends parse like the others.
    const auto isBlank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
    while (!text.empty() && isBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

// The escapes of string values: \s \n \t \r \\; any other backslash stays as it is.
std::string unescaped(std::string_view value) {
    std::string result;
    result.reserve(value.size());
    for (std::size_t index = 0; index < value.size(); ++index) {
        // A backslash at the very end has nothing to escape and is kept.
        if (value[index] != '\\' || index + 1 == value.size()) {
            result += value[index];
            continue;
        }
        // Stepping over the escaped character keeps it from being read again: two backslashes
        // followed by "n" give one backslash and an "n", not a line feed.
        switch (value[++index]) {
            case 's':
                result += ' ';
                break;
            case 'n':
                result += '\n';
                break;
            case 't':
                result += '\t';
                break;
            case 'r':
                result += '\r';
                break;
            case '\\':
                result += '\\';
                break;
            default:
                result += '\\';
                result += value[index];
        }
    }
    return result;
}

bool isTrue(std::string_view value) { return value == "true" || value == "1"; }

bool isAssignment(std::string_view argument) {
    const std::size_t equals = argument.find('=');
    if (equals == 0 || equals == std::string_view::npos) return false;
    // The character is taken as unsigned because std::isalnum is undefined for negative values.
    // "A_1=x" is an assignment; "=x" and "--opt=x" are not.
    return std::ranges::all_of(argument.substr(0, equals), [](unsigned char c) { return std::isalnum(c) || c == '_'; });
}

}  // namespace

std::optional<std::string> readDesktopFile(const std::filesystem::path& path) {
    std::error_code error;
    // The regular-file check comes first so that a pipe or device is never opened. When file_size
    // fails it returns the largest possible value, so that case is refused too.
    if (!std::filesystem::is_regular_file(path, error) ||
        std::filesystem::file_size(path, error) > maximumDesktopFileBytes || error) {
        return std::nullopt;
    }
    std::ifstream stream(path, std::ios::binary);
    if (!stream) return std::nullopt;
    std::ostringstream contents;
    contents << stream.rdbuf();
    if (stream.bad()) return std::nullopt;
    // Calling str() on the moved stream hands over its buffer instead of copying it.
    return std::move(contents).str();
}

std::optional<DesktopEntry> parseDesktopEntry(std::string_view text, std::string id, std::string_view messagesLocale) {
    const std::vector<std::string> nameSuffixes = localeKeySuffixes(messagesLocale);
    std::optional<std::string> localizedName;
    // The rank is a position in nameSuffixes. For "de_DE", a "Name[de]" line sets it to 1 and a
    // later "Name[de_DE]" replaces the name with rank 0; in the opposite order the second line is
    // ignored.
    std::size_t localizedNameRank = nameSuffixes.size();  // lower is better; size() means none yet
    DesktopEntry entry;
    entry.id = std::move(id);
    bool sawGroup = false;
    bool inGroup = false;
    std::optional<std::string> type;
    // Only the keys read here can repeat to any effect, so only they are remembered: a file of many
    // keys costs time in proportion to its length.
    constexpr std::array<std::string_view, 9> readKeys{
        "Type", "Name", "Exec", "TryExec", "StartupWMClass", "Hidden", "NoDisplay", "X-GNOME-Autostart-enabled",
        "Icon"};
    std::array<bool, readKeys.size()> seen{};
    for (const auto piece : text | std::views::split('\n')) {
        const std::string_view line = trimmed(std::string_view(piece.begin(), piece.end()));
        if (line.empty() || line.front() == '#') continue;
        // Tested before the search for "=", so a group header that contains one is not taken for a
        // key.
        if (line.front() == '[' && line.back() == ']') {
            // Only the first [Desktop Entry] group counts; a repeated one is as malformed as any.
            inGroup = line == mainGroup && !sawGroup;
            sawGroup = sawGroup || inGroup;
            continue;
        }
        if (!inGroup) continue;
        const std::size_t equals = line.find('=');
        if (equals == std::string_view::npos) continue;
        const std::string_view key = trimmed(line.substr(0, equals));
        if (key.starts_with("Name[") && key.ends_with(']')) {
            // Drops the five characters of "Name[" and the closing bracket: "Name[de]" has 8
            // characters, so 2 are taken from position 5, which is "de".
            const std::string_view suffix = key.substr(5, key.size() - 6);
            // A language that does not fit gets the rank size(), which can never be better than
            // the current one, so the check below skips it.
            const auto rank = static_cast<std::size_t>(std::ranges::find(nameSuffixes, suffix) - nameSuffixes.begin());
            // Strictly better only: the first of repeated keys counts.
            if (rank >= localizedNameRank) continue;
            std::string value = unescaped(trimmed(line.substr(equals + 1)));
            // A broken translation leaves the plain name to stand.
            if (value.empty() || !isValidUtf8(value)) continue;
            localizedName = std::move(value);
            localizedNameRank = rank;
            continue;
        }
        const auto known = std::ranges::find(readKeys, key);
        if (known == readKeys.end()) continue;  // other localised variants ("Icon[de]") and keys not needed
        bool& alreadySeen = seen[static_cast<std::size_t>(known - readKeys.begin())];
        if (alreadySeen) continue;  // the first of repeated keys counts
        // Set before the value is looked at, so an empty or odd first value still shuts out later
        // lines with the same key.
        alreadySeen = true;
        std::string value = unescaped(trimmed(line.substr(equals + 1)));
        // The defaults differ: Hidden and NoDisplay need "true" or "1" to be on, while the
        // autostart key turns the entry off for exactly "false" and leaves it on for any other
        // text.
        if (key == "Type")
            type = std::move(value);
        else if (key == "Name")
            entry.name = std::move(value);
        else if (key == "Exec")
            entry.exec = std::move(value);
        else if (key == "TryExec")
            entry.tryExec = std::move(value);
        else if (key == "StartupWMClass")
            entry.startupWMClass = std::move(value);
        else if (key == "Hidden")
            entry.hidden = isTrue(value);
        else if (key == "NoDisplay")
            entry.noDisplay = isTrue(value);
        else if (key == "X-GNOME-Autostart-enabled")
            entry.autostartEnabled = value != "false";
        else if (key == "Icon")
            entry.icon = std::move(value);
    }
    // A Hidden entry needs neither type nor name: it only masks entries of the same id.
    if (!sawGroup) return std::nullopt;
    if (entry.hidden) return entry;
    // A missing Type fails here as well, because an empty optional is unequal to any string.
    if (type != "Application" || entry.name.empty()) return std::nullopt;
    // Applied after the check on purpose: a translated name does not make up for a missing plain
    // Name.
    if (localizedName) entry.name = *std::move(localizedName);
    return entry;
}

std::string messagesLocale() {
    // A null second argument asks for the current locale without changing it. The result is copied
    // into a string because a later setlocale call may overwrite the C library's buffer.
    const char* name = std::setlocale(LC_MESSAGES, nullptr);
    return name ? name : "C";
}

std::vector<std::string> execArguments(std::string_view exec) {
    std::vector<std::string> arguments;
    std::string current;
    // Tracks whether an argument has begun, apart from its text, because a field code or an
    // opening quote begins one without adding a character.
    bool inArgument = false;
    bool quoted = false;
    for (std::size_t index = 0; index < exec.size(); ++index) {
        const char c = exec[index];
        // Inside quotes a backslash escapes only the double quote, backquote, dollar sign and
        // backslash; before any other character it stays. Blanks are plain text here, and so is a
        // single "%".
        if (quoted) {
            if (c == '"') {
                quoted = false;
            } else if (c == '\\' && index + 1 < exec.size() &&
                       std::string_view("\"`$\\").find(exec[index + 1]) != std::string_view::npos) {
                current += exec[++index];
            } else if (c == '%' && index + 1 < exec.size() && exec[index + 1] == '%') {
                current += '%';
                ++index;
            } else {
                current += c;
            }
            continue;
        }
        if (c == ' ' || c == '\t' || c == '\n') {
            // The exchange takes the finished argument and leaves an empty one for the next.
            if (inArgument) arguments.push_back(std::exchange(current, {}));
            inArgument = false;
            continue;
        }
        inArgument = true;
        // A quote does not end the argument, so a"b c"d becomes the single argument "ab cd".
        // Outside quotes a field code disappears with both its characters: "--at=%%5 %U" gives
        // "--at=%5" alone, since "%U" leaves nothing behind. A "%" at the very end has no code
        // after it and is kept.
        if (c == '"') {
            quoted = true;
        } else if (c == '%' && index + 1 < exec.size()) {
            // Field codes stand for what the launcher fills in; a program never sees them.
            if (exec[++index] == '%') current += '%';
        } else {
            current += c;
        }
    }
    if (quoted) return {};
    if (inArgument && !current.empty()) arguments.push_back(std::move(current));
    // An argument that consisted only of field codes ("%U") is no argument.
    std::erase_if(arguments, [](const std::string& argument) { return argument.empty(); });
    return arguments;
}

std::optional<std::string> execProgram(std::string_view exec) {
    const std::vector<std::string> arguments = execArguments(exec);
    auto argument = arguments.begin();
    // For "/usr/bin/env A=1 prog %f" the prefix and the assignment are skipped and "prog" is the
    // result. Without an env prefix, a first argument that looks like an assignment is taken as
    // the program.
    if (argument != arguments.end() && (*argument == "env" || argument->ends_with("/env"))) {
        ++argument;
        while (argument != arguments.end() && (argument->starts_with('-') || isAssignment(*argument)))
            ++argument;
    }
    if (argument == arguments.end()) return std::nullopt;
    return *argument;
}

std::optional<std::filesystem::path> programOnPath(std::string_view program) {
    if (program.empty()) return std::nullopt;
    // As in a shell, a name with a slash is not searched for in the folders of $PATH.
    if (program.find('/') != std::string_view::npos) {
        if (isExecutableFile(program)) return std::filesystem::path(program);
        return std::nullopt;
    }
    const char* path = std::getenv("PATH");
    // The default list serves only when PATH is unset; a PATH that is set but empty names no
    // folders, and nothing is found.
    const std::string_view folders = path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin";
    for (const auto piece : folders | std::views::split(':')) {
        const std::string_view folder(piece.begin(), piece.end());
        // Shells read an empty piece as the current folder; here it is skipped.
        if (folder.empty()) continue;
        const std::filesystem::path candidate = std::filesystem::path(folder) / program;
        if (isExecutableFile(candidate)) return candidate;
    }
    return std::nullopt;
}

std::string quotedExecArgument(std::string_view argument) {
    std::string quoted = "\"";
    for (const char c : argument) {
        // Each pair matches what execArguments undoes inside quotes: the text 5% $x is written as
        // "5%% \$x" and read back unchanged.
        if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
        if (c == '%') quoted += '%';
        quoted += c;
    }
    quoted += '"';
    return quoted;
}

std::optional<std::string> escapedStringValue(std::string_view value) {
    if (!isValidUtf8(value)) return std::nullopt;
    std::string escaped;
    escaped.reserve(value.size());
    for (const char c : value) {
        switch (c) {
            case '\\':
                escaped += "\\\\";
                break;
            case '\n':
                escaped += "\\n";
                break;
            case '\t':
                escaped += "\\t";
                break;
            case '\r':
                escaped += "\\r";
                break;
            default:
                // The cast matters where char is signed: the bytes of multi-byte UTF-8 characters
                // would be negative there and be refused as control characters.
                if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return std::nullopt;
                escaped += c;
        }
    }
    // Readers trim blanks at both ends of a value; escaped ones stay.
    if (escaped.starts_with(' ')) escaped.replace(0, 1, "\\s");
    // A value of one space has already become "\s" above and no longer ends with a space, so it is
    // not escaped twice. One escape at each end is enough, because trimming stops at the
    // backslash.
    if (escaped.ends_with(' ')) escaped.replace(escaped.size() - 1, 1, "\\s");
    return escaped;
}

}  // namespace corvale
