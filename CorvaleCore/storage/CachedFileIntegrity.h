#pragma once

#include "CorvaleCore/runtime/Bytes.h"
#include "CorvaleCore/runtime/Result.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

namespace corvale {

/// Recomputes the digest of a file, folder or link cached into a payload folder, so that a record
/// whose cached copy was changed, damaged or replaced is never restored. The digest is the identity
/// (FileIdentity) that BoundedFileCopy returned when it made the copy, as lower-case hexadecimal
/// text: it covers type, content, user extended attributes, permissions, modification and creation
/// dates, access-control lists, link targets and, for folders, every child. An untouched copy yields
/// the recorded text exactly.
///
/// Bounded like a copy: reading stops with an error once it would pass the byte limit (charged per
/// entry its name plus 128 bytes, a file's content and its attributes' values), 30 seconds after
/// construction, or when `isCancelled` answers true; trees deeper than 255 folder levels, and anything
/// that is neither a file, a folder nor a link, are refused. Links are never followed, every entry is
/// reached relative to its folder's descriptor, pipes and devices are never opened, and nothing is
/// written. Every failure is the storage error "damagedFile" (table "CachedFileIntegrityIntl"): the
/// caller sees one kind of failure whatever the cause.
///
/// One verification per instance, on one thread (the history worker queue).
class CachedFileIntegrity {
public:
    /// A verification that reads at most `limit` bytes (none below 0).
    explicit CachedFileIntegrity(std::int64_t limit, std::function<bool()> isCancelled = {});
    CachedFileIntegrity(const CachedFileIntegrity&) = delete;
    CachedFileIntegrity& operator=(const CachedFileIntegrity&) = delete;

    /// The digest of the entry at `path` (a link itself, never its target).
    [[nodiscard]] Result<std::string> digest(const std::filesystem::path& path);

private:
    [[nodiscard]] Result<void> charge(std::int64_t bytes);
    /// The identity of the entry `name` of the open folder `folder`; errors are reported as
    /// "damagedFile" by `digest`, whatever they are.
    [[nodiscard]] Result<Bytes> identity(int folder, const std::string& name, int depth);
    [[nodiscard]] Result<Bytes> fileIdentity(int descriptor);
    [[nodiscard]] Result<Bytes> folderIdentity(int descriptor, int depth);
    [[nodiscard]] Result<Bytes> attributeIdentity(int descriptor);

    std::int64_t remaining_;
    double deadline_;
    std::function<bool()> isCancelled_;
    Bytes buffer_;
};

}  // namespace corvale
