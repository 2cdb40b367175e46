/*
 * Defines compile-time unit factors; a mebibyte (1048576 bytes) and a megabyte (1000000 bytes)
 * differ and are not interchangeable.
 */
#pragma once

#include <cstdint>

namespace corvale::DataUnits {

inline constexpr std::int64_t bytesPerKibibyte = 1024;
inline constexpr std::int64_t bytesPerMebibyte = 1048576;
inline constexpr std::int64_t bytesPerMegabyte = 1000000;
inline constexpr std::int64_t nanosecondsPerSecond = 1000000000;
inline constexpr double secondsPerDay = 86400.0;

}  // namespace corvale::DataUnits
