/*
 * Checks version comparison with a table of usable pairs and a list of unusable strings, each of
 * the latter tried as candidate and as current version.
 */
#include "CorvaleCore/runtime/AppVersion.h"

#include <gtest/gtest.h>

namespace corvale {
namespace {

TEST(AppVersionTest, ComparesNumbersPositionByPosition) {
    struct Case {
        const char* candidate;
        const char* current;
        bool newer;
    };
    // The pairs "1.10" and "1.9" would come out the other way round as text. The last pair differs
    // by one at the top of the 64-bit range, where a detour through floating point would make both
    // equal.
    for (const Case& c : {
             Case{"1.10", "1.9", true},
             Case{"1.9", "1.10", false},
             Case{"1.2", "1.2.0", false},
             Case{"1.2.0", "1.2", false},
             Case{"1.2.1", "1.2", true},
             Case{"2", "1.99.99", true},
             Case{"1.2", "1.2", false},
             Case{"01.2", "1.1", true},
             Case{"18446744073709551615", "18446744073709551614", true},
         }) {
        EXPECT_EQ(AppVersion::isNewer(c.candidate, c.current), c.newer) << c.candidate << " against " << c.current;
        EXPECT_TRUE(AppVersion::isUsable(c.candidate)) << c.candidate;
    }
}

TEST(AppVersionTest, AnUnusableVersionOnEitherSideIsNeverNewer) {
    // The last string is one more than the largest 64-bit number. "1.0x10" starts its second
    // component with a digit, so it must fail on what follows.
    for (const char* unusable : {"1.3-beta", "v1.3", "1..3", "1.3.", ".1", "", "1.3 ", "+1", "-1", "1.0x10",
                                 "99999999999999999999", "18446744073709551616"}) {
        EXPECT_FALSE(AppVersion::isNewer(unusable, "1.2")) << '"' << unusable << '"';
        EXPECT_FALSE(AppVersion::isNewer("9.9", unusable)) << '"' << unusable << '"';
        EXPECT_FALSE(AppVersion::isUsable(unusable)) << '"' << unusable << '"';
    }
}

}  // namespace
}  // namespace corvale
