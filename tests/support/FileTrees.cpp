/*
 * Sets up files, folders, attributes and access-control lists for tests and turns whole trees into
 * comparable text. The attribute and list setters answer false on a refusal, while the functions
 * that write files, set times or nest folders throw. A snapshot is one map that a recursive walk
 * fills, so two trees are compared by comparing their maps.
 */
#include "tests/support/FileTrees.h"

#include "CorvaleCore/runtime/FileDescriptor.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <array>
#include <fstream>
#include <stdexcept>
#include <vector>

namespace corvale::testing {

namespace fs = std::filesystem;

void writeFile(const fs::path& path, const std::string& content) {
    std::ofstream stream(path, std::ios::binary | std::ios::trunc);
    stream << content;
    if (!stream) throw std::runtime_error("cannot write " + path.string());
}

std::string readFile(const fs::path& path) {
    std::ifstream stream(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(stream), {});
}

std::vector<std::string> filesContaining(const fs::path& folder, std::string_view needle) {
    std::vector<std::string> found;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        // The type test follows links, so a link to a matching file is listed too. A file that
        // cannot be read counts as empty.
        if (entry.is_regular_file() && readFile(entry.path()).find(needle) != std::string::npos)
            found.push_back(entry.path().string());
    }
    return found;
}

bool setAttribute(const fs::path& path, const std::string& name, const std::string& value) {
    return ::lsetxattr(path.c_str(), name.c_str(), value.data(), value.size(), 0) == 0;
}

std::string attribute(const fs::path& path, const std::string& name) {
    // Linux allows no longer value than this, so one call is enough. A missing attribute and an
    // empty one both give an empty string.
    std::vector<char> value(65536);
    const ssize_t size = ::lgetxattr(path.c_str(), name.c_str(), value.data(), value.size());
    return size < 0 ? std::string() : std::string(value.data(), static_cast<std::size_t>(size));
}

std::string accessControlList(std::initializer_list<AccessControlEntry> entries, std::uint32_t version) {
    std::string list;
    // Appends the low byte first, as the kernel's form wants it: 4242 is 0x1092, so put(4242, 4)
    // adds 92 10 00 00.
    const auto put = [&](std::uint32_t value, int size) {
        for (int index = 0; index < size; ++index)
            list.push_back(static_cast<char>(value >> (8 * index)));
    };
    put(version, 4);
    // Each entry takes 8 bytes after the 4 of the version, so five entries make 44. They are
    // written in the order given, and the kernel accepts them only in its own order of tags.
    for (const AccessControlEntry& entry : entries) {
        put(entry.tag, 2);
        put(entry.permissions, 2);
        put(entry.id, 4);
    }
    return list;
}

// The mask entry (16) has to be there because a named user is; without it the kernel refuses the
// list.
std::string namedUserAccessControlList() { return accessControlList({{1, 6}, {2, 4, 4242}, {4, 4}, {16, 4}, {32, 0}}); }

bool setAccessControlList(const fs::path& path, const std::string& list) {
    return ::lsetxattr(path.c_str(), "system.posix_acl_access", list.data(), list.size(), 0) == 0;
}

void setModificationTime(const fs::path& path, time_t seconds, long nanoseconds) {
    const std::array<timespec, 2> times{timespec{seconds, nanoseconds}, timespec{seconds, nanoseconds}};
    if (::utimensat(AT_FDCWD, path.c_str(), times.data(), AT_SYMLINK_NOFOLLOW) != 0) {
        throw std::runtime_error("cannot set times of " + path.string());
    }
}

void makeNestedFolders(const fs::path& top, int levels) {
    fs::create_directory(top);
    FileDescriptor folder(::open(top.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // Starts at 1 because the top folder is the first level: 3 levels give top/d/d/f.
    for (int level = 1; level < levels; ++level) {
        if (::mkdirat(folder.get(), "d", 0700) != 0) throw std::runtime_error("cannot nest folders");
        // The next folder is opened before reset lets go of the current one, through which it is
        // reached.
        folder.reset(::openat(folder.get(), "d", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    }
    FileDescriptor file(::openat(folder.get(), "f", O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
    if (!file || ::write(file.get(), "deep", 4) != 4) throw std::runtime_error("cannot write the innermost file");
}

namespace {

std::string attributesOf(const fs::path& path) {
    std::vector<char> names(65536);
    const ssize_t size = ::llistxattr(path.c_str(), names.data(), names.size());
    std::map<std::string, std::string> attributes;
    // The names lie one after another, each ended by a null byte: after "user.a" at 0 the next
    // starts at 7. A failed listing has a negative size and gives no attributes.
    for (ssize_t start = 0; size > 0 && start < size;) {
        const std::string name(names.data() + start);
        // Other namespaces are left out, as the system may fill them by itself. The map sorts the
        // names, so the order of the listing does not matter.
        if (name.starts_with("user.")) attributes[name] = attribute(path, name);
        start += static_cast<ssize_t>(name.size()) + 1;
    }
    std::string text;
    for (const auto& [name, value] : attributes)
        text += " " + name + "=" + value;
    return text;
}

void snapshotInto(const fs::path& root, const fs::path& path, std::map<std::string, std::string>& snapshot) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0) return;
    // The root itself gets the key ".".
    const std::string relative = path.lexically_relative(root).string();
    // Keeps the set-ID and sticky bits but not the file type. The number is decimal, so 0644 reads
    // "mode 420".
    const std::string mode = " mode " + std::to_string(status.st_mode & 07777);
    if (S_ISLNK(status.st_mode)) {
        snapshot[relative] = "link to " + fs::read_symlink(path).string();
    } else if (S_ISDIR(status.st_mode)) {
        snapshot[relative] = "folder" + mode + attributesOf(path);
        // Reached only for a real folder, since lstat reports a link as a link; the walk therefore
        // cannot run in circles.
        for (const auto& entry : fs::directory_iterator(path))
            snapshotInto(root, entry.path(), snapshot);
    } else if (S_ISREG(status.st_mode)) {
        snapshot[relative] = "file" + mode + attributesOf(path) + " content " + readFile(path);
    } else {
        // Not opened, because reading a named pipe could block.
        snapshot[relative] = "special" + mode;
    }
}

}  // namespace

std::map<std::string, std::string> treeSnapshot(const fs::path& folder) {
    std::map<std::string, std::string> snapshot;
    snapshotInto(folder, folder, snapshot);
    return snapshot;
}

}  // namespace corvale::testing
