/*
 * Stores pasteboard contents in a folder as numbered generation files, with a count file that
 * names the current one. A write encodes the items, puts them in the next generation, moves the
 * count and then clears out the rest, all under one lock. A read goes from the count to the
 * generation file, checks its whole manifest, and returns items that share the open file and fetch
 * their bytes only when asked. Readers take no lock: they depend on the order of the writer's
 * steps, and start over when the generation they were about to open is gone.
 */
#include "CorvaleCore/platform/FilePasteboard.h"

#include "CorvaleCore/runtime/AppLogger.h"
#include "CorvaleCore/runtime/AtomicFile.h"
#include "CorvaleCore/runtime/FileDescriptor.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cerrno>
#include <charconv>

namespace corvale {

namespace {

// Readers compare the whole first line with this, so a file with another number at the end is
// refused instead of being half understood.
constexpr std::string_view formatLine = "corvale-pasteboard 1";
constexpr std::string_view lockFileName = "lock";
constexpr std::string_view changeCountFileName = "change-count";
constexpr std::string_view generationPrefix = "generation-";
constexpr mode_t fileMode = 0600;
/// How often a reader starts over when writers keep replacing the generation it is about to open.
constexpr int readAttempts = 16;

Error pasteboardError(const std::filesystem::path& folder, std::string_view problem) {
    return corvaleError(ErrorDomain::pasteboard, "Pasteboard " + folder.string() + ": " + std::string(problem));
}

std::filesystem::path generationPath(const std::filesystem::path& folder, std::int64_t count) {
    return folder / (std::string(generationPrefix) + std::to_string(count));
}

// Takes the text only when the number fills it: "12" gives 12, while "12x", "-3", an empty text
// and a number too large for 64 bits give nothing. Leading zeros pass, so "007" is 7.
std::optional<std::int64_t> parseCount(std::string_view text) {
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || value < 0 || text.empty() || text.front() == '+') return std::nullopt;
    if (end != text.data() + text.size()) return std::nullopt;
    return value;
}

// The cleanup deletes by this test, so it must match whole names: "generation-12" passes,
// "generation-" and "generation-12x" do not.
bool isGenerationName(std::string_view fileName) {
    return fileName.starts_with(generationPrefix) && parseCount(fileName.substr(generationPrefix.size()));
}

// Uses pread, which leaves the file position alone, so items that share a descriptor do not
// disturb each other's reads. A result smaller than `length` means that the file ended, which is
// no error here; callers check the count themselves.
Result<std::size_t> readAt(int descriptor, std::uint8_t* buffer, std::size_t length, off_t offset,
                           const std::filesystem::path& path) {
    std::size_t total = 0;
    while (total < length) {
        const ssize_t count = ::pread(descriptor, buffer + total, length - total, offset + static_cast<off_t>(total));
        if (count < 0) {
            // A signal arrived before any byte was read, so the same range is asked for again.
            if (errno == EINTR) continue;
            return fail(posixError(errno, "read " + path.string()));
        }
        // Zero bytes mean the end of the file; without this exit the loop would spin forever on a
        // short file.
        if (count == 0) break;
        total += static_cast<std::size_t>(count);
    }
    return total;
}

/// One representation in a generation file: where its bytes lie in the data area.
struct StoredRepresentation {
    std::string type;
    // Counted from the start of the data area, not of the file, so that the manifest does not
    // depend on its own length.
    std::uint64_t offset = 0;
    std::uint64_t length = 0;
};

/// An open generation file, shared by the items listed from it.
struct Generation {
    // Keeps the bytes reachable after a writer has unlinked the file's name.
    FileDescriptor descriptor;
    // Used for opening the file and in error messages; reads go through the descriptor.
    std::filesystem::path path;
    // The first byte after the manifest's line feed. decodeGeneration sets it before any item
    // shares this object.
    off_t dataStart = 0;
};

// Holds only the manifest's entries; the bytes stay in the file until dataForType reads them.
class FilePasteboardItem final : public PasteboardItem {
public:
    FilePasteboardItem(std::shared_ptr<const Generation> generation, std::vector<StoredRepresentation> representations)
        : generation_(std::move(generation)), representations_(std::move(representations)) {}

