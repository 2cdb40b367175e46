#pragma once

#include "CorvaleCore/runtime/Error.h"

#include <tl/expected.hpp>

namespace corvale {

/// The outcome of a fallible operation: a value, or the `Error` that says why there is none.
/// Functions returning it are declared `[[nodiscard]]`.
template <typename T>
using Result = tl::expected<T, Error>;

/// The failed outcome of any `Result<T>`: `return fail(posixError(errno, "open " + path));`.
[[nodiscard]] inline tl::unexpected<Error> fail(Error error) { return tl::unexpected<Error>(std::move(error)); }

}  // namespace corvale
