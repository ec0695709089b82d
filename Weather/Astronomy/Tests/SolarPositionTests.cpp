/*
 * Checks the low-precision solar formulas: the ecliptic longitude and elevation at fixed instants,
 * the daylight rule at −0.833°, and agreement with geometric elevations that a Python script
 * computes with PyEphem. That last test runs the script through popen and reads
 * whitespace-separated rows from its output. It skips when /usr/bin/python3 is absent or the
 * script exits with status 3, and fails on any other nonzero exit.
 */
#include "Weather/Astronomy/SolarPosition.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>

namespace varnel {
namespace solar_position_tests {

using namespace std::chrono;

Date at(sys_seconds t) { return Date(t); }

TEST(SolarPosition, ReferenceElevationsAndLongitudes) {
    const Date j2000 = at(sys_days{2000y / January / 1} + 12h);
    EXPECT_NEAR(SolarPosition::eclipticLongitude(j2000), 280.376, 0.001);
    // At latitude 0 and longitude 0 at this noon the sun is near the meridian, so the elevation is
    // about 90° less the size of the early-January declination, 23.05°.
    EXPECT_NEAR(SolarPosition::elevation(0, 0, j2000), 66.95, 0.005);
    struct Case {
        sys_seconds instant;
        double latitude;
        double longitude;
        double elevation;
    };
    for (const Case& c : {Case{sys_days{2024y / June / 21} + 12h, 40.42, -3.7, 72.65},
                          Case{sys_days{2024y / December / 21} + 12h, 40.42, -3.7, 26.07},
                          Case{sys_days{2024y / June / 21} + 0h, 90, 0, 23.44},  // the pole in midsummer
                          Case{sys_days{2024y / December / 21} + 0h, 90, 0, -23.44}}) {
        EXPECT_NEAR(SolarPosition::elevation(c.latitude, c.longitude, at(c.instant)), c.elevation, 0.01);
    }
    // Long before 2000 the mean longitude keeps fmod's sign: the ecliptic longitude is negative.
    EXPECT_LT(SolarPosition::eclipticLongitude(at(sys_days{1999y / January / 1})), 0);
}

TEST(SolarPosition, DaylightStartsAboveMinus0833Degrees) {
    // Walk a morning in Madrid second by second through sunrise: daylight exactly when the
    // elevation is above −0.833, never at it.
    const Date start = at(sys_days{2024y / June / 21} + 4h + 40min);
    bool sawNight = false;
    bool sawDay = false;
    // The ten minutes from 04:40 UTC must cross Madrid's sunrise, and sawNight and sawDay confirm
    // that both sides were sampled.
    for (int s = 0; s < 600; ++s) {
        const Date t = start + std::chrono::seconds(s);
        const double elevation = SolarPosition::elevation(40.42, -3.7, t);
        EXPECT_EQ(SolarPosition::isDaylight(40.42, -3.7, t), elevation > -0.833);
        (elevation > -0.833 ? sawDay : sawNight) = true;
    }
    EXPECT_TRUE(sawNight);
    EXPECT_TRUE(sawDay);
}

// PyEphem's geometric elevations (no refraction) at 2,000 instants of 1990 to 2040 and latitudes
// within ±66°: the low-precision formulas stay within 0.02°.
TEST(SolarPosition, ElevationsAgreeWithPyEphem) {
    if (::access("/usr/bin/python3", X_OK) != 0) GTEST_SKIP() << "no /usr/bin/python3";
    const auto script =
        std::filesystem::path(VARNEL_FIXTURES).parent_path() / "Support" / "sun_elevations.py";
    const std::string command = "/usr/bin/python3 '" + script.string() + "' 1990 2000";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    std::array<char, 65536> buffer{};
    // The loop reads the output in chunks until fread returns 0 at end of stream.
    while (const std::size_t n = std::fread(buffer.data(), 1, buffer.size(), pipe))
        output.append(buffer.data(), n);
    const int status = pclose(pipe);
    // Exit status 3 is taken to mean the ephem module is missing, so the test skips; any other
    // nonzero status fails.
    if (WIFEXITED(status) && WEXITSTATUS(status) == 3) GTEST_SKIP() << "python3-ephem is missing";
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    std::istringstream lines(output);
    std::int64_t t = 0;
    double latitude = 0;
    double longitude = 0;
    double expected = 0;
    int count = 0;
    double largest = 0;
    // Each row holds Unix seconds, latitude, longitude and expected elevation, and the loop stops
    // at the first row that does not parse.
    while (lines >> t >> latitude >> longitude >> expected) {
        ++count;
        const Date instant{std::chrono::seconds(t)};
        const double elevation = SolarPosition::elevation(latitude, longitude, instant);
        largest = std::max(largest, std::abs(elevation - expected));
        EXPECT_NEAR(elevation, expected, 0.02) << t << " " << latitude << " " << longitude;
        // Rows within the 0.02° tolerance of the threshold are skipped, because there the allowed
        // error could flip the daylight verdict.
        if (std::abs(expected + 0.833) > 0.02) {
            EXPECT_EQ(SolarPosition::isDaylight(latitude, longitude, instant), expected > -0.833) << t;
        }
    }
    // The count catches output that was cut short, which the loop alone would accept.
    EXPECT_EQ(count, 2000);
    // The largest error is recorded in whole millidegrees, truncated by the int cast.
    RecordProperty("largestDifferenceMillidegrees", static_cast<int>(largest * 1000));
}

}  // namespace solar_position_tests
}  // namespace varnel