    std::vector<std::string> types() const override {
        std::vector<std::string> types;
        types.reserve(representations_.size());
        for (const StoredRepresentation& representation : representations_)
            types.push_back(representation.type);
        return types;
    }

    // When a type is listed twice, the first entry answers. No value means that the type is
    // missing or its bytes could not be read; a representation of length zero gives empty bytes
    // instead.
    std::optional<Bytes> dataForType(std::string_view type) const override {
        const auto found = std::ranges::find(representations_, type, &StoredRepresentation::type);
        if (found == representations_.end()) return std::nullopt;
        Bytes data(found->length);
        const auto read = readAt(generation_->descriptor.get(), data.data(), data.size(),
                                 generation_->dataStart + static_cast<off_t>(found->offset), generation_->path);
        if (!read) {
            AppLogger::core().error("Could not read pasteboard data: %s", read.error());
            return std::nullopt;
        }
        // The file ended earlier than the manifest promised. Returning the buffer would pass off
        // its zero-filled rest as content.
        if (*read != data.size()) return std::nullopt;
        return data;
    }

private:
    std::shared_ptr<const Generation> generation_;
    std::vector<StoredRepresentation> representations_;
};

/// The generation file's bytes for `items`.
Bytes encodeGeneration(const std::vector<NewPasteboardItem>& items) {
    // The first pass only hands out offsets and the second appends the bytes. For "hello" and then
    // "<i>" the manifest records offsets 0 and 5, and the data area is "hello<i>".
    nlohmann::json manifestItems = nlohmann::json::array();
    std::uint64_t offset = 0;
    for (const NewPasteboardItem& item : items) {
        nlohmann::json representations = nlohmann::json::array();
        for (const auto& representation : item.representations()) {
            representations.push_back(
                {{"type", representation.type}, {"offset", offset}, {"length", representation.data.size()}});
            // The offset runs on across items and does not restart with each one, because all
            // items share one data area.
            offset += representation.data.size();
        }
        manifestItems.push_back({{"representations", std::move(representations)}});
    }
    // Replacing invalid UTF-8 in type names keeps the manifest valid JSON; such types cannot come
    // from a well-behaved writer.
    const std::string manifest = nlohmann::json{{"items", std::move(manifestItems)}}.dump(
        -1, ' ', false, nlohmann::json::error_handler_t::replace);

    Bytes file;
    // The 2 is for the two line feeds, and `offset` has by now grown to the size of all the data.
    file.reserve(formatLine.size() + manifest.size() + 2 + offset);
    const auto append = [&file](ByteView bytes) { file.insert(file.end(), bytes.begin(), bytes.end()); };
    append(byteViewOf(formatLine));
    file.push_back('\n');
    // An indent of -1 gives a single line, and JSON escapes line feeds inside strings, so the next
    // raw line feed is the one that ends the header. The reader depends on that.
    append(byteViewOf(manifest));
    file.push_back('\n');
    // Must visit items and representations in the same order as the manifest pass, or the recorded
    // offsets would point at the wrong bytes.
    for (const NewPasteboardItem& item : items) {
        for (const auto& representation : item.representations())
            append(representation.data);
    }
    return file;
}

/// The items of the generation file open at `generation`.
Result<std::vector<std::shared_ptr<const PasteboardItem>>> decodeGeneration(std::shared_ptr<Generation> generation,
                                                                            const std::filesystem::path& folder) {
    struct stat status {};
    // The size is needed further down to check that each representation lies inside the file.
    if (::fstat(generation->descriptor.get(), &status) != 0) {
        return fail(posixError(errno, "stat " + generation->path.string()));
    }
    const auto fileSize = static_cast<std::uint64_t>(status.st_size);

    // The header is the first two lines; read until the second line feed.
    std::string header;
    std::size_t lineFeeds = 0;
    std::size_t headerLength = 0;
    // Reads in chunks, so `header` may also take in the first data bytes; `headerLength` marks
    // where the header really ends. Nothing is dropped from `header`, so its size is also the next
    // file position to read.
    while (lineFeeds < 2) {
        std::uint8_t chunk[65536];
        const auto read = readAt(generation->descriptor.get(), chunk, sizeof chunk, static_cast<off_t>(header.size()),
                                 generation->path);
        if (!read) return fail(read.error());
        // The file ended before the second line feed.
        if (*read == 0) return fail(pasteboardError(folder, "truncated contents header"));
        const std::size_t start = header.size();
        header.append(reinterpret_cast<const char*>(chunk), *read);
        for (std::size_t index = start; index < header.size() && lineFeeds < 2; ++index) {
            // Counting stops at the second line feed, since data bytes after it may hold line
            // feeds of their own.
            if (header[index] == '\n' && ++lineFeeds == 2) headerLength = index + 1;
        }
    }
    const std::size_t firstLineEnd = header.find('\n');
    if (std::string_view(header).substr(0, firstLineEnd) != formatLine) {
        return fail(pasteboardError(folder, "unknown contents format"));
    }
    // Leaves out both line feeds. For an empty pasteboard the first line feed is at 20 and the
    // manifest {"items":[]} has 12 characters, so headerLength is 34 and the text is the 34 - 20 -
    // 2 = 12 characters from position 21.
    const std::string_view manifestText =
        std::string_view(header).substr(firstLineEnd + 1, headerLength - firstLineEnd - 2);
    generation->dataStart = static_cast<off_t>(headerLength);
    const std::uint64_t dataSize = fileSize - headerLength;

    // The last argument turns exceptions off: bad JSON comes back as a discarded value, which the
    // next check catches.
    const nlohmann::json manifest = nlohmann::json::parse(manifestText, nullptr, false);
    if (manifest.is_discarded() || !manifest.is_object() || !manifest.contains("items") ||
        !manifest["items"].is_array()) {
        return fail(pasteboardError(folder, "malformed contents manifest"));
    }
    std::vector<std::vector<StoredRepresentation>> decodedItems;
    for (const nlohmann::json& item : manifest["items"]) {
        if (!item.is_object() || !item.contains("representations") || !item["representations"].is_array()) {
            return fail(pasteboardError(folder, "malformed item in contents manifest"));
        }
        std::vector<StoredRepresentation> representations;
        for (const nlohmann::json& representation : item["representations"]) {
            // Each key is looked up with contains() first, because operator[] on a const object
            // requires the key to exist. The unsigned test turns away negative and fractional
            // numbers before they are converted.
            if (!representation.is_object() || !representation.contains("type") ||
                !representation["type"].is_string() || !representation.contains("offset") ||
                !representation["offset"].is_number_unsigned() || !representation.contains("length") ||
                !representation["length"].is_number_unsigned()) {
                return fail(pasteboardError(folder, "malformed representation in contents manifest"));
            }
            StoredRepresentation stored{representation["type"].get<std::string>(),
                                        representation["offset"].get<std::uint64_t>(),
                                        representation["length"].get<std::uint64_t>()};
            // Checking the offset first keeps the subtraction from wrapping, and offset + length,
            // which could overflow, is never formed. With 8 data bytes, offset 5 passes with
            // length 3 and fails with length 4.
            if (stored.offset > dataSize || stored.length > dataSize - stored.offset) {
                return fail(pasteboardError(folder, "representation outside the contents file"));
            }
            representations.push_back(std::move(stored));
        }
        decodedItems.push_back(std::move(representations));
    }

    std::vector<std::shared_ptr<const PasteboardItem>> items;
    items.reserve(decodedItems.size());
    // From here on the generation is read-only and owned jointly by its items, so the file stays
    // open until the last of them is gone.
    const std::shared_ptr<const Generation> shared = std::move(generation);
    for (auto& representations : decodedItems)
        items.push_back(std::make_shared<const FilePasteboardItem>(shared, std::move(representations)));
    return items;
}

}  // namespace

