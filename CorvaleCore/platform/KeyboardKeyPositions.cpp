/*
 * Range-checks a native key code, then leaves the lookup to the XKB table.
 */
#include "CorvaleCore/platform/KeyboardKeyPositions.h"

#include "CorvaleCore/platform/KeyPositions.h"

namespace corvale {

std::optional<std::uint16_t> keyPositionForNativeKeyCode(std::uint32_t nativeKeyCode) {
    // Unchecked, the narrowing cast would turn 0x10037 into 55, the V key.
    if (nativeKeyCode == 0 || nativeKeyCode > 255) return std::nullopt;
    return positionForXkbKeyCode(static_cast<std::uint8_t>(nativeKeyCode));
}

}  // namespace corvale
