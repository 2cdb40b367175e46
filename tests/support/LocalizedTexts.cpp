/*
 * Looks texts up by a linear search of the registered ones and fills in arguments; failures come
 * back as readable text in parentheses, so that a comparison in a test shows them.
 */
#include "tests/support/LocalizedTexts.h"

#include "CorvaleCore/runtime/Localization.h"

namespace corvale::testing {

std::string englishText(std::string_view table, std::string_view key) {
    for (const LocalizedText& text : registeredTexts()) {
        if (text.table == table && text.key == key) return std::string(text.english);
    }
    return "(no text " + std::string(table) + "." + std::string(key) + ")";
}

std::string englishText(std::string_view table, std::string_view key, const std::vector<TextArgument>& arguments) {
    return formatText(englishText(table, key), arguments).value_or("(malformed text)");
}

}  // namespace corvale::testing
