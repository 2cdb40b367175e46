#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace corvale {

/// A "file" URL naming a local file or folder by its absolute path. Clipboard file lists and the
/// history's details documents carry file URLs as text; this type parses that text and writes it back
/// in one canonical form. A plain value, usable from any thread.
class FileUrl {
public:
    /// The file URL written in `text`: scheme "file" (any case), an empty or "localhost" authority or
    /// none at all, and an absolute, percent-encoded path. A query or fragment is not part of the path
    /// and is dropped. Nothing for any other URL (web URLs included), for relative or malformed text,
    /// for bad percent escapes and for a path that decodes to a NUL byte.
    [[nodiscard]] static std::optional<FileUrl> parse(std::string_view text);

    /// The URL of the absolute path `path` ("/" first, no NUL byte); nothing for any other path. A
    /// trailing "/" is kept and marks a folder URL.
    [[nodiscard]] static std::optional<FileUrl> fromPath(std::string_view path);

    /// The absolute URL text: "file://" followed by the path, percent-encoded except for unreserved
    /// characters, "/" and the delimiters that are safe inside a path. Parsing it gives this URL back.
    [[nodiscard]] std::string absoluteString() const;

    /// The decoded path without a trailing "/" (except for the root folder itself).
    [[nodiscard]] std::string path() const;

    /// The last component of the path ("report.pdf" for "/home/u/report.pdf", "docs" for
    /// "/home/u/docs/"); "/" for the root folder.
    [[nodiscard]] std::string lastPathComponent() const;

    /// The path of the folder that contains this file ("/home/u" for "/home/u/report.pdf"); "/" for a
    /// file at the root and for the root folder itself.
    [[nodiscard]] std::string parentPath() const;

    /// Whether the URL names a folder by ending in "/".
    [[nodiscard]] bool hasDirectoryPath() const { return path_.size() > 1 && path_.back() == '/'; }

    bool operator==(const FileUrl&) const = default;

private:
    explicit FileUrl(std::string path) : path_(std::move(path)) {}

    /// The decoded absolute path as given, with its trailing "/" if any.
    std::string path_;
};

}  // namespace corvale
