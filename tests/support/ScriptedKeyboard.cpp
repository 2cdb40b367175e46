/*
 * Builds the fixed layout and records each accepted post as one batch; a refused post returns
 * false and records nothing.
 */
#include "tests/support/ScriptedKeyboard.h"

namespace corvale::testing {

KeyboardLayout ScriptedKeyboard::usLayout() {
    return KeyboardLayout{0, {{8, 54, {"c"}}, {9, 55, {"v"}}, {11, 56, {"b"}}}, 37};
}

bool ScriptedKeyboard::post(std::span<const KeyEvent> events) {
    if (!mayPost) return false;
    posted.emplace_back(events.begin(), events.end());
    return true;
}

}  // namespace corvale::testing
