#include "tests/support/ResidentMemory.h"

#include <malloc.h>
#include <unistd.h>

#include <fstream>

namespace corvale::testing {

std::int64_t residentBytesHeld() {
    ::malloc_trim(0);
    // statm: total program size, then resident set size, both in pages.
    std::ifstream statm("/proc/self/statm");
    std::int64_t size = 0;
    std::int64_t resident = 0;
    statm >> size >> resident;
    return resident * ::sysconf(_SC_PAGESIZE);
}

}  // namespace corvale::testing
