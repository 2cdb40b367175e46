#pragma once

#include <cstddef>
#include <functional>

namespace corvale {

/// Runs `work(index)` once for every index in [0, `count`), spread over the processor's cores, and
/// returns when all of it has run. The calling thread takes part; helper threads, at most one fewer
/// than the cores and only as many as there are runs of `grain` indices, live only for the call
/// and are joined before it returns, so that work which is mostly system calls on many small files
/// (a text search through the history) finishes in a fraction of the time. Indices are handed out
/// in ascending runs of `grain`, so the first ones are started first. `work` runs concurrently for
/// different indices: it must only read what it shares, and write only what belongs to its index.
void forEachIndexInParallel(std::size_t count, std::size_t grain, const std::function<void(std::size_t)>& work);

}  // namespace corvale
