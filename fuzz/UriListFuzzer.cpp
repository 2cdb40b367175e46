// A "text/uri-list" reply, split into URIs that become file URLs. Every URI must be one trimmed,
// non-comment line, and every file URL must read back from its canonical text.
#include "CorvaleCore/model/FileUrl.h"
#include "CorvaleCore/platform/UriList.h"
#include "fuzz/FuzzInvariant.h"

#include <cctype>

using namespace corvale;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    for (const std::string& uri : parseUriList(fuzz::inputBytes(data, size))) {
        fuzz::require(!uri.empty() && uri.front() != '#', "no blank or comment line is a URI");
        fuzz::require(uri.find('\n') == std::string::npos, "a URI is one line");
        fuzz::require(!std::isspace(static_cast<unsigned char>(uri.front())) &&
                          !std::isspace(static_cast<unsigned char>(uri.back())),
                      "a URI is trimmed");
        const auto url = FileUrl::parse(uri);
        if (!url) continue;
        fuzz::require(FileUrl::parse(url->absoluteString()) == url, "a file URL reads back from its text");
        const std::string path = url->path();
        fuzz::require(!path.empty() && path.front() == '/' && path.find('\0') == std::string::npos,
                      "a file URL names an absolute path without NUL");
        fuzz::require(FileUrl::fromPath(path).has_value(), "the path of a file URL makes a file URL");
        (void)url->lastPathComponent();
        (void)url->parentPath();
    }
    return 0;
}
