// The window properties that tell which application owns a window (_GTK_APPLICATION_ID,
// _KDE_NET_WM_DESKTOP_FILE, WM_CLASS, _NET_WM_PID, WM_CLIENT_MACHINE) and _NET_ACTIVE_WINDOW, as any
// client may set them, read from GetProperty replies and resolved against desktop entries.
#include "CorvaleCore/platform/x11/X11WindowProperties.h"
#include "CorvaleCore/platform/xdg/ApplicationIdentityResolver.h"
#include "CorvaleCore/platform/xdg/DesktopEntry.h"
#include "fuzz/FuzzInvariant.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <climits>
#include <cstring>
#include <vector>

using namespace corvale;
using namespace corvale::x11;

namespace {

/// The property value of a GetProperty reply that the server built from `input`.
PropertyValue propertyFrom(FuzzedDataProvider& input) {
    constexpr std::uint8_t formats[] = {0, 8, 16, 32};
    const std::uint8_t format = formats[input.ConsumeIntegralInRange<int>(0, 3)];
    const auto type = input.ConsumeIntegralInRange<xcb_atom_t>(0, 40);  // 33 is WINDOW
    std::string value = input.ConsumeRandomLengthString(256);
    const std::size_t unit = format == 0 ? 1 : format / 8;
    // The value must be whole units, as the server sends it, or the check for a value read whole
    // below could not hold. With format 16, 7 bytes become 7 / 2 * 2 = 6; format 0, the reply for
    // a property that is not set, has no value at all.
    value.resize(format == 0 ? 0 : value.size() / unit * unit);

    // The value follows the header directly and the buffer ends with its last byte, without the
    // padding that the length field counts.
    std::vector<std::uint8_t> reply(sizeof(xcb_get_property_reply_t) + value.size());
    xcb_get_property_reply_t header{};
    header.response_type = 1;
    header.format = format;
    header.type = type;
    // The two lengths use different units: 6 bytes of format 16 are 3 elements here, but 2 words
    // of four bytes, rounded up, in the length below.
    header.value_len = static_cast<std::uint32_t>(value.size() / unit);
    header.length = static_cast<std::uint32_t>((value.size() + 3) / 4);
    std::memcpy(reply.data(), &header, sizeof header);
    if (!value.empty()) std::memcpy(reply.data() + sizeof header, value.data(), value.size());
    PropertyValue read = propertyValueOf(reinterpret_cast<const xcb_get_property_reply_t*>(reply.data()));
    fuzz::require(read.bytes == value && read.format == format && read.type == type, "a reply's value is read whole");
    return read;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    WindowIdentityProperties properties;
    // All properties draw on the same input in turn, so reordering these calls changes what a
    // saved input means. Once the input runs out, the rest read as format 0 with no value.
    properties.gtkApplicationId = propertyFrom(input);
    properties.kdeDesktopFile = propertyFrom(input);
    properties.wmClass = propertyFrom(input);
    properties.wmPid = propertyFrom(input);
    properties.clientMachine = propertyFrom(input);
    const PropertyValue active = propertyFrom(input);

    const WindowFacts facts = windowFactsOf(7, properties, "host");
    fuzz::require(facts.pid >= 0, "a process identifier is never negative");
    fuzz::require(facts.hints.wmClassInstance.find('\0') == std::string::npos &&
                      facts.hints.wmClassClass.find('\0') == std::string::npos &&
                      facts.hints.gtkApplicationId.find('\0') == std::string::npos,
                  "texts end at their NUL");
    const ActiveWindow activeWindow = activeWindowOf(active);
    fuzz::require(!activeWindow.window || (activeWindow.isSet && *activeWindow.window != XCB_WINDOW_NONE),
                  "an active window is a window");
    // A window takes four bytes, so a value of 10 bytes may give at most 2.
    fuzz::require(propertyWindows(active).size() <= active.bytes.size() / 4, "no window beyond the value");

    // Resolved against entries named like the properties, so that the lookups find something.
    std::vector<DesktopEntry> entries;
    // Empty hints give entries with empty or repeated ids, which the index has to accept too.
    for (const std::string& id :
         {facts.hints.gtkApplicationId, facts.hints.wmClassClass, std::string("org.app.Editor")}) {
        DesktopEntry entry;
        entry.id = id;
        entry.name = "App";
        // The instance name goes in unquoted, so spaces or quotes in it reach the Exec parsing.
        // The name "editor" gives the program of the process passed below.
        entry.exec = "/usr/bin/" + facts.hints.wmClassInstance + " %U";
        entry.startupWMClass = facts.hints.wmClassInstance;
        entries.push_back(entry);
    }
    const DesktopEntryIndex index(entries, [](std::string_view) { return std::nullopt; });
    const auto identity = resolveApplicationIdentity(index, facts.hints, ProcessExecutables{{"/usr/bin/editor"}});
    // Without hints, the entries' ids are only empty or "org.app.Editor", so no other identity may
    // come out. The KDE name counts as a hint although no entry is named after it.
    const bool hinted = !facts.hints.gtkApplicationId.empty() || !facts.hints.kdeDesktopFile.empty() ||
                        !facts.hints.wmClassInstance.empty() || !facts.hints.wmClassClass.empty();
    fuzz::require(!identity || hinted || identity == "org.app.Editor" || identity->empty(),
                  "an identity comes from a hint or from the process");
    return 0;
}
