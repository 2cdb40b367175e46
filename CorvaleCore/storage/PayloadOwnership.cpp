#include "CorvaleCore/storage/PayloadOwnership.h"

namespace corvale {

std::set<std::string> PayloadOwnership::pinnedFolders() const {
    std::set<std::string> folders;
    for (const auto& [token, lease] : leases) {
        for (const auto& [folder, bytes] : lease)
            folders.insert(folder);
    }
    return folders;
}

std::int64_t PayloadOwnership::leasedBytes(const std::set<std::string>& excluding) const {
    std::map<std::string, std::int64_t> bytesByFolder;
    for (const auto& [token, lease] : leases) {
        for (const auto& [folder, bytes] : lease) {
            if (!excluding.contains(folder)) bytesByFolder[folder] = bytes;
        }
    }
    std::int64_t total = 0;
    for (const auto& [folder, bytes] : bytesByFolder)
        total += bytes;
    return total;
}

bool PayloadOwnership::observe(const std::optional<std::string>& token, std::optional<std::int64_t> version) {
    if (version && clipboardVersion && *version < *clipboardVersion) return false;
    if (version) clipboardVersion = version;
    if (token) reservations.erase(*token);
    std::erase_if(leases,
                  [&](const auto& lease) { return lease.first != token && !reservations.contains(lease.first); });
    return true;
}

void PayloadOwnership::load(const Leases& storedLeases, const std::optional<std::string>& activeToken) {
    leases.clear();
    if (activeToken) {
        if (const auto found = storedLeases.find(*activeToken); found != storedLeases.end()) leases.insert(*found);
    }
    reservations.clear();
    clipboardVersion.reset();
}

}  // namespace corvale
