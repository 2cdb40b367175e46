/*
 * Turns raw property values into text, numbers, window lists and identity facts without asking the
 * server. The decoders check the format, and the type where it matters, and give an empty result
 * on a mismatch, so callers need not check first. windowFactsOf() builds on them to describe one
 * window.
 */
#include "CorvaleCore/platform/x11/X11WindowProperties.h"

#include <climits>
#include <cstring>

namespace corvale::x11 {

PropertyValue propertyValueOf(const xcb_get_property_reply_t* reply) {
    if (reply == nullptr) return {};
    // xcb_get_property_value_length counts bytes for every format.
    const auto* data = static_cast<const char*>(xcb_get_property_value(reply));
    const auto length = static_cast<std::size_t>(xcb_get_property_value_length(reply));
    // The bytes are copied, so the value outlives the reply.
    return {reply->type, reply->format, std::string(data, length)};
}

std::string propertyText(const PropertyValue& value) {
    if (value.format != 8) return {};
    // Without a NUL, find() gives npos and the whole text is kept.
    return value.bytes.substr(0, value.bytes.find('\0'));
}

std::optional<std::uint32_t> propertyFirstCardinal(const PropertyValue& value) {
    if (value.format != 32 || value.bytes.size() < sizeof(std::uint32_t)) return std::nullopt;
    std::uint32_t first = 0;
    std::memcpy(&first, value.bytes.data(), sizeof first);
    return first;
}

std::vector<xcb_window_t> propertyWindows(const PropertyValue& value) {
    if (value.format != 32 || value.type != XCB_ATOM_WINDOW) return {};
    // The division drops an incomplete last item: 7 bytes give one window.
    std::vector<xcb_window_t> windows(value.bytes.size() / sizeof(xcb_window_t));
    if (!windows.empty()) std::memcpy(windows.data(), value.bytes.data(), windows.size() * sizeof(xcb_window_t));
    return windows;
}

ActiveWindow activeWindowOf(const PropertyValue& value) {
    // The type decides whether the property counts as set; an empty list or a zero window still
    // means "set, nothing in front".
    if (value.type != XCB_ATOM_WINDOW) return {};
    const std::vector<xcb_window_t> windows = propertyWindows(value);
    if (windows.empty() || windows.front() == XCB_WINDOW_NONE) return {true, std::nullopt};
    return {true, windows.front()};
}

WindowFacts windowFactsOf(xcb_window_t window, const WindowIdentityProperties& properties, std::string_view localHost) {
    WindowFacts facts;
    facts.window = window;
    facts.hints.gtkApplicationId = propertyText(properties.gtkApplicationId);
    facts.hints.kdeDesktopFile = propertyText(properties.kdeDesktopFile);
    if (properties.wmClass.format == 8) {
        const std::string_view wmClass = properties.wmClass.bytes;
        const std::size_t separator = wmClass.find('\0');
        // "ed\0Editor\0" splits at 2 into "ed" and "Editor"; without a separator the whole value
        // is the instance and the class stays empty.
        facts.hints.wmClassInstance = std::string(wmClass.substr(0, separator));
        if (separator != std::string_view::npos) {
            const std::string_view rest = wmClass.substr(separator + 1);
            facts.hints.wmClassClass = std::string(rest.substr(0, rest.find('\0')));
        }
    }
    const std::string machine = propertyText(properties.clientMachine);
    const std::optional<std::uint32_t> pid = propertyFirstCardinal(properties.wmPid);
    // The upper bound keeps the cast to pid_t from turning negative. A client that names no
    // machine counts as local.
    if (pid && *pid > 0 && *pid <= static_cast<std::uint32_t>(INT_MAX) && (machine.empty() || machine == localHost)) {
        facts.pid = static_cast<pid_t>(*pid);
    }
    return facts;
}

}  // namespace corvale::x11
