#pragma once

#include "CorvaleCore/runtime/Bytes.h"

#include <string>
#include <vector>

namespace corvale {

/// The URIs of a "text/uri-list" (RFC 2483): one a line, with lines ending in CRLF or LF, blanks at
/// either end dropped, and comment lines ("#") and blank lines left out. The clipboard's file lists
/// travel so on X11 and on Wayland. A pure rule, usable from any thread.
[[nodiscard]] std::vector<std::string> parseUriList(ByteView data);

}  // namespace corvale
