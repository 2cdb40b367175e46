/*
 * Finds the desktop-entry id for a window or a bare process by asking the index one question after
 * another and stopping at the first match. A window's own hints are tried before its executables,
 * and a raw hint is handed back only after every lookup has failed. A process without a window has
 * no such fallback.
 */
#include "CorvaleCore/platform/xdg/ApplicationIdentityResolver.h"

namespace corvale {
namespace {

// "/usr/share/applications/org.kde.dolphin.desktop" and "org.kde.dolphin" both name "org.kde.dolphin".
std::string desktopFileIdOf(std::string_view kdeDesktopFile) {
    std::string_view id = kdeDesktopFile;
    const std::size_t slash = id.rfind('/');
    if (slash != std::string_view::npos) id.remove_prefix(slash + 1);
    if (id.ends_with(".desktop")) id.remove_suffix(std::string_view(".desktop").size());
    return std::string(id);
}

}  // namespace

std::optional<std::string> resolveProcessIdentity(const DesktopEntryIndex& index,
                                                  const ProcessExecutables& executables) {
    // The order of the candidates is their priority: a later one is tried only when the earlier
    // ones match no entry.
    for (const auto& executable : executables.candidates) {
        if (const DesktopEntry* entry = index.entryForExecutable(executable)) return entry->id;
    }
    return std::nullopt;
}

std::optional<std::string> resolveApplicationIdentity(const DesktopEntryIndex& index,
                                                      const WindowApplicationHints& hints,
                                                      const ProcessExecutables& executables) {
    // Kept in a named variable because the lists below hold its address.
    const std::string kdeId = desktopFileIdOf(hints.kdeDesktopFile);
    for (const std::string* id : {&hints.gtkApplicationId, &kdeId}) {
        if (const DesktopEntry* entry = index.entry(*id)) return entry->id;
    }
    // Both WM_CLASS strings are compared with StartupWMClass before either is compared with ids,
    // so an entry's explicit claim beats a mere likeness of names.
    for (const std::string* wmClass : {&hints.wmClassClass, &hints.wmClassInstance}) {
        if (const DesktopEntry* entry = index.entryForStartupWMClass(*wmClass)) return entry->id;
    }
    for (const std::string* wmClass : {&hints.wmClassClass, &hints.wmClassInstance}) {
        if (const DesktopEntry* entry = index.entryNamed(*wmClass)) return entry->id;
    }
    if (std::optional<std::string> id = resolveProcessIdentity(index, executables)) return id;
    // The hint is returned as the window gave it, so this result need not be the id of an entry.
    for (const std::string* fallback : {&hints.gtkApplicationId, &kdeId, &hints.wmClassClass, &hints.wmClassInstance}) {
        if (!fallback->empty()) return *fallback;
    }
    return std::nullopt;
}

}  // namespace corvale
