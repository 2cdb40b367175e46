/*
 * Generates numbered lines until the requested size is reached.
 */
#include "tests/support/SampleText.h"

namespace corvale::testing {

std::string numberedLines(std::size_t size, std::string_view ending) {
    std::string text;
    text.reserve(size + 64);
    for (std::size_t line = 0; text.size() < size; ++line) {
        text += "line " + std::to_string(line) + " of the clipboard";
        text += ending;
        text += '\n';
    }
    // Cuts to the exact size, so the last line may lose its ending or stop within a multi-byte
    // character.
    text.resize(size);
    return text;
}

}  // namespace corvale::testing
