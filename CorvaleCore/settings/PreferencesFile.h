#pragma once

#include "CorvaleCore/coding/CodingValue.h"
#include "CorvaleCore/runtime/Bytes.h"
#include "CorvaleCore/runtime/Result.h"
#include "CorvaleCore/runtime/SerialQueue.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace corvale {

/// The per-user preferences: typed values under string keys, kept in one JSON document,
/// `$XDG_CONFIG_HOME/Corvale/preferences.json` (`~/.config` when the variable is unset or not an
/// absolute path). The document is one object whose members are the values: JSON Booleans, integers
/// and strings, and binary data as an object with the single member "base64" holding the bytes in
/// standard Base64 (`{"base64": "AAEC"}`). Members of any other form, and keys nobody asks for, are
/// kept as they are and written back unchanged.
///
/// Loading never fails. A missing file is an empty store. A file that cannot be read, is larger than
/// `byteLimit`, is not a JSON object or not UTF-8 gives an empty store; it is renamed aside to
/// "preferences.json.unreadable-<UTC time stamp>" (never replacing another file) and the problem is
/// logged. When even the rename fails, the file is left alone and nothing is written for the life of
/// this object, so that the original is never lost.
///
/// Every change is kept at once and saved soon after on the serial queue ".preferences": the whole
/// document is replaced atomically (a crash leaves the old file or the new one) with mode 0600, and
/// missing folders are created with mode 0700. Changes made while a save waits are saved together. A
/// failed save is logged; the next change tries again.
///
/// Main thread; the saves run on the queue. Destroying the object saves what is pending first.
class PreferencesFile final {
public:
    /// The largest preferences file that is read, in bytes.
    static constexpr std::size_t byteLimit = 8 * 1024 * 1024;

    /// `$XDG_CONFIG_HOME/Corvale/preferences.json`.
    [[nodiscard]] static std::filesystem::path defaultPath();

    /// The values of a preferences document: its members, binary data as bytes. Fails for text that is
    /// not one JSON object. The file's contents without its I/O, so that they can be checked alone.
    [[nodiscard]] static Result<CodingValue::Dictionary> decodeDocument(std::string_view json);

    /// The document of `values` (compact JSON, binary data tagged). Fails for a string or key that is
    /// not UTF-8.
    [[nodiscard]] static Result<std::string> encodeDocument(const CodingValue::Dictionary& values);

    /// The preferences kept in the file at `path`, loaded now.
    [[nodiscard]] static std::shared_ptr<PreferencesFile> open(const std::filesystem::path& path = defaultPath());

    ~PreferencesFile();
    PreferencesFile(const PreferencesFile&) = delete;
    PreferencesFile& operator=(const PreferencesFile&) = delete;

    [[nodiscard]] const std::filesystem::path& path() const { return path_; }

    /// Where the unreadable file found at loading was moved, when one was.
    [[nodiscard]] const std::optional<std::filesystem::path>& setAsidePath() const { return setAsidePath_; }

    /// Whether any value is stored under `key`.
    [[nodiscard]] bool contains(std::string_view key) const { return find(key) != nullptr; }

    /// The Boolean stored under `key`; nothing when none is, or a value of another type.
    [[nodiscard]] std::optional<bool> boolean(std::string_view key) const;

    /// The value under `key` read as a Boolean: a Boolean as it is, a number when it is not zero, a
    /// string when it starts (after blanks, a sign and zeros) with "Y", "y", "T", "t" or a digit 1–9;
    /// false for anything else, absence included.
    [[nodiscard]] bool booleanReading(std::string_view key) const;

    /// The integer stored under `key`, also from a real number with a whole value that a 64-bit
    /// integer holds; nothing otherwise.
    [[nodiscard]] std::optional<std::int64_t> integer(std::string_view key) const;

    /// The string stored under `key`; nothing otherwise.
    [[nodiscard]] std::optional<std::string> string(std::string_view key) const;

    /// The binary data stored under `key`; nothing otherwise.
    [[nodiscard]] std::optional<Bytes> data(std::string_view key) const;

    /// Store `value` under `key`, replacing what was there. A string that is not UTF-8 is not stored
    /// (and logged).
    void setBoolean(std::string_view key, bool value);
    void setInteger(std::string_view key, std::int64_t value);
    void setString(std::string_view key, std::string value);
    void setData(std::string_view key, Bytes value);

    /// Waits until every change made so far is saved (or its save has failed).
    void flush();

private:
    struct PendingSave {
        std::mutex mutex;
        std::optional<std::string> contents;  // the newest document not yet saved
    };

    PreferencesFile(std::filesystem::path path, CodingValue::Dictionary values, bool writable,
                    std::optional<std::filesystem::path> setAsidePath);

    [[nodiscard]] const CodingValue* find(std::string_view key) const;
    void set(std::string_view key, CodingValue value);
    void scheduleSave();

    const std::filesystem::path path_;
    CodingValue::Dictionary values_;  // binary data held as bytes
    const bool writable_;
    const std::optional<std::filesystem::path> setAsidePath_;
    const std::shared_ptr<PendingSave> pending_ = std::make_shared<PendingSave>();
    SerialQueue queue_{".preferences"};  // last, so that it ends (saving) before the rest
};

}  // namespace corvale
