/*
 * Tests CoreLevel titles, CPUPerformance's power text, estimate flag, help text and equality, and
 * equality of GPUPerformance. The power tests set the locale around their checks because the text
 * depends on decimal and grouping marks.
 */
#include <gtest/gtest.h>

#include <limits>
#include "Foundation/LocaleSource.h"
#include "UI/Values/CPUPerformance.h"
#include "UI/Values/CoreLevel.h"
#include "UI/Values/GPUPerformance.h"

namespace varnel {
namespace processor_values_tests {

// Names that match "performance" or "efficiency" ignoring case are shown capitalized, and any
// other name stays as given. An empty or absent name gives "Level " followed by the id, negative
// ones included.
TEST(CoreLevel, Titles) {
    const struct {
        std::int64_t id;
        std::optional<std::string> systemName;
        const char* title;
    } cases[] = {
        {1, "PERFORMANCE", "Performance"},
        {0, "Efficiency", "Efficiency"},
        {2, "Turbo Cluster", "Turbo Cluster"},          // any other name unchanged
        {3, "performance cores", "performance cores"},  // the whole text must match
        {1, "", "Level 1"},
        {1, std::nullopt, "Level 1"},
        {-2, std::nullopt, "Level -2"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ((CoreLevel{c.id, c.systemName}.title()), c.title);
    }
}

// Power is shown with one decimal, grouping and a narrow no-break space before W. A NaN, infinite
// or absent value shows an em dash, and then showsEstimate is false even when powerIsEstimated is
// true.
TEST(CPUPerformance, PowerTextEstimateAndEquality) {
    LocaleSource::current().setLocale("en_US.UTF-8");
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        std::optional<double> power;
        bool estimated;
        const char* text;
        bool showsEstimate;
    } cases[] = {
        {12.34, false, "12.3\u202FW", false},
        {12.34, true, "12.3\u202FW", true},
        {1234.56, true, "1,234.6\u202FW", true},
        {nan, true, "\u2014", false},
        {std::numeric_limits<double>::infinity(), true, "\u2014", false},
        {std::nullopt, true, "\u2014", false},
    };
    for (const auto& c : cases) {
        const CPUPerformance performance{.power = c.power, .powerIsEstimated = c.estimated};
        EXPECT_EQ(performance.powerText(), c.text);
        EXPECT_EQ(performance.showsEstimate(), c.showsEstimate) << c.text;
    }
    // A German locale turns the decimal point into a comma. The locale is set back to en_US
    // afterwards so later checks see the same formatting.
    LocaleSource::current().setLocale("de_DE.UTF-8");
    EXPECT_EQ((CPUPerformance{.power = 12.34}.powerText()), "12,3\u202FW");
    LocaleSource::current().setLocale("en_US.UTF-8");

    const std::string& help = CPUPerformance::estimatedPowerHelp();
    // Both calls must return the same object, so the help text is held in one place and not built
    // on each call.
    EXPECT_EQ(&help, &CPUPerformance::estimatedPowerHelp());  // looked up once
    // rfind from position 0 is a starts-with check on the help text.
    EXPECT_EQ(help.rfind("The CPU energy counter isn\u2019t updating", 0), 0u);

    const auto performance = [](double hertz, std::optional<double> power, bool estimated) {
        return CPUPerformance{{{.id = "0", .title = "Performance", .hertz = hertz}}, power, estimated};
    };
    // Frequencies compare as shown: 2.401 and 2.404 GHz both show 2.40, while 2.406 shows 2.41.
    // Power, absence of power and the estimate flag are compared exactly.
    EXPECT_EQ(performance(2.401e9, 5, false), performance(2.404e9, 5, false));  // 2.40 GHz both
    EXPECT_NE(performance(2.401e9, 5, false), performance(2.406e9, 5, false));
    EXPECT_NE(performance(2.4e9, 5, false), performance(2.4e9, 5.01, false));  // power compared exactly
    EXPECT_NE(performance(2.4e9, 5, false), performance(2.4e9, std::nullopt, false));
    EXPECT_NE(performance(2.4e9, 5, false), performance(2.4e9, 5, true));

    // The temperature unit takes part in GPU equality, so the same readings in another unit are
    // unequal.
    const GPUPerformance gpu{1e9, 3, 60, TemperatureUnit::celsius};
    EXPECT_EQ(gpu, (GPUPerformance{1e9, 3, 60, TemperatureUnit::celsius}));
    EXPECT_NE(gpu, (GPUPerformance{1e9, 3, 60, TemperatureUnit::fahrenheit}));
}

}  // namespace processor_values_tests
}  // namespace varnel
