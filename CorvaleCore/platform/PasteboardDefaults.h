#pragma once

#include <cstdint>

namespace corvale::PasteboardDefaults {

/// The most bytes a pasteboard that receives its data from other processes (the X11 selections)
/// takes for one representation when its reader sets no limit (`PasteboardItem::dataForType`,
/// `Pasteboard::stringForType`, the URI list read while listing): 80 MiB. Larger data is answered
/// as no data. It lies above every capture budget with its
/// allowance for the reply, so a limited read is never cut by it, and far enough below the capture
/// helper's memory limit that one such read cannot exhaust it.
inline constexpr std::uint64_t largestTransferBytes = 83'886'080;

}  // namespace corvale::PasteboardDefaults
