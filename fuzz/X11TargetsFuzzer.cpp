// The TARGETS list an owner answers with: the atom names the server gives for it (raw bytes, NUL
// separated here), read as texts and planned. Every name must become UTF-8 text that offers the name
// again, and the plan must read each representation once, from a target the owner listed.
#include "CorvaleCore/model/ClipboardItem.h"
#include "CorvaleCore/platform/x11/X11ClipboardFormats.h"
#include "CorvaleCore/runtime/Utf8.h"
#include "fuzz/FuzzInvariant.h"

#include <algorithm>
#include <set>

using namespace corvale;
using namespace corvale::x11;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::string> names;
    std::string_view rest = fuzz::inputText(data, size);
    while (!rest.empty()) {
        const std::size_t end = rest.find('\0');
        names.emplace_back(rest.substr(0, end));
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    }

    for (const std::string& name : names) {
        const std::string text = formatNameText(name);
        fuzz::require(isValidUtf8(text), "an atom name reads as UTF-8 text");
        const auto offered = formatNamesOf(text);
        fuzz::require(std::ranges::find(offered, name) != offered.end(),
                      "a type is offered under the name it came from");
        fuzz::require(isValidUtf8(representationTypeOf(name)), "a representation type is UTF-8 text");
    }

    const FormatPlan plan = planFormats(names);
    std::set<std::string> types;
    for (const FormatReading& reading : plan.readings) {
        fuzz::require(types.insert(reading.representationType).second, "each representation type is read once");
        fuzz::require(std::ranges::find(names, reading.format) != names.end(), "only listed targets are read");
        fuzz::require(!isProtocolFormat(reading.format), "protocol targets are never read as data");
        const auto accepted = acceptedReplyTypes(reading);
        fuzz::require(std::ranges::find(accepted, reading.format) != accepted.end(),
                      "a target's own type is accepted as its reply");
    }
    const bool listsHint = std::ranges::find(names, std::string(passwordManagerHintFormat)) != names.end();
    fuzz::require(plan.hasPasswordManagerHint == listsHint, "the password-manager hint is noticed exactly when listed");
    return 0;
}
