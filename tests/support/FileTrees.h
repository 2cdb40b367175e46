#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace corvale::testing {

/// Writes `content` to a new or existing file at `path`.
void writeFile(const std::filesystem::path& path, const std::string& content);

/// The content of the file at `path`; empty when it cannot be read.
std::string readFile(const std::filesystem::path& path);

/// The regular files under `folder`, at any depth, whose bytes contain `needle`.
std::vector<std::string> filesContaining(const std::filesystem::path& folder, std::string_view needle);

/// Sets the user extended attribute `name` ("user.…") of `path` without following a link; false
/// when the file system refuses it.
bool setAttribute(const std::filesystem::path& path, const std::string& name, const std::string& value);

/// The value of the extended attribute `name` of `path`; empty when there is none.
std::string attribute(const std::filesystem::path& path, const std::string& name);

/// One entry of a POSIX access-control list: tag (1 owner, 2 named user, 4 owning group, 8 named
/// group, 16 mask, 32 others), permission bits (4 read, 2 write, 1 execute) and user or group id.
struct AccessControlEntry {
    std::uint16_t tag;
    std::uint16_t permissions;
    std::uint32_t id = 0xffffffff;
};

/// A POSIX access-control list in the kernel's form, as kept in "system.posix_acl_access".
std::string accessControlList(std::initializer_list<AccessControlEntry> entries, std::uint32_t version = 2);

/// A list that grants the user 4242 read access on top of the owner's read and write.
std::string namedUserAccessControlList();

/// Sets `list` as the access-control list of `path`; false when the file system refuses it.
bool setAccessControlList(const std::filesystem::path& path, const std::string& list);

/// Sets the modification (and access) time of `path`, a link itself rather than its target.
void setModificationTime(const std::filesystem::path& path, time_t seconds, long nanoseconds = 0);

/// Makes `levels` folders nested in one another below `top` ("top/d/d/…"), the innermost holding the
/// file "f", so that the file lies `levels` folder levels below `top`; `top` itself is the first of
/// them. Works relative to folder descriptors, so the depth is not bound by the path length limit.
void makeNestedFolders(const std::filesystem::path& top, int levels);

/// Everything below `folder` as text, for comparing whole trees: per relative path its type and
/// permission bits and, for a file, its content and user attributes, for a link, its target. Never
/// follows a link.
std::map<std::string, std::string> treeSnapshot(const std::filesystem::path& folder);

}  // namespace corvale::testing
