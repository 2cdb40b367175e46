/*
 * Looks texts up through gettext, fills in their arguments and lists the registered ones for
 * translators. The first lookup binds the text domain to a folder; each lookup then asks by table
 * and key and falls back to the compiled-in English. Folder, bound flag and registered pointers
 * share one object behind a mutex, and setting a folder clears the flag so that the next lookup
 * binds again. Registration keeps pointers, so registered texts must outlive any later listing.
 */
#include "CorvaleCore/runtime/Localization.h"

#include "CorvaleCore/runtime/ApplicationIdentity.h"

#include <dlfcn.h>
#include <libintl.h>

#include <algorithm>
#include <charconv>
#include <mutex>
#include <ostream>

#ifndef CORVALE_LOCALE_DIR_FROM_LIBRARY
#define CORVALE_LOCALE_DIR_FROM_LIBRARY "../share/locale"
#endif

namespace corvale {

namespace {

struct Catalog {
    std::mutex mutex;
    std::filesystem::path folder;
    bool bound = false;
    std::vector<const LocalizedText*> registered;
};

// The function-local static is built on first use, so tables constructed during static
// initialisation can register whatever the order of their files.
Catalog& catalog() {
    static Catalog instance;
    return instance;
}

std::filesystem::path defaultCatalogFolder() {
    Dl_info info{};
    // dladdr maps an address to the file it was loaded from, so this function's own address finds
    // the library that contains it.
    if (dladdr(reinterpret_cast<void*>(&defaultCatalogFolder), &info) == 0 || info.dli_fname == nullptr) {
        return {};
    }
    std::error_code error;
    const auto library = std::filesystem::canonical(info.dli_fname, error);
    if (error) return {};
    // With the default suffix, a library in /usr/lib gives /usr/lib/../share/locale, normalised to
    // /usr/share/locale.
    return (library.parent_path() / CORVALE_LOCALE_DIR_FROM_LIBRARY).lexically_normal();
}

void bindCatalogOnce() {
    Catalog& shared = catalog();
    std::lock_guard lock(shared.mutex);
    if (shared.bound) return;
    if (shared.folder.empty()) shared.folder = defaultCatalogFolder();
    const std::string domain(textDomain);
    bindtextdomain(domain.c_str(), shared.folder.c_str());
    bind_textdomain_codeset(domain.c_str(), "UTF-8");
    shared.bound = true;
}

/// The translation of `text`, or its English text when no catalogue has one.
std::string translatedPattern(const LocalizedText& text) {
    bindCatalogOnce();
    // gettext separates message context and id with EOT.
    const std::string messageId = std::string(text.table) + '\004' + std::string(text.key);
    const std::string domain(textDomain);
    const char* translation = dgettext(domain.c_str(), messageId.c_str());
    // dgettext hands back the pointer it was given when it finds no translation; comparing the
    // contents also treats a translation equal to the id as missing.
    if (translation == messageId.c_str() || messageId == translation) return std::string(text.english);
    return translation;
}

void appendArgument(std::string& output, const TextArgument& argument) {
    if (const auto* text = std::get_if<std::string>(&argument)) {
        output += *text;
    } else {
        output += std::to_string(std::get<std::int64_t>(argument));
    }
}

void writePoString(std::ostream& output, std::string_view text) {
    output << '"';
    for (char c : text) {
        switch (c) {
            case '"':
                output << "\\\"";
                break;
            case '\\':
                output << "\\\\";
                break;
            case '\n':
                output << "\\n";
                break;
            case '\t':
                output << "\\t";
                break;
            default:
                output << c;
        }
    }
    output << '"';
}

}  // namespace

std::optional<std::string> formatText(std::string_view pattern, std::span<const TextArgument> arguments) {
    std::string output;
    output.reserve(pattern.size());
    std::size_t nextSequential = 0;
    for (std::size_t index = 0; index < pattern.size(); ++index) {
        if (pattern[index] != '%') {
            output.push_back(pattern[index]);
            continue;
        }
        if (++index >= pattern.size()) return std::nullopt;
        if (pattern[index] == '%') {
            output.push_back('%');
            continue;
        }
        // A positional placeholder uses up a sequential number too: in "%2$s %s" the second
        // placeholder takes the second argument.
        std::size_t argumentIndex = nextSequential++;
        if (pattern[index] >= '1' && pattern[index] <= '9') {
            std::size_t position = 0;
            const auto [end, error] =
                std::from_chars(pattern.data() + index, pattern.data() + pattern.size(), position);
            // The digits must be followed by "$" and not end the pattern, so "%1s" is rejected
            // here.
            if (error != std::errc() || end == pattern.data() + pattern.size() || *end != '$') return std::nullopt;
            index = static_cast<std::size_t>(end - pattern.data()) + 1;
            if (index >= pattern.size()) return std::nullopt;
            argumentIndex = position - 1;
        }
        // Either letter fits either kind of argument, since the variant's content decides how it
        // is written. "%0$s" also ends here, because "0" is neither a position nor a type letter.
        if ((pattern[index] != 's' && pattern[index] != 'd') || argumentIndex >= arguments.size()) {
            return std::nullopt;
        }
        appendArgument(output, arguments[argumentIndex]);
    }
    return output;
}

std::string localized(const LocalizedText& text) { return translatedPattern(text); }

std::string localized(const LocalizedText& text, std::initializer_list<TextArgument> arguments) {
    const std::span<const TextArgument> argumentList(arguments.begin(), arguments.size());
    // Tries the translation, then the English pattern, and at last returns the English pattern
    // unfilled, so the caller gets a text even when the arguments fit neither.
    if (auto formatted = formatText(translatedPattern(text), argumentList)) return *std::move(formatted);
    if (auto formatted = formatText(text.english, argumentList)) return *std::move(formatted);
    return std::string(text.english);
}

void setCatalogFolder(const std::filesystem::path& folder) {
    Catalog& shared = catalog();
    std::lock_guard lock(shared.mutex);
    shared.folder = folder;
    shared.bound = false;
}

LocalizedTextTable::LocalizedTextTable(std::initializer_list<const LocalizedText*> texts) {
    Catalog& shared = catalog();
    std::lock_guard lock(shared.mutex);
    shared.registered.insert(shared.registered.end(), texts.begin(), texts.end());
}

std::vector<LocalizedText> registeredTexts() {
    std::vector<LocalizedText> texts;
    {
        Catalog& shared = catalog();
        // The lock covers only the copying; sorting works on the copies.
        std::lock_guard lock(shared.mutex);
        for (const LocalizedText* text : shared.registered)
            texts.push_back(*text);
    }
    // unique removes only neighbouring duplicates, so sorting must come first. It compares whole
    // texts, so two that share table and key but differ in English or comment both stay.
    std::ranges::sort(texts, {}, [](const LocalizedText& text) { return std::pair(text.table, text.key); });
    const auto [first, last] = std::ranges::unique(texts);
    texts.erase(first, last);
    return texts;
}

void writeTranslationTemplate(std::ostream& output) {
    output << "msgid \"\"\nmsgstr \"\"\n\"Content-Type: text/plain; charset=UTF-8\\n\"\n";
    for (const LocalizedText& text : registeredTexts()) {
        output << "\n#. " << text.comment << "\n#. English: " << text.english << "\nmsgctxt ";
        writePoString(output, text.table);
        output << "\nmsgid ";
        writePoString(output, text.key);
        output << "\nmsgstr \"\"\n";
    }
}

}  // namespace corvale
