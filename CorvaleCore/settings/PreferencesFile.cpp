/*
 * Holds the preferences in memory and mirrors them to a JSON file. `open` decodes the file into
 * `values_`, or moves an unusable one aside, and the getters answer from memory alone. The setters
 * meet in `set`, which checks the value, updates the list and calls `scheduleSave`; that encodes
 * the whole document on the calling thread and leaves the text in `pending_` for a task on the
 * serial queue. Only `pending_` is shared between the threads, under its mutex.
 */
#include "CorvaleCore/settings/PreferencesFile.h"

#include "CorvaleCore/coding/CodingError.h"
#include "CorvaleCore/coding/JsonCodec.h"
#include "CorvaleCore/runtime/AppLogger.h"
#include "CorvaleCore/runtime/AtomicFile.h"
#include "CorvaleCore/runtime/Base64.h"
#include "CorvaleCore/runtime/DescriptorIO.h"
#include "CorvaleCore/runtime/FileDescriptor.h"
#include "CorvaleCore/runtime/UserFolders.h"
#include "CorvaleCore/storage/StorageFiles.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>

#include <cerrno>
#include <cmath>
#include <ctime>
#include <variant>

namespace corvale {

namespace {

namespace fs = std::filesystem;

/// The member that marks an object as binary data.
constexpr std::string_view dataTag = "base64";

constexpr mode_t fileMode = 0600;
constexpr mode_t folderMode = 0700;

/// The value a stored member stands for: binary data for a tagged object, else the member itself.
CodingValue storedValue(CodingValue member) {
    // The match is strict, so that other data is not mistaken for bytes. An object with a second
    // member, with a number under "base64" or with text that does not decode stays a dictionary
    // and is written back as one.
    if (const auto* object = std::get_if<CodingValue::Dictionary>(&member.value);
        object != nullptr && object->size() == 1 && object->front().key == dataTag) {
        if (const auto* text = std::get_if<std::string>(&object->front().value.value)) {
            if (std::optional<Bytes> bytes = base64Decode(*text)) return CodingValue::bytes(*std::move(bytes));
        }
    }
    return member;
}

/// The member that stands for `value` in the document.
CodingValue documentMember(const CodingValue& value) {
    // The reverse of `storedValue`: the bytes 0, 1, 2 become {"base64": "AAEC"}, and other values
    // pass unchanged.
    if (const auto* bytes = std::get_if<Bytes>(&value.value)) {
        return CodingValue::dictionary({{std::string(dataTag), CodingValue::string(base64Encode(*bytes))}});
    }
    return value;
}

/// The values of the file at `path`; none when there is no file. Fails when the file cannot be used.
Result<CodingValue::Dictionary> load(const fs::path& path) {
    // O_NONBLOCK keeps the call from hanging when the path is a FIFO without a writer, and
    // O_NOCTTY keeps a terminal from becoming the controlling one. Such files are then turned away
    // by the type check below.
    FileDescriptor descriptor(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (!descriptor) {
        // Also the result when the folder itself is missing, as on a first start.
        if (errno == ENOENT) return CodingValue::Dictionary{};
        return fail(posixError(errno, "open " + path.string()));
    }
    struct stat status {};
    // Asks the open descriptor, not the path, so the answer is about the very file that is read
    // even if the path is replaced meanwhile.
    if (::fstat(descriptor.get(), &status) != 0) return fail(posixError(errno, "stat " + path.string()));
    if (!S_ISREG(status.st_mode)) return fail(posixError(EINVAL, "read " + path.string() + " (not a file)"));
    Result<Bytes> contents = readAll(descriptor.get(), "read " + path.string(),
                                     static_cast<std::size_t>(status.st_size), PreferencesFile::byteLimit);
    if (!contents) return fail(contents.error());
    return PreferencesFile::decodeDocument(stringOf(*contents));
}

/// "20250131T120000Z" for the current time.
std::string utcTimeStamp() {
    const std::time_t now = std::time(nullptr);
    std::tm parts{};
    ::gmtime_r(&now, &parts);
    char text[32] = {};
    std::strftime(text, sizeof text, "%Y%m%dT%H%M%SZ", &parts);
    return text;
}

/// Moves the file at `path` aside under a time-stamped name that no file has yet.
Result<fs::path> setAside(const fs::path& path) {
    const std::string stem = path.filename().string() + ".unreadable-" + utcTimeStamp();
    // Tries the plain name first, then the endings "-2", "-3" and so on up to "-100". Only a name
    // already taken leads to another attempt; any other error ends the loop at once.
    for (int attempt = 1;; ++attempt) {
        const fs::path target = path.parent_path() / (attempt == 1 ? stem : stem + "-" + std::to_string(attempt));
        // RENAME_NOREPLACE makes the check and the move one step. A separate test for existence
        // would leave a gap in which another file could appear and be overwritten.
        if (::renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) return target;
        if (errno != EEXIST || attempt >= 100) {
            return fail(posixError(errno, "rename " + path.string() + " to " + target.string()));
        }
    }
}

// Runs on the save queue, after the setter has returned, so a failure can only be logged. The
// folder comes first because the write needs it.
void save(const fs::path& path, const std::string& contents) {
    if (auto folder = createDirectories(path.parent_path(), folderMode); !folder) {
        AppLogger::core().error("The preferences could not be saved: %s", folder.error());
        return;
    }
    if (auto written = writeFileAtomically(path, byteViewOf(contents), fileMode); !written) {
        AppLogger::core().error("The preferences could not be saved: %s", written.error());
    }
}

}  // namespace

Result<CodingValue::Dictionary> PreferencesFile::decodeDocument(std::string_view json) {
    Result<CodingValue> document = decodeJson(json);
    if (!document) return fail(document.error());
    auto* members = std::get_if<CodingValue::Dictionary>(&document->value);
    // Valid JSON is not enough: an array or a bare number parses but has no keys to look up.
    if (members == nullptr) return fail(corruptedDataError("", "the document is not a JSON object"));
    CodingValue::Dictionary values;
    values.reserve(members->size());
    for (CodingEntry& member : *members)
        values.push_back({std::move(member.key), storedValue(std::move(member.value))});
    return values;
}

Result<std::string> PreferencesFile::encodeDocument(const CodingValue::Dictionary& values) {
    CodingValue::Dictionary members;
    members.reserve(values.size());
    for (const CodingEntry& entry : values)
        members.push_back({entry.key, documentMember(entry.value)});
    return encodeJson(CodingValue::dictionary(std::move(members)));
}

fs::path PreferencesFile::defaultPath() {
    return xdgBaseFolder("XDG_CONFIG_HOME", ".config") / "Corvale" / "preferences.json";
}

std::shared_ptr<PreferencesFile> PreferencesFile::open(const fs::path& path) {
    Result<CodingValue::Dictionary> loaded = load(path);
    if (loaded)
        return std::shared_ptr<PreferencesFile>(new PreferencesFile(path, *std::move(loaded), true, std::nullopt));
    AppLogger::core().error("The preferences could not be read, the defaults apply: %s", loaded.error());
    // The path may be written again only after the old file has left it, since the first save
    // would otherwise replace the unreadable original.
    Result<fs::path> movedTo = setAside(path);
    if (!movedTo) {
        AppLogger::core().error("The unreadable preferences are kept in place and nothing is saved: %s",
                                movedTo.error());
        // With `writable` false, values can still be set and read in memory, but `scheduleSave`
        // returns without writing.
        return std::shared_ptr<PreferencesFile>(new PreferencesFile(path, {}, false, std::nullopt));
    }
    AppLogger::core().info("The unreadable preferences were moved to " + movedTo->string());
    return std::shared_ptr<PreferencesFile>(new PreferencesFile(path, {}, true, *std::move(movedTo)));
}

PreferencesFile::PreferencesFile(fs::path path, CodingValue::Dictionary values, bool writable,
                                 std::optional<fs::path> setAsidePath)
    : path_(std::move(path)), values_(std::move(values)), writable_(writable), setAsidePath_(std::move(setAsidePath)) {}

PreferencesFile::~PreferencesFile() = default;

// A linear search for the first match. The pointer is good only until the next change, because
// adding an entry can move the list's storage.
const CodingValue* PreferencesFile::find(std::string_view key) const {
    for (const CodingEntry& entry : values_) {
        if (entry.key == key) return &entry.value;
    }
    return nullptr;
}

// Strict, unlike `booleanReading`: a stored integer 1 gives nothing here but true there.
std::optional<bool> PreferencesFile::boolean(std::string_view key) const {
    const CodingValue* value = find(key);
    if (value == nullptr) return std::nullopt;
    if (const bool* stored = std::get_if<bool>(&value->value)) return *stored;
    return std::nullopt;
}

bool PreferencesFile::booleanReading(std::string_view key) const {
    const CodingValue* value = find(key);
    if (value == nullptr) return false;
    if (const bool* stored = std::get_if<bool>(&value->value)) return *stored;
    if (const auto* number = std::get_if<std::int64_t>(&value->value)) return *number != 0;
    if (const auto* real = std::get_if<double>(&value->value)) return *real != 0;
    const auto* text = std::get_if<std::string>(&value->value);
    if (text == nullptr) return false;
    // Strips blanks, one sign and leading zeros, then judges the next character. " -007" leaves
    // "7" and is true; "0" leaves nothing, "0.5" leaves ".5" and "no" stays as it is, so these are
    // false.
    std::string_view rest = *text;
    while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t' || rest.front() == '\n'))
        rest.remove_prefix(1);
    if (!rest.empty() && (rest.front() == '+' || rest.front() == '-')) rest.remove_prefix(1);
    while (!rest.empty() && rest.front() == '0')
        rest.remove_prefix(1);
    return !rest.empty() && std::string_view("YyTt123456789").find(rest.front()) != std::string_view::npos;
}

std::optional<std::int64_t> PreferencesFile::integer(std::string_view key) const {
    const CodingValue* value = find(key);
    if (value == nullptr) return std::nullopt;
    if (const auto* number = std::get_if<std::int64_t>(&value->value)) return *number;
    // 3.0 gives 3, while 3.5 gives nothing. The range is checked before the cast because
    // converting a double that does not fit is undefined behaviour; -2^63 is exact as a double and
    // still fits.
    if (const auto* real = std::get_if<double>(&value->value)) {
        // 2^63 itself is the first whole value beyond the range.
        if (std::isfinite(*real) && std::trunc(*real) == *real && *real >= -9223372036854775808.0 &&
            *real < 9223372036854775808.0) {
            return static_cast<std::int64_t>(*real);
        }
    }
    return std::nullopt;
}

std::optional<std::string> PreferencesFile::string(std::string_view key) const {
    const CodingValue* value = find(key);
    if (value == nullptr) return std::nullopt;
    if (const auto* text = std::get_if<std::string>(&value->value)) return *text;
    return std::nullopt;
}

std::optional<Bytes> PreferencesFile::data(std::string_view key) const {
    const CodingValue* value = find(key);
    if (value == nullptr) return std::nullopt;
    if (const auto* bytes = std::get_if<Bytes>(&value->value)) return *bytes;
    return std::nullopt;
}

void PreferencesFile::setBoolean(std::string_view key, bool value) { set(key, CodingValue::boolean(value)); }

void PreferencesFile::setInteger(std::string_view key, std::int64_t value) { set(key, CodingValue::integer(value)); }

void PreferencesFile::setString(std::string_view key, std::string value) {
    set(key, CodingValue::string(std::move(value)));
}

void PreferencesFile::setData(std::string_view key, Bytes value) { set(key, CodingValue::bytes(std::move(value))); }

void PreferencesFile::set(std::string_view key, CodingValue value) {
    // A value the document cannot hold (a string that is not UTF-8) is refused here, so that it
    // never stops the saving of everything else.
    if (Result<std::string> alone = encodeJson(documentMember(value)); !alone) {
        AppLogger::core().error("A preference could not be stored: %s", alone.error());
        return;
    }
    // Replacing in place keeps the member's position in the document; new keys go to the end. An
    // equal value is not recognised as such and is saved again.
    for (CodingEntry& entry : values_) {
        if (entry.key == key) {
            entry.value = std::move(value);
            scheduleSave();
            return;
        }
    }
    values_.push_back({std::string(key), std::move(value)});
    scheduleSave();
}

void PreferencesFile::scheduleSave() {
    if (!writable_) return;
    // Encoded here and not in the task, so that the queue never touches `values_`, which has no
    // lock.
    Result<std::string> json = encodeDocument(values_);
    if (!json) {
        AppLogger::core().error("The preferences could not be encoded: %s", json.error());
        return;
    }
    bool saveQueued = false;
    {
        std::lock_guard lock(pending_->mutex);
        // Text still waiting means that a queued task has not picked it up yet. That task will
        // take the newer text, so three changes made before it runs cause one write, of the third
        // document.
        saveQueued = pending_->contents.has_value();
        pending_->contents = *std::move(json) + "\n";
    }
    if (saveQueued) return;
    // Captures the shared slot and a copy of the path instead of `this`, so the task uses no
    // member of the object.
    queue_.async([pending = pending_, path = path_] {
        std::optional<std::string> contents;
        {
            std::lock_guard lock(pending->mutex);
            // Taking the text also empties the slot. A change made while the file is being written
            // then finds it empty and queues another task, so it is not lost.
            contents = std::exchange(pending->contents, std::nullopt);
        }
        // Writes after the lock is released, so that a setter does not wait for the disk.
        if (contents) save(path, *contents);
    });
}

void PreferencesFile::flush() {
    // The queue is serial, so this empty task runs only after the saves queued before it. The
    // caller is blocked until then.
    queue_.sync([] {});
}

}  // namespace corvale
