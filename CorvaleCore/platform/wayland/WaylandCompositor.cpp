/*
 * Lists what the compositor advertises and hands the open connection on for reuse.
 */
#include "CorvaleCore/platform/wayland/WaylandCompositor.h"

#include "CorvaleCore/platform/wayland/WaylandDisplay.h"

#include <utility>

namespace corvale::wayland {

Result<std::vector<WaylandGlobal>> compositorGlobals() {
    auto listed = connectAndListGlobals(answerDeadline());
    if (!listed) return fail(listed.error());
    // Copied first, because the next line moves `listed` away.
    std::vector<WaylandGlobal> globals = listed->globals;
    keepConnection(*std::move(listed));
    return globals;
}

}  // namespace corvale::wayland
