#include "tests/support/LocalizedTexts.h"

namespace corvale::testing {

std::string englishText(std::string_view table, std::string_view key, const std::vector<TextArgument>& arguments) {
    for (const LocalizedText& text : registeredTexts()) {
        if (text.table == table && text.key == key) {
            return formatText(text.english, arguments).value_or("(malformed " + std::string(key) + ")");
        }
    }
    return "(no text " + std::string(table) + "/" + std::string(key) + ")";
}

}  // namespace corvale::testing
