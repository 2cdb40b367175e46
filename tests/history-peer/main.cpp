// A second process for the history tests: it opens the history in a folder as the application does
// (the background store on its own queues), waits until it is loaded, prints it, and closes it.
//
//   corvale-history-peer list FOLDER    prints per entry, newest first, "ID KIND BASE64-OF-TEXT"
//                                       ("-" when the entry has no text), then "closed" once the
//                                       history lock is released
//
// Exit status: 0 done, 1 the history could not be loaded, read or closed, 2 bad arguments.

#include "CorvaleCore/history/BackgroundHistoryStore.h"
#include "CorvaleCore/runtime/Base64.h"
#include "CorvaleCore/runtime/ManualMainQueue.h"

#include <chrono>
#include <cstdio>
#include <string_view>

using namespace corvale;

int main(int argc, char** argv) {
    if (argc != 3 || std::string_view(argv[1]) != "list") return 2;
    constexpr auto patience = std::chrono::seconds(30);
    auto mainQueue = std::make_shared<ManualMainQueue>();
    BackgroundHistoryStore::Configuration configuration;
    configuration.store.directory = std::filesystem::path(argv[2]);
    configuration.store.maxItems = 10000;
    configuration.store.maxStorageBytes = 1'000'000'000;
    auto store = BackgroundHistoryStore::make(mainQueue, std::move(configuration));
    if (!mainQueue->runUntil([&] { return !store->isLoading().value(); }, patience)) return 1;
    if (store->isLoadBlocked().value()) return 1;

    for (const HistoryEntry& entry : store->items().value()) {
        std::optional<Result<ClipboardItem>> item;
        store->resolve(entry.id, false, [&](Result<ClipboardItem> resolved) { item = std::move(resolved); });
        if (!mainQueue->runUntil([&] { return item.has_value(); }, patience) || !*item) return 1;
        const auto text = (*item)->text();
        std::printf("%s %s %s\n", entry.id.string().c_str(), std::string(ClipboardItem::rawValue(entry.kind)).c_str(),
                    text ? base64Encode(bytesOf(*text)).c_str() : "-");
    }
    std::optional<bool> closed;
    store->close([&](bool done) { closed = done; });
    if (!mainQueue->runUntil([&] { return closed.has_value(); }, patience) || !*closed) return 1;
    // The worker task that answered may still hold the store for a moment; the last reference must
    // go here, so that the store joins its queues before the process ends.
    if (!mainQueue->runUntil([&] { return store.use_count() == 1; }, patience)) return 1;
    store.reset();
    std::printf("closed\n");
    return 0;
}
