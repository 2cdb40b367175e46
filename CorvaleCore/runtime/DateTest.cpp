#include "CorvaleCore/runtime/Date.h"

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>

namespace corvale {
namespace {

TEST(DateTest, ReferenceDateIsTheStartOf2001InUtc) {
    tm start{};
    start.tm_year = 2001 - 1900;
    start.tm_mon = 0;
    start.tm_mday = 1;
    EXPECT_DOUBLE_EQ(static_cast<double>(timegm(&start)), Date::referenceDateUnixSeconds);
    EXPECT_DOUBLE_EQ(Date::fromUnixSeconds(978307200.0).secondsSinceReferenceDate, 0.0);
    EXPECT_DOUBLE_EQ(Date::fromUnixSeconds(0).secondsSinceReferenceDate, -978307200.0);
    EXPECT_DOUBLE_EQ(Date{86400.5}.unixSeconds(), 978393600.5);
}

TEST(DateTest, NowIsTheWallClock) {
    // Both bounds read the same precise clock: the kernel's coarse clock, which time() reads, can lag
    // a step of the wall clock until its next tick.
    const auto unixSecondsNow = [] {
        return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    };
    const double before = unixSecondsNow();
    const Date now = Date::now();
    const double after = unixSecondsNow();
    EXPECT_GE(now.unixSeconds(), before - 1e-6);
    EXPECT_LE(now.unixSeconds(), after + 1e-6);
}

TEST(DateTest, Arithmetic) {
    const Date date{100.0};
    EXPECT_EQ(date.addingSeconds(-40.5), Date{59.5});
    EXPECT_DOUBLE_EQ(date.secondsSince(Date{160.0}), -60.0);
    EXPECT_LT(Date{1.0}, Date{2.0});
}

}  // namespace
}  // namespace corvale
