/*
 * Checks the conversion between Date and a count of seconds from the reference origin, which lies
 * 978,307,200 seconds after 1970. It covers exact values, round trips of stored numbers, and
 * refusal of counts that no Date can hold.
 */
#include "Foundation/ReferenceDate.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace varnel {
namespace reference_date_tests {

using namespace std::chrono;

TEST(ReferenceDate, CountsSecondsFrom2001) {
    EXPECT_EQ(referenceDateOrigin.time_since_epoch(), std::chrono::seconds(978'307'200));
    struct Case {
        Date date;
        double count;
    };
    for (const Case& c :
         {Case{Date(sys_days{2024y / June / 21} + 12h), 740'664'000.0}, Case{referenceDateOrigin, 0.0},
          Case{Date(sys_days{1970y / January / 1}), -978'307'200.0},
          Case{Date(sys_days{2024y / June / 21} + 12h + 250ms), 740'664'000.25},
          Case{referenceDateOrigin - 1500ms, -1.5}}) {
        // Each case is converted both ways, so fractions such as 0.25 s and −1.5 s must survive in
        // both directions.
        EXPECT_EQ(secondsSinceReferenceDate(c.date), c.count);
        // dateFromSecondsSinceReferenceDate returns an optional, and comparing it to a Date also
        // requires that a value is present.
        EXPECT_EQ(dateFromSecondsSinceReferenceDate(c.count), c.date);
    }
}

TEST(ReferenceDate, AStoredNumberReadsBackToTheSameNumber) {
    for (const double stored : {740'664'000.1, 740'664'000.123456, -0.5, -86'400.75, 7.1e9, -7.1e9})
        EXPECT_EQ(secondsSinceReferenceDate(*dateFromSecondsSinceReferenceDate(stored)), stored) << stored;
}

// 7.1e9 reads in the test above, while 9.3e9 and beyond are refused, so the limit lies between
// them.
TEST(ReferenceDate, NumbersBeyondADateAreRefused) {
    for (const double bad :
         {std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
          std::numeric_limits<double>::quiet_NaN(), 1e300, 9.3e9, -9.3e9})
        EXPECT_FALSE(dateFromSecondsSinceReferenceDate(bad).has_value()) << bad;
}

}  // namespace reference_date_tests
}  // namespace varnel
