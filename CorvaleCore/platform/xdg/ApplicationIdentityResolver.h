#pragma once

#include "CorvaleCore/platform/xdg/DesktopEntryCatalog.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace corvale {

/// What a window tells about the application that owns it (empty strings when a property is unset).
struct WindowApplicationHints {
    std::string gtkApplicationId = {};  // _GTK_APPLICATION_ID
    std::string kdeDesktopFile = {};    // _KDE_NET_WM_DESKTOP_FILE: an id or a path, with or without ".desktop"
    std::string wmClassInstance = {};   // WM_CLASS, first string
    std::string wmClassClass = {};      // WM_CLASS, second string

    bool operator==(const WindowApplicationHints&) const = default;
};

/// The executables that may stand for a process: the kernel's /proc/PID/exe and the program named
/// by the first command-line argument (which differs for programs started through a link).
struct ProcessExecutables {
    std::vector<std::filesystem::path> candidates;

    bool operator==(const ProcessExecutables&) const = default;
};

/// The application identity of a window: the desktop-entry id named by `_GTK_APPLICATION_ID`, else by
/// `_KDE_NET_WM_DESKTOP_FILE`, else the entry whose `StartupWMClass` is the WM_CLASS class (or
/// instance), else the entry whose id matches the class or instance without regard to case, else the
/// entry whose `Exec` program is the process's executable. Without a matching entry: the GTK
/// application id, the KDE desktop-file id, or the WM_CLASS class (instance when the class is
/// empty), in that order. Nothing when the window gives no hint at all.
[[nodiscard]] std::optional<std::string> resolveApplicationIdentity(const DesktopEntryIndex& index,
                                                                    const WindowApplicationHints& hints,
                                                                    const ProcessExecutables& executables);

/// The identity of a process seen without a window: the entry whose `Exec` program is one of its
/// executables, or nothing.
[[nodiscard]] std::optional<std::string> resolveProcessIdentity(const DesktopEntryIndex& index,
                                                                const ProcessExecutables& executables);

}  // namespace corvale
