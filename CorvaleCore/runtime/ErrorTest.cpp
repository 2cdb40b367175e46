/*
 * Checks how error values are built and how a result carries either a value or an error. The POSIX
 * cases go through known, zero, negative and unknown numbers, comparing the code exactly but the
 * message only by its prefix, because the rest is the system's own wording.
 */
#include "CorvaleCore/runtime/Error.h"

#include "CorvaleCore/runtime/Result.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace corvale {
namespace {

TEST(ErrorTest, CorvaleErrorCodeHasOnlyFailure) {
    EXPECT_EQ(corvaleErrorCode(1), CorvaleErrorCode::failure);
    for (int raw : {0, 2, -1, 19})
        EXPECT_EQ(corvaleErrorCode(raw), std::nullopt) << raw;
}

TEST(ErrorTest, CorvaleDomainsUseTheFailureCode) {
    const Error error = corvaleError("Corvale.Example", "The history could not be read.");
    EXPECT_EQ(error, (Error{"Corvale.Example", 1, "The history could not be read."}));
    EXPECT_EQ(error.description(), "The history could not be read.");
}

TEST(ErrorTest, PosixErrorsCarryErrnoAndFallBackForUnknownCodes) {
    struct Case {
        int errorNumber;
        int fallback;
        int expectedCode;
    };
    // 0 and -5 fail the sign check and 100000 has no errno name, so these report the fallback; the
    // last case shows that the caller's fallback is used, not a fixed EIO.
    for (const Case& c : {Case{ENOENT, EIO, ENOENT}, Case{EWOULDBLOCK, EIO, EWOULDBLOCK}, Case{0, EIO, EIO},
                          Case{-5, EIO, EIO}, Case{100000, EIO, EIO}, Case{100000, EWOULDBLOCK, EWOULDBLOCK}}) {
        const Error error = posixError(c.errorNumber, "open /tmp/x", c.fallback);
        EXPECT_EQ(error.domain, "POSIX");
        EXPECT_EQ(error.code, c.expectedCode) << c.errorNumber;
        EXPECT_TRUE(error.message.starts_with("open /tmp/x: ")) << error.message;
        // Strictly longer than the prefix, so some system description must follow it.
        EXPECT_GT(error.message.size(), std::string("open /tmp/x: ").size());
    }
    EXPECT_EQ(posixError(0, "x").code, EIO);
}

TEST(ErrorTest, ResultCarriesValueOrError) {
    auto parse = [](bool ok) -> Result<int> {
        if (!ok) return fail(corvaleError("Corvale.Example", "no"));
        return 7;
    };
    EXPECT_EQ(parse(true).value(), 7);
    ASSERT_FALSE(parse(false).has_value());
    EXPECT_EQ(parse(false).error().domain, "Corvale.Example");
}

}  // namespace
}  // namespace corvale
