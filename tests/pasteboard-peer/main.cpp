// A second process for the pasteboard tests: it opens a pasteboard by name, as the capture helper
// does, and reads, writes or changes it.
//
//   corvale-pasteboard-peer read NAME                 prints "count N", then per item "item" and per
//                                                     type "TYPE BASE64" ("TYPE -" when no data)
//   corvale-pasteboard-peer write NAME TYPE TEXT...   writes one item with the given representations
//   corvale-pasteboard-peer clear NAME TIMES          clears the pasteboard TIMES times
//   corvale-pasteboard-peer serve NAME TYPE TEXT...   writes one item as `write` does, prints "serving"
//                                                     once it is on the pasteboard and serves it until
//                                                     killed
//
// Exit status: 0 done, 1 an operation failed, 2 bad arguments or pasteboard name.

#include "CorvaleCore/platform/PasteboardRegistry.h"
#include "CorvaleCore/runtime/Base64.h"

#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <future>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

using namespace corvale;

namespace {

int read(Pasteboard& pasteboard) {
    std::printf("count %lld\n", static_cast<long long>(pasteboard.changeCount()));
    const auto items = pasteboard.pasteboardItems();
    if (!items) return 1;
    for (const auto& item : *items) {
        std::printf("item\n");
        for (const std::string& type : item->types()) {
            const auto data = item->dataForType(type);
            std::printf("%s %s\n", type.c_str(), data ? base64Encode(*data).c_str() : "-");
        }
    }
    return 0;
}

}  // namespace

/// Writes `items` and waits for the write to end, on whichever thread it ends.
bool writeItems(Pasteboard& pasteboard, std::vector<NewPasteboardItem> items) {
    std::promise<bool> written;
    pasteboard.writeObjects(
        std::move(items), [&](std::optional<std::int64_t> changeCount) { written.set_value(changeCount.has_value()); });
    return written.get_future().get();
}

/// The item of `TYPE TEXT...` arguments, or nothing when one is invalid.
std::optional<NewPasteboardItem> itemOf(const std::vector<std::string_view>& arguments) {
    NewPasteboardItem item;
    for (std::size_t index = 2; index < arguments.size(); index += 2) {
        if (!item.setString(arguments[index + 1], arguments[index])) return std::nullopt;
    }
    return item;
}

int main(int argc, char** argv) {
    const std::vector<std::string_view> arguments(argv + 1, argv + argc);
    if (arguments.size() < 2) return 2;
    auto pasteboard = openPasteboard(arguments[1]);
    if (!pasteboard) {
        std::fprintf(stderr, "%s\n", pasteboard.error().description().c_str());
        return 2;
    }
    if (arguments[0] == "read" && arguments.size() == 2) return read(**pasteboard);
    if ((arguments[0] == "write" || arguments[0] == "serve") && arguments.size() % 2 == 0) {
        auto item = itemOf(arguments);
        if (!item) return 1;
        if (!writeItems(**pasteboard, {*std::move(item)})) return 1;
        if (arguments[0] == "write") return 0;
        std::printf("serving\n");
        std::fflush(stdout);
        while (true)
            ::pause();
    }
    if (arguments[0] == "clear" && arguments.size() == 3) {
        int times = 0;
        const auto [end, error] = std::from_chars(arguments[2].begin(), arguments[2].end(), times);
        if (error != std::errc() || end != arguments[2].end()) return 2;
        for (int time = 0; time < times; ++time) {
            if (!writeItems(**pasteboard, {})) return 1;
        }
        return 0;
    }
    return 2;
}
