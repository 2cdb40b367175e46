#include "CorvaleCore/runtime/ParallelWork.h"

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

namespace corvale {

void forEachIndexInParallel(std::size_t count, std::size_t grain, const std::function<void(std::size_t)>& work) {
    grain = std::max<std::size_t>(grain, 1);
    std::atomic<std::size_t> next{0};
    const auto runFrom = [&](std::size_t first) {
        const std::size_t end = std::min(count, first + grain);
        for (std::size_t index = first; index < end; ++index)
            work(index);
    };
    const auto takePart = [&] {
        for (;;) {
            const std::size_t first = next.fetch_add(grain, std::memory_order_relaxed);
            if (first >= count) return;
            runFrom(first);
        }
    };
    // The caller claims the first run before any helper starts, so that it takes part even when the
    // helpers would be quick enough to take every run.
    const std::size_t callersFirst = next.fetch_add(grain, std::memory_order_relaxed);
    const std::size_t runs = (count + grain - 1) / grain;
    const std::size_t cores = std::max(1u, std::thread::hardware_concurrency());
    const std::size_t helperCount = std::min(cores, runs) - (runs > 0 ? 1 : 0);
    std::vector<std::jthread> helpers;
    helpers.reserve(helperCount);
    for (std::size_t helper = 0; helper < helperCount; ++helper)
        helpers.emplace_back(takePart);
    if (callersFirst < count) runFrom(callersFirst);
    takePart();
}

}  // namespace corvale