Result<std::shared_ptr<FilePasteboard>> FilePasteboard::open(const std::filesystem::path& folder) {
    // The path becomes part of the pasteboard's name, and a relative one would mean different
    // folders in processes with different working directories.
    if (!folder.is_absolute()) return fail(pasteboardError(folder, "the folder must be an absolute path"));
    const std::filesystem::path normal = folder.lexically_normal();
    // Creates only the last folder of the path, so a missing parent ends in the error below.
    if (::mkdir(normal.c_str(), 0700) == 0) {
        // The umask may have narrowed the mode; the folder is the user's alone either way.
        if (::chmod(normal.c_str(), 0700) != 0) return fail(posixError(errno, "chmod " + normal.string()));
    } else if (errno != EEXIST) {
        return fail(posixError(errno, "mkdir " + normal.string()));
    }
    struct stat status {};
    if (::lstat(normal.c_str(), &status) != 0) return fail(posixError(errno, "stat " + normal.string()));
    // EEXIST says only that something has this name, so its type still has to be checked.
    if (!S_ISDIR(status.st_mode)) return fail(pasteboardError(normal, "not a folder"));
    // The constructor is private, which puts it out of reach of std::make_shared.
    return std::shared_ptr<FilePasteboard>(new FilePasteboard(normal));
}

