#pragma once

#include "CorvaleCore/runtime/MainQueue.h"

#include <QUrl>

#include <chrono>

namespace corvale::UpdateDefaults {

/// The update website, set when building (`CORVALE_UPDATE_WEBSITE`); empty in builds whose updates
/// come from the distribution, which then never check.
[[nodiscard]] QUrl website();

/// The manifest on `website`: its address with the path component "release.json" appended; empty
/// when `website` is.
[[nodiscard]] QUrl manifest(const QUrl& website = UpdateDefaults::website());

/// At most one check per this interval, re-armed at each attempt.
inline constexpr Duration checkInterval{86400};
/// A request that has not finished after this long, or that stays silent this long, is given up.
inline constexpr std::chrono::milliseconds timeout{20000};
/// The largest manifest read; a longer answer is dropped while it arrives.
inline constexpr qint64 manifestByteLimit = 65536;

}  // namespace corvale::UpdateDefaults
