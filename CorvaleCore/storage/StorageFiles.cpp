/*
 * Wraps POSIX file and folder calls; the errors it returns carry an errno and name the path or the
 * caller's context. The readers that take a path open it first and then ask fstat about that
 * descriptor, so checks and reads concern the same file even if the path is replaced meanwhile.
 * The size-limited reader hands its remaining budget to the chunk reader, whose one extra byte
 * reveals a file over the limit. Functions given a descriptor leave it open for their caller.
 */
#include "CorvaleCore/storage/StorageFiles.h"

#include "CorvaleCore/runtime/AtomicFile.h"
#include "CorvaleCore/runtime/DescriptorIO.h"
#include "CorvaleCore/runtime/FileDescriptor.h"
#include "CorvaleCore/storage/HistoryStorageDefaults.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <string>
#include <vector>

namespace corvale {

// Works from the outermost folder inwards, as mkdir makes one level at a time. For "a/b" with
// neither present it makes "a", then "a/b", and afterwards flushes "." and then "a".
Result<void> createDirectories(const std::filesystem::path& folder, mode_t mode) {
    std::filesystem::path current;
    std::vector<std::filesystem::path> created;
    for (const auto& component : folder.lexically_normal()) {
        if (component.empty()) continue;  // the trailing "" of a path ending in "/"
        current /= component;
        if (::mkdir(current.c_str(), mode) == 0) {
            created.push_back(current);
            continue;
        }
        // Saved because stat can overwrite errno. A folder already there is accepted whatever
        // mkdir reported, and so is a symbolic link to a folder, since stat follows it.
        const int mkdirError = errno;
        struct stat status {};
        if (::stat(current.c_str(), &status) != 0) return fail(posixError(mkdirError, "mkdir " + current.string()));
        if (!S_ISDIR(status.st_mode)) return fail(posixError(ENOTDIR, "mkdir " + current.string()));
    }
    // A new folder's name lives in its parent, which must reach the disk before anything that is
    // committed later refers to the folder.
    for (const std::filesystem::path& made : created) {
        if (auto synced = syncFolder(made.has_parent_path() ? made.parent_path() : "."); !synced) return synced;
    }
    return {};
}

Result<std::optional<Bytes>> readFileOfSize(const std::filesystem::path& path, std::int64_t expectedSize) {
    // Non-blocking, so that a pipe in the file's place cannot stall the read.
    FileDescriptor descriptor(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!descriptor) {
        if (errno == ELOOP) return std::nullopt;
        return fail(posixError(errno, "open " + path.string()));
    }
    struct stat status {};
    if (::fstat(descriptor.get(), &status) != 0) return fail(posixError(errno, "stat " + path.string()));
    // Checked before the buffer is made, so a file of another size costs no read and a negative
    // expectedSize never reaches the conversion below.
    if (!S_ISREG(status.st_mode) || status.st_size != expectedSize) return std::nullopt;
    // Room for one byte more shows a file that grew since `fstat`; a read that stops at the size
    // `fstat` gave has reached the end, so no second read is needed to see it.
    const auto expected = static_cast<std::size_t>(expectedSize);
    Bytes contents(expected + 1);
    std::size_t filled = 0;
    // A read may return less than asked. With 5 bytes expected the buffer has room for 6: reaching
    // 5 ends the loop with success, while a 6th byte or an end after 3 gives nothing.
    while (filled < contents.size()) {
        const ssize_t count = ::read(descriptor.get(), contents.data() + filled, contents.size() - filled);
        if (count < 0) {
            if (errno == EINTR) continue;
            return fail(posixError(errno, "read " + path.string()));
        }
        if (count == 0) break;
        filled += static_cast<std::size_t>(count);
        if (filled == expected) break;
    }
    if (filled != expected) return std::nullopt;
    contents.resize(filled);
    return contents;
}

Result<Bytes> readFileContents(const std::filesystem::path& path) {
    FileDescriptor descriptor(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (!descriptor) return fail(posixError(errno, "open " + path.string()));
    struct stat status {};
    if (::fstat(descriptor.get(), &status) != 0) return fail(posixError(errno, "stat " + path.string()));
    // Read straight into the buffer sized from the file; a file that grows meanwhile is read to its end.
    return readAll(descriptor.get(), "read " + path.string(), static_cast<std::size_t>(status.st_size));
}

Result<Bytes> readSmallFile(const std::filesystem::path& path, std::int64_t byteLimit) {
    // Non-blocking, so that opening a pipe returns at once to be refused below.
    FileDescriptor descriptor(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    // O_NOFOLLOW makes a symbolic link fail with ELOOP; it is turned into EINVAL to match the
    // refusal of pipes and folders.
    if (!descriptor) return fail(posixError(errno == ELOOP ? EINVAL : errno, "open " + path.string()));
    struct stat status {};
    if (::fstat(descriptor.get(), &status) != 0) return fail(posixError(errno, "stat " + path.string()));
    if (!S_ISREG(status.st_mode)) return fail(posixError(EINVAL, "read " + path.string()));
    Bytes contents;
    Bytes buffer;
    for (;;) {
        // At exactly the limit the budget is 0, which still asks for one byte. With a limit of 10,
        // a file of 12 bytes can yield 11 at once and fails, while one of 10 yields its 10 and
        // then an empty chunk.
        auto chunk = readBoundedChunk(descriptor.get(), buffer, byteLimit - static_cast<std::int64_t>(contents.size()),
                                      path.string());
        if (!chunk) return fail(chunk.error());
        if (chunk->empty()) return contents;
        if (static_cast<std::int64_t>(contents.size() + chunk->size()) > byteLimit) {
            return fail(posixError(EFBIG, "read " + path.string()));
        }
        // The chunk is a view into `buffer`, which the next read overwrites, so its bytes are
        // copied out now.
        contents.insert(contents.end(), chunk->begin(), chunk->end());
    }
}

bool pathExists(const std::filesystem::path& path) {
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0;
}

std::optional<std::pair<std::filesystem::path, std::string>> parentAndName(const std::filesystem::path& path) {
    std::filesystem::path normal = path.lexically_normal();
    // Normalising keeps a trailing slash, which leaves the file name empty; parent_path turns
    // "a/b/" into "a/b". The root has no relative part, stays as it is and gives nothing below.
    if (!normal.has_filename() && normal.has_relative_path()) normal = normal.parent_path();
    std::string name = normal.filename().string();
    if (name.empty() || name == "." || name == "..") return std::nullopt;
    return std::pair{normal.has_parent_path() ? normal.parent_path() : std::filesystem::path("."), std::move(name)};
}

Result<std::string> linkTarget(int folder, const std::string& name, std::string_view context) {
    std::array<char, PATH_MAX + 1> buffer{};
    const ssize_t length = ::readlinkat(folder, name.c_str(), buffer.data(), buffer.size());
    if (length < 0) return fail(posixError(errno, "read link " + std::string(context)));
    // readlinkat cuts a long target without an error, so a full buffer may hold only part of it
    // and is refused.
    if (static_cast<std::size_t>(length) == buffer.size()) {
        return fail(posixError(ENAMETOOLONG, "read link " + std::string(context)));
    }
    return std::string(buffer.data(), static_cast<std::size_t>(length));
}

Result<ByteView> readBoundedChunk(int descriptor, Bytes& buffer, std::int64_t remaining, std::string_view context) {
    // The clamp stops one below the chunk size to leave room for the extra byte: a budget of 0 or
    // less asks for 1 byte, 10 for 11, and a huge one for exactly copyChunkBytes.
    const auto wanted = static_cast<std::size_t>(
        std::clamp<std::int64_t>(remaining, 0, HistoryStorageDefaults::copyChunkBytes - 1) + 1);
    if (buffer.size() < wanted) buffer.resize(static_cast<std::size_t>(HistoryStorageDefaults::copyChunkBytes));
    for (;;) {
        const ssize_t count = ::read(descriptor, buffer.data(), wanted);
        if (count >= 0) return ByteView(buffer.data(), static_cast<std::size_t>(count));
        if (errno != EINTR) return fail(posixError(errno, "read " + std::string(context)));
    }
}

Result<std::vector<std::string>> folderEntryNames(int folder, std::string_view context) {
    // A descriptor of its own for the listing, so that closing the stream leaves `folder` open.
    const int listing = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listing < 0) return fail(posixError(errno, "open " + std::string(context)));
    // On success the stream owns `listing` and closedir closes it; on failure it must be closed by
    // hand.
    DIR* stream = ::fdopendir(listing);
    if (stream == nullptr) {
        const int error = errno;
        ::close(listing);
        return fail(posixError(error, "list " + std::string(context)));
    }
    std::vector<std::string> names;
    for (;;) {
        // readdir returns null both at the end and on an error, and only errno tells them apart,
        // so it is cleared before each call and saved before closedir can change it.
        errno = 0;
        const dirent* entry = ::readdir(stream);
        if (entry == nullptr) break;
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..") names.emplace_back(name);
    }
    const int error = errno;
    ::closedir(stream);
    if (error != 0) return fail(posixError(error, "list " + std::string(context)));
    return names;
}

}  // namespace corvale
