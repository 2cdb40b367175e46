#include "CorvaleCore/platform/xdg/XdgFileManager.h"

#include "CorvaleCore/platform/ChildProcess.h"
#include "CorvaleCore/platform/xdg/DesktopEntry.h"

#include <cerrno>

namespace corvale {

Result<void> XdgFileManager::openFolder(const std::filesystem::path& folder) {
    // Only an absolute path: a relative one could pass for an option or a URL.
    if (!folder.is_absolute()) return fail(posixError(EINVAL, "open the relative folder " + folder.string()));
    const auto opener = programOnPath(opener_);
    if (!opener) return fail(posixError(ENOENT, "find " + opener_));
    return startDetached(*opener, {folder.string()});
}

}  // namespace corvale
