/*
 * Replaces files by writing a hidden temporary neighbour and renaming it over the target, and
 * cleans up such neighbours when a writer died before the rename. Both sides depend on one name
 * form, built in writeFileAtomically and taken apart by atomicWriteTarget, so a change to either
 * must be matched in the other. The rename divides the failures: before it the temporary file is
 * deleted and an error returned, after it a failed flush is only noted in the result.
 */
#include "CorvaleCore/runtime/AtomicFile.h"

#include "CorvaleCore/runtime/DescriptorIO.h"
#include "CorvaleCore/runtime/FileDescriptor.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>

namespace corvale {

namespace {

/// The template of the temporary file name; mkostemp fills in the six X with letters and digits.
constexpr std::string_view temporarySuffix = ".XXXXXX";

bool isAsciiAlphanumeric(char character) {
    return (character >= 'a' && character <= 'z') || (character >= 'A' && character <= 'Z') ||
           (character >= '0' && character <= '9');
}

}  // namespace

Result<void> syncFolder(const std::filesystem::path& folder) {
    FileDescriptor descriptor(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!descriptor) return fail(posixError(errno, "open " + folder.string()));
    if (::fsync(descriptor.get()) != 0) return fail(posixError(errno, "fsync " + folder.string()));
    return {};
}

Result<AtomicReplacement> writeFileAtomically(const std::filesystem::path& path, ByteView contents, mode_t mode) {
    // A bare file name has no parent, so "settings.json" is written by way of
    // "./.settings.json.XXXXXX". The temporary file must share the target's folder because rename
    // cannot cross file systems.
    const std::filesystem::path folder = path.has_parent_path() ? path.parent_path() : ".";
    std::string temporaryPath = (folder / ("." + path.filename().string() + std::string(temporarySuffix))).string();

    // mkostemp writes the chosen letters into temporaryPath itself, so the steps below work with
    // the real name.
    FileDescriptor descriptor(::mkostemp(temporaryPath.data(), O_CLOEXEC));
    if (!descriptor) return fail(posixError(errno, "create temporary file for " + path.string()));

    // The steps run in a lambda so that each failure leaves through the one cleanup below. The
    // contents are flushed before the rename; otherwise a crash could leave the new name pointing
    // at missing data.
    auto written = [&]() -> Result<void> {
        // fchmod sets the mode exactly, whereas a mode given at creation would be narrowed by the
        // umask.
        if (::fchmod(descriptor.get(), mode) != 0) return fail(posixError(errno, "chmod " + temporaryPath));
        if (auto result = writeAll(descriptor.get(), contents, "write " + temporaryPath); !result) return result;
        if (::fsync(descriptor.get()) != 0) return fail(posixError(errno, "fsync " + temporaryPath));
        if (::close(descriptor.release()) != 0) return fail(posixError(errno, "close " + temporaryPath));
        if (::rename(temporaryPath.c_str(), path.c_str()) != 0) {
            return fail(posixError(errno, "rename " + temporaryPath + " to " + path.string()));
        }
        return {};
    }();
    if (!written) {
        ::unlink(temporaryPath.c_str());
        return fail(written.error());
    }
    // The new file is live from here on, whatever the flush says.
    AtomicReplacement replacement;
    if (auto synced = syncFolder(folder); !synced) replacement.unflushed = synced.error();
    return replacement;
}

Result<void> requireDurable(const Result<AtomicReplacement>& replacement) {
    if (!replacement) return fail(replacement.error());
    if (replacement->unflushed) return fail(*replacement->unflushed);
    return {};
}

std::optional<std::string_view> atomicWriteTarget(std::string_view entryName) {
    const std::size_t randomLength = temporarySuffix.size() - 1;
    // The shortest valid name has nine characters: a dot, one character of target and the seven of
    // the suffix. ".a.Ab12Cd" gives "a", while "..Ab12Cd" has an empty target and is refused.
    if (entryName.size() < 2 + temporarySuffix.size() || entryName.front() != '.') return std::nullopt;
    const std::string_view random = entryName.substr(entryName.size() - randomLength);
    if (entryName[entryName.size() - temporarySuffix.size()] != '.' ||
        !std::ranges::all_of(random, isAsciiAlphanumeric)) {
        return std::nullopt;
    }
    // The result is a view into entryName and is valid only as long as the characters behind it.
    return entryName.substr(1, entryName.size() - 1 - temporarySuffix.size());
}

Result<void> removeAbandonedTemporaries(const std::filesystem::path& folder,
                                        const std::function<bool(std::string_view target)>& isOwnTarget) {
    std::error_code listingError;
    std::optional<Error> firstError;
    // A folder that cannot be opened sets listingError, which skips the loop and is reported after
    // it.
    for (std::filesystem::directory_iterator entries(folder, listingError), end; !listingError && entries != end;
         entries.increment(listingError)) {
        const std::string name = entries->path().filename().string();
        const auto target = atomicWriteTarget(name);
        if (!target || !isOwnTarget(*target)) continue;
        struct stat status {};
        // lstat looks at the entry itself, so a link to a regular file does not count as one.
        if (::lstat(entries->path().c_str(), &status) != 0 || !S_ISREG(status.st_mode)) continue;
        // ENOENT means that the file is already gone, which is the wanted outcome. Other errors do
        // not stop the loop, and the first is kept.
        if (::unlink(entries->path().c_str()) != 0 && errno != ENOENT && !firstError) {
            firstError = posixError(errno, "unlink " + entries->path().string());
        }
    }
    if (listingError) return fail(posixError(listingError.value(), "list " + folder.string()));
    if (firstError) return fail(*firstError);
    return {};
}

}  // namespace corvale
