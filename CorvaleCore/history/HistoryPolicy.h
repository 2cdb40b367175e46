#pragma once

#include <cstdint>
#include <optional>

namespace corvale {

/// What the user's settings decide of the history: how long and how much it keeps, and what it
/// keeps of sensitive content and of copied files. A tighter limit trims the history at once; a
/// change of what is kept applies to the captures that follow. Main thread, where the settings
/// change.
class HistoryPolicy {
public:
    virtual ~HistoryPolicy() = default;

    /// Entries older than this many days (clamped to 1…3650) are removed; absent: no age limit.
    virtual void setRetentionDays(std::optional<std::int64_t> retentionDays) = 0;
    virtual void setMaxItems(std::int64_t maxItems) = 0;
    virtual void setMaxStorageBytes(std::int64_t maxStorageBytes) = 0;
    /// Whether copied files are kept as copies of their own, not only as references to them.
    virtual void setCacheSourceFiles(bool on) = 0;
    /// Whether content marked as sensitive is kept; switching it off also removes what was kept.
    virtual void setPersistSensitiveContent(bool on) = 0;
};

}  // namespace corvale
