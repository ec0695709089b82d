/*
 * Checks the HTTP caching helpers against tables of header values: expiry from Cache-Control
 * max-age or Expires, Retry-After waits, validators taken from Last-Modified and ETag, and the
 * strict HTTP date reader. Every case is timed against one fixed now. When /usr/bin/python3
 * exists, the date reader is also checked against Python's email.utils by comparing seconds since
 * 1970 for 30 generated dates.
 */
#include "Weather/Service/HTTPCaching.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <ctime>
#include <sstream>
#include <string>
#include <vector>

namespace varnel {
namespace http_caching_tests {

using namespace std::chrono_literals;

// 2024-06-21 12:00:00 UTC.
const Date now{std::chrono::sys_days{std::chrono::year{2024} / 6 / 21} + 12h};

// A status-200 response carrying the given headers and nothing else set.
WeatherHTTPResponse withHeaders(std::vector<std::pair<std::string, std::string>> headers) {
    return WeatherHTTPResponse{200, std::move(headers), {}};
}

// Formats a Date in UTC in the fixed HTTP form; to_time_t drops any fraction of a second.
std::string imfDate(Date date) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(date);
    std::tm fields{};
    ::gmtime_r(&seconds, &fields);
    char text[64];
    std::strftime(text, sizeof text, "%a, %d %b %Y %H:%M:%S GMT", &fields);  // C locale names
    return text;
}

TEST(HTTPCaching, Expiry) {
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> headers;
        std::optional<Date> expiry;
    };
    // The table expects header names in any case but the directive name exactly in lower case.
    // max-age is honoured up to a day, and 90000 falls back to Expires. An unreadable first
    // max-age gives none even with a later valid one. A past Expires is clamped to now, and an
    // Expires two days ahead gives none.
    const std::vector<Case> cases{
        {"max-age after another directive", {{"Cache-Control", "no-cache, max-age=600"}}, now + 600s},
        {"max-age zero", {{"Cache-Control", "max-age=0"}}, now},
        {"max-age of a day", {{"cache-control", "max-age=86400"}}, now + 86400s},
        {"max-age too long falls back to Expires",
         {{"Cache-Control", "max-age=90000"}, {"Expires", imfDate(now + 1800s)}},
         now + 1800s},
        {"other letter case not recognised",
         {{"Cache-Control", "Max-Age=600"}, {"Expires", imfDate(now + 60s)}},
         now + 60s},
        {"only the first max-age counts", {{"Cache-Control", "max-age=x, max-age=60"}}, std::nullopt},
        {"negative max-age", {{"Cache-Control", "max-age=-1"}}, std::nullopt},
        {"empty pieces skipped", {{"Cache-Control", ",, max-age=30 ,"}}, now + 30s},
        {"Expires an hour ago", {{"Expires", imfDate(now - 3600s)}}, now},
        {"Expires two days ahead", {{"Expires", imfDate(now + 48h)}}, std::nullopt},
        {"Expires unreadable", {{"Expires", "0"}}, std::nullopt},
        {"nothing", {}, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(HTTPCaching::expiry(withHeaders(c.headers), now), c.expiry) << c.what;
}

TEST(HTTPCaching, RetryAfter) {
    struct Case {
        std::string value;
        std::optional<double> wait;
    };
    // Expected waits: plain seconds, with blanks or fractions, up to 86400. Negative, larger,
    // infinite, NaN or word values give none. A date gives its distance from now: zero if it is
    // past, none if it is two days ahead.
    const std::vector<Case> cases{
        {"120", 120},
        {" 120 ", 120},
        {"0", 0},
        {"1.5", 1.5},
        {"86400", 86400},
        {"-5", std::nullopt},
        {"100000", std::nullopt},
        {"inf", std::nullopt},
        {"nan", std::nullopt},
        {"soon", std::nullopt},
        {imfDate(now - 60s), 0},
        {imfDate(now + 90s), 90},
        {imfDate(now + 48h), std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(HTTPCaching::retryAfter(withHeaders({{"Retry-After", c.value}}), now), c.wait) << c.value;
    EXPECT_EQ(HTTPCaching::retryAfter(withHeaders({}), now), std::nullopt);
}

TEST(HTTPCaching, ValidatorsAsReceived) {
    const WeatherHTTPResponse response =
        withHeaders({{"last-modified", "Fri, 21 Jun 2024 11:55:00 GMT"}, {"Etag", "W/\"1\""}});
    // Header names match in any case, and the values come back verbatim, quotes and W/ included.
    EXPECT_EQ(HTTPCaching::validators(response),
              (CacheValidators{"Fri, 21 Jun 2024 11:55:00 GMT", "W/\"1\""}));
    EXPECT_TRUE(HTTPCaching::validators(withHeaders({})).isEmpty());
    // An ETag holding a control character is dropped, leaving empty validators.
    EXPECT_EQ(HTTPCaching::validators(withHeaders({{"ETag", "a\x01"}})), CacheValidators{});
}

TEST(HTTPCaching, HTTPDateTakesOnlyTheFixedForm) {
    const Date reference{std::chrono::sys_days{std::chrono::year{1994} / 11 / 6} + 8h + 49min + 37s};
    EXPECT_EQ(HTTPCaching::httpDate("Sun, 06 Nov 1994 08:49:37 GMT"), reference);
    // The reader accepts surrounding blanks, any letter case in names, a one-digit day and a
    // two-digit year, where 94 reads as 1994 and 69 as 2069.
    EXPECT_EQ(HTTPCaching::httpDate("  Sun, 06 Nov 1994 08:49:37 GMT\t"), reference);
    EXPECT_EQ(HTTPCaching::httpDate("sun, 06 NOV 1994 08:49:37 GMT"), reference);
    EXPECT_EQ(HTTPCaching::httpDate("Sun, 6 Nov 1994 08:49:37 GMT"), reference);
    EXPECT_EQ(HTTPCaching::httpDate("Sun, 06 Nov 94 08:49:37 GMT"), reference);
    EXPECT_EQ(HTTPCaching::httpDate("Mon, 01 Jan 69 00:00:00 GMT"),
              Date{std::chrono::sys_days{std::chrono::year{2069} / 1 / 1}});
    // Refused: other date forms and zones, missing seconds, impossible days or times, an unknown
    // weekday name, a three-digit year, a one-digit hour and a missing blank after the comma.
    for (const char* refused :
         {"Sunday, 06-Nov-94 08:49:37 GMT",  // the older form of HTTP/1.0
          "Sun Nov  6 08:49:37 1994",        // asctime
          "Sun, 06 Nov 1994 08:49:37 UTC", "Sun, 06 Nov 1994 08:49:37 +0000", "Sun, 06 Nov 1994 08:49 GMT",
          "Sun, 31 Feb 1994 08:49:37 GMT", "Sun, 06 Nov 1994 24:00:00 GMT", "Sun, 06 Nov 1994 08:60:00 GMT",
          "Sun, 00 Nov 1994 08:49:37 GMT", "Xyz, 06 Nov 1994 08:49:37 GMT", "Sun, 06 Nov 994 08:49:37 GMT",
          "Sun, 06 Nov 1994 8:49:37 GMT", "Sun,06 Nov 1994 08:49:37 GMT", "", "0"})
        EXPECT_EQ(HTTPCaching::httpDate(refused), std::nullopt) << refused;
}

// The same 30 strings through Python's own reader of HTTP dates.
TEST(HTTPCaching, HTTPDateAgreesWithAnIndependentReader) {
    if (std::system("test -x /usr/bin/python3") != 0) GTEST_SKIP() << "no /usr/bin/python3";
    std::vector<std::string> dates;
    const char* weekdays[]{"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    const char* months[]{"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    for (int i = 0; i < 30; ++i) {
        // Where i % 3 == 0 the year has two digits, 70 to 97; the rest are 1970 + 4i, up to 2082.
        // Days stay within 1 to 28 and every time is in range, so each string is a real date.
        // Weekday names cycle without matching the dates, so the test expects both readers to
        // accept a weekday that disagrees with its date.
        const int year = i % 3 == 0 ? 70 + i : 1970 + i * 4;  // some two-digit years
        const int day = 1 + (i * 7) % 28;
        char text[64];
        std::snprintf(
            text, sizeof text,
            year < 100 ? "%s, %02d %s %02d %02d:%02d:%02d GMT" : "%s, %02d %s %d %02d:%02d:%02d GMT",
            weekdays[i % 7], day, months[i % 12], year, (i * 5) % 24, (i * 13) % 60, (i * 29) % 60);
        dates.push_back(text);
    }
    // The last string is a leap day, checking 29 February in a leap year.
    dates[29] = "Thu, 29 Feb 2024 23:59:59 GMT";
    std::string script = "import email.utils\nfor d in [";
    for (const std::string& d : dates)
        script += "'" + d + "',";
    script += "]:\n    print(int(email.utils.parsedate_to_datetime(d).timestamp()))\n";
    // The dates contain no quotes, so they can sit in single quotes inside the double-quoted shell
    // argument. Python prints one integer timestamp per line.
    FILE* pipe = ::popen(("/usr/bin/python3 -c \"" + script + "\"").c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::vector<long long> expected;
    char line[64];
    while (std::fgets(line, sizeof line, pipe) != nullptr)
        expected.push_back(std::stoll(line));
    // A nonzero exit status means Python failed, for example on a date it could not read.
    EXPECT_EQ(::pclose(pipe), 0);
    ASSERT_EQ(expected.size(), dates.size());
    for (std::size_t i = 0; i < dates.size(); ++i) {
        const std::optional<Date> date = HTTPCaching::httpDate(dates[i]);
        ASSERT_TRUE(date) << dates[i];
        // Compares whole seconds, since the generated dates carry nothing finer.
        EXPECT_EQ(std::chrono::duration_cast<std::chrono::seconds>(date->time_since_epoch()).count(),
                  expected[i])
            << dates[i];
    }
}

}  // namespace http_caching_tests
}  // namespace varnel