FilePasteboard::FilePasteboard(std::filesystem::path folder) : folder_(std::move(folder)) {}

std::string FilePasteboard::name() const {
    std::string folder = folder_.string();
    // lexically_normal keeps a trailing separator ("/tmp/a/" stays so); the name has none.
    if (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    return std::string(namePrefix) + folder;
}

std::int64_t FilePasteboard::changeCount() {
    auto count = readChangeCount();
    if (!count) {
        AppLogger::core().error("Could not read the pasteboard change count: %s", count.error());
        // Cannot be mistaken for a stored count, as parseCount refuses negative numbers.
        return -1;
    }
    return *count;
}

Result<std::int64_t> FilePasteboard::readChangeCount() const {
    const std::filesystem::path path = folder_ / changeCountFileName;
    FileDescriptor descriptor(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (!descriptor) {
        // Before the first write there is no count file, and that state is an empty pasteboard,
        // not a failure.
        if (errno == ENOENT) return 0;
        return fail(posixError(errno, "open " + path.string()));
    }
    // The largest 64-bit count has 19 digits, so with its line feed it takes 20 bytes.
    std::uint8_t buffer[32];
    const auto read = readAt(descriptor.get(), buffer, sizeof buffer, 0, path);
    if (!read) return fail(read.error());
    std::string_view text(reinterpret_cast<const char*>(buffer), *read);
    // The line feed shows that the number is complete: a file cut from "123\n" to "12" is refused
    // instead of being read as 12.
    if (text.empty() || text.back() != '\n') return fail(pasteboardError(folder_, "malformed change count"));
    text.remove_suffix(1);
    const auto count = parseCount(text);
    if (!count) return fail(pasteboardError(folder_, "malformed change count"));
    return *count;
}

std::optional<std::vector<std::shared_ptr<const PasteboardItem>>> FilePasteboard::pasteboardItems() {
    // The lambda gathers the failures of all steps as one Result, so they are logged in a single
    // place and become nullopt there. An empty pasteboard gives an empty list instead.
    auto items = [this]() -> Result<std::vector<std::shared_ptr<const PasteboardItem>>> {
        auto count = readChangeCount();
        for (int attempt = 0; attempt < readAttempts; ++attempt) {
            if (!count) return fail(count.error());
            // The first write produces generation 1, so a count of 0 has no file to open.
            if (*count == 0) return std::vector<std::shared_ptr<const PasteboardItem>>{};
            auto generation = std::make_shared<Generation>();
            generation->path = generationPath(folder_, *count);
            generation->descriptor.reset(::open(generation->path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
            // Once the file is open, no writer can take it away, so the outcome of decoding is
            // final and is not retried.
            if (generation->descriptor) return decodeGeneration(std::move(generation), folder_);
            if (errno != ENOENT) return fail(posixError(errno, "open " + generation->path.string()));
            // A writer removed it after moving the count; the count tells which one to open now.
            auto newer = readChangeCount();
            // An unchanged count means that no writer overtook this reader, so trying again would
            // not help. If the count went from 7 to 8 meanwhile, the next round opens
            // generation-8.
            if (newer && *newer == *count) return fail(pasteboardError(folder_, "the current contents are missing"));
            count = std::move(newer);
        }
        return fail(pasteboardError(folder_, "the contents kept changing while being read"));
    }();
    if (!items) {
        AppLogger::core().error("Could not read the pasteboard: %s", items.error());
        return std::nullopt;
    }
    return *std::move(items);
}

void FilePasteboard::write(std::vector<NewPasteboardItem> items, WriteCompletion completion) {
    auto written = replaceContents(items);
    if (!written) AppLogger::core().error("Could not write the pasteboard: %s", written.error());
    // The completion may be empty. A failed write reaches it as nullopt, and a successful one as
    // the new change count.
    if (completion) completion(written ? std::optional(*written) : std::nullopt);
}

Result<std::int64_t> FilePasteboard::replaceContents(const std::vector<NewPasteboardItem>& items) {
    const std::filesystem::path lockPath = folder_ / lockFileName;
    // The lock lasts as long as this descriptor is open, which covers every return below.
    // O_CLOEXEC keeps a program started meanwhile from inheriting the descriptor and holding the
    // lock on.
    FileDescriptor lock(::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, fileMode));
    if (!lock) return fail(posixError(errno, "open " + lockPath.string()));
    while (::flock(lock.get(), LOCK_EX) != 0) {
        if (errno != EINTR) return fail(posixError(errno, "flock " + lockPath.string()));
    }

    // Must be read under the lock: two writers that both saw 5 would both write generation-6, and
    // one change would be lost.
    const auto count = readChangeCount();
    if (!count) return fail(count.error());
    const std::int64_t next = *count + 1;
    const std::filesystem::path nextGeneration = generationPath(folder_, next);
    // The generation has to be in place before the count names it, or readers would be sent to a
    // missing file. If this step fails, the count has not moved and the old contents stay current.
    auto generation = writeFileAtomically(nextGeneration, encodeGeneration(items), fileMode);
    if (!generation) return fail(generation.error());
    auto changeCount =
        writeFileAtomically(folder_ / changeCountFileName, bytesOf(std::to_string(next) + "\n"), fileMode);
    if (!changeCount) {
        // The count still names the previous generation, so the new one never went live.
        ::unlink(nextGeneration.c_str());
        return fail(changeCount.error());
    }
    // The new contents are live from the moment the count moved; a failed flush only leaves their
    // durability unknown (the last flush covers both renames in this folder).
    if (changeCount->unflushed) {
        AppLogger::core().error("The pasteboard contents may not survive a crash: %s", *changeCount->unflushed);
    }

    // Older generations and the temporary files of interrupted writes, including any that a crashed
    // writer left behind: no other writer runs while the lock is held, and readers that opened a
    // generation keep it.
    std::error_code error;
    // A listing error only ends the cleanup; the write still succeeds, because its contents are
    // already live.
    for (std::filesystem::directory_iterator entry(folder_, error), end; !error && entry != end;
         entry.increment(error)) {
        const std::string fileName = entry->path().filename().string();
        // Skipping other names spares the lock and the count file. After a move to 8, every
        // generation file but generation-8 goes.
        if (!isGenerationName(fileName) || entry->path() == nextGeneration) continue;
        ::unlink(entry->path().c_str());
    }
    (void)removeAbandonedTemporaries(
        folder_, [](std::string_view target) { return target == changeCountFileName || isGenerationName(target); });
    return next;
}

}  // namespace corvale
