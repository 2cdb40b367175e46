/*
 * Keeps the clipboard leases of export folders: converts them to and from JSON, checks their names
 * and sizes, sums their bytes and drops those no longer needed. Decoding checks only the shape of
 * the document, so stored leases go through `decodeLeases`, then `areValid`, and only then `load`.
 * After that, each `observe` narrows the leases to the observed token and the pending
 * reservations.
 */
#include "CorvaleCore/storage/PayloadOwnership.h"

#include "CorvaleCore/coding/JsonCodec.h"
#include "CorvaleCore/coding/KeyedDecoder.h"
#include "CorvaleCore/runtime/Uuid.h"

namespace corvale {

Result<std::string> PayloadOwnership::encodeLeases(const Leases& leases) {
    CodingValue::Dictionary tokens;
    for (const auto& [token, lease] : leases) {
        CodingValue::Dictionary folders;
        for (const auto& [folder, bytes] : lease)
            folders.push_back({folder, CodingValue::integer(bytes)});
        tokens.push_back({token, CodingValue::dictionary(std::move(folders))});
    }
    return encodeJson(CodingValue::dictionary(std::move(tokens)));
}

Result<PayloadOwnership::Leases> PayloadOwnership::decodeLeases(std::string_view json) {
    auto document = decodeJson(json);
    if (!document) return fail(document.error());
    auto tokens = decodeDictionary(*document, "");
    if (!tokens) return fail(tokens.error());
    Leases leases;
    for (const CodingEntry& token : **tokens) {
        auto folders = decodeDictionary(token.value, token.key);
        if (!folders) return fail(folders.error());
        // Creates the entry even when the token has no folders, so an empty lease survives a round
        // trip.
        auto& lease = leases[token.key];
        for (const CodingEntry& folder : **folders) {
            auto bytes = decodeInteger(folder.value, token.key + "." + folder.key);
            if (!bytes) return fail(bytes.error());
            lease[folder.key] = *bytes;
        }
    }
    return leases;
}

bool PayloadOwnership::areValid(const Leases& leases) {
    for (const auto& [token, lease] : leases) {
        // Checked before the folders, so a bad token is refused even when its lease is empty.
        if (!Uuid::parse(token)) return false;
        for (const auto& [folder, bytes] : lease) {
            if (!Uuid::parse(folder) || bytes < 0 || bytes > leaseByteLimit) return false;
        }
    }
    return true;
}

std::set<std::string> PayloadOwnership::pinnedFolders() const {
    std::set<std::string> folders;
    for (const auto& [token, lease] : leases) {
        for (const auto& [folder, bytes] : lease)
            folders.insert(folder);
    }
    return folders;
}

std::int64_t PayloadOwnership::leasedBytes(const std::set<std::string>& excluding) const {
    // Collecting by folder first counts a shared folder once. If leases disagree on its size, the
    // last token in map order wins: 100 under "A" and 300 under "B" count as 300.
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
    // An equal version is accepted. An absent version skips this check and leaves the stored one
    // unchanged.
    if (version && clipboardVersion && *version < *clipboardVersion) return false;
    if (version) clipboardVersion = version;
    if (token) reservations.erase(*token);
    // An absent token equals no key, so then only reserved leases stay. The observed token has
    // just lost its reservation, so its lease goes as soon as something else is observed.
    std::erase_if(leases,
                  [&](const auto& lease) { return lease.first != token && !reservations.contains(lease.first); });
    return true;
}

void PayloadOwnership::load(const Leases& storedLeases, const std::optional<std::string>& activeToken) {
    leases.clear();
    if (activeToken) {
        // An active token without a stored lease is no error; the leases just stay empty.
        if (const auto found = storedLeases.find(*activeToken); found != storedLeases.end()) leases.insert(*found);
    }
    reservations.clear();
    clipboardVersion.reset();
}

}  // namespace corvale
