/*
 * Checks how launch options are parsed from a defaults dictionary. Each test builds a dictionary
 * of option names and values, passes it through parse, and compares the options it yields with the
 * warning texts the diagnostics recorder caught. The cases cover trimming, numbers read in the C
 * locale, the modules list, exact flags, options that only count together with others, and which
 * options make a run a measurement or use the weather sample. Warnings are compared as exact
 * strings, in the parser's order rather than the order the options are given.
 */
#include "App/Launch/LaunchOptions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace varnel {
namespace launch_options_tests {

// One parse's outcome. The warning texts here begin with the option ("-popoverInterval 4: …"),
// without the "Varnel: " that the program's standard error lines carry.
struct Parsed {
    LaunchOptions options;
    std::vector<std::string> warnings;
};

// A fresh recorder for each call, so warnings never carry over from one case to the next; its
// messages are read once parse has returned.
Parsed parse(const DefaultsDictionary& domain) {
    Parsed parsed;
    DiagnosticsRecorder recorder;
    parsed.options = LaunchOptions::parse(domain, recorder.diagnostics());
    parsed.warnings = recorder.messages();
    return parsed;
}

TEST(LaunchOptionsTests, NoOptionsIsAnOrdinaryRunWithAbsentValues) {
    const Parsed parsed = parse({});
    EXPECT_TRUE(parsed.warnings.empty());
    // An empty dictionary parses to default-constructed options, with every optional value absent.
    EXPECT_EQ(parsed.options, LaunchOptions{});
    // Even with no options, the headless demand holds menuBar and diskSpace.
    EXPECT_EQ(parsed.options.headlessDemand, (Demand{Demand::menuBar, Demand::diskSpace}));
    EXPECT_FALSE(parsed.options.isMeasurement());
    EXPECT_FALSE(parsed.options.usesWeatherSample());
}

// Trimming removes tab and the space separators at both ends, never line breaks or other marks.
TEST(LaunchOptionsTests, TrimmingTable) {
    // Inputs are UTF-8. A multibyte space separator is trimmed as a whole sequence, but malformed
    // bytes (a truncated lead byte, a lone continuation byte, an overlong encoding) are never
    // taken for a space. So " \xC2" loses only its ASCII space, and a space inside the text stays.
    const struct {
        std::string in;
        std::string out;
    } cases[] = {
        {"  day\t", "day"},
        {"\xC2\xA0"
         "day"
         "\xC2\xA0",
         "day"},  // U+00A0
        {"\xE3\x80\x80"
         "day"
         "\xE2\x80\xAF",
         "day"},  // U+3000, U+202F
        {"\xE2\x80\x8A"
         "day"
         "\xE1\x9A\x80",
         "day"},             // U+200A, U+1680
        {"\nday", "\nday"},  // a line feed stays
        {"day\r", "day\r"},
        {"\xE2\x80\x8B"
         "day",
         "\xE2\x80\x8B"
         "day"},  // U+200B is no space separator
        {"\xE2\x80\xA8"
         "day",
         "\xE2\x80\xA8"
         "day"},  // U+2028 line separator stays
        {"d a y", "d a y"},
        {" \xC2", "\xC2"},  // truncated sequence kept as is
        {"\xA0", "\xA0"},   // a lone continuation byte
        // Overlong encodings of a space are no spaces.
        {"\xC0\xA0"
         "day",
         "\xC0\xA0"
         "day"},
        {"day"
         "\xE0\x80\xA0",
         "day"
         "\xE0\x80\xA0"},
        {"   ", ""},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(trimmedLaunchValue(c.in), c.out) << c.in;
}

// One option per row: the value given, whether it is taken, and the warning (exact text).
TEST(LaunchOptionsTests, NumbersAndTrimmingAcrossOptions) {
    // accepted means the value is kept without a warning. Every option here, once kept, makes a
    // measurement run, so isMeasurement also checks that the value was kept. For example, 50e-1
    // reads as 5, one of the allowed popover intervals; .5e2 is 50, inside the disk history range;
    // backgroundInterval 3 is not an allowed step, and 1e400 overflows a double.
    const struct {
        std::string option;
        std::string value;
        bool accepted;
    } cases[] = {
        // a number is the whole text in the C locale
        {"popoverInterval", "5", true},
        {"popoverInterval", "5.0", true},
        {"popoverInterval", "5e0", true},
        {"popoverInterval", "+5", true},
        {"popoverInterval", "50e-1", true},
        {"popoverInterval", "0x5", false},
        {"popoverInterval", "5,0", false},
        {"popoverInterval", "5s", false},
        {"popoverInterval", "", false},
        // trimmed options take surrounding spaces but never a line feed
        {"popoverInterval", " 5\t", true},
        {"popoverInterval",
         "\xC2\xA0"
         "5",
         true},
        {"popoverInterval", "\n5", false},
        {"popoverInterval", "5\n", false},
        {"diskHistoryInterval", ".5e2", true},
        {"diskHistoryInterval", "inf", false},
        {"diskHistoryInterval", "nan", false},
        {"diskHistoryInterval", "1e400", false},
        {"diskHistoryInterval", "0x10", false},
        {"backgroundInterval", "30", true},
        {"backgroundInterval", "3", false},
        {"backgroundInterval",
         "\xE3\x80\x80"
         "60",
         true},
        {"barMode", "\tcombined ", true},
        {"barMode", "Combined", false},
        {"popoverRange", "hour", true},
        {"popoverRange", "\nhour", false},
    };
    // Each option is parsed alone, so one warning or none is the only possible outcome.
    for (const auto& c : cases) {
        const Parsed parsed = parse({{c.option, c.value}});
        EXPECT_EQ(parsed.warnings.size(), c.accepted ? 0U : 1U) << c.option << " '" << c.value << "'";
        EXPECT_EQ(parsed.options.isMeasurement(), c.accepted) << c.option << " '" << c.value << "'";
    }
}

// Untrimmed options: samplingInterval, openCurveEditor's seconds and the folder.
TEST(LaunchOptionsTests, UntrimmedNumbersRefuseBlanks) {
    // samplingInterval is untrimmed and silent: a blank-padded, zero, negative, non-numeric or
    // overflowing value leaves it absent and writes no warning.
    EXPECT_EQ(parse({{"samplingInterval", "0.5"}}).options.samplingInterval, 0.5);
    for (const char* bad : {" 5", "5 ", "-1", "0", "abc", "inf", "1e400"}) {
        const Parsed parsed = parse({{"samplingInterval", bad}});
        EXPECT_FALSE(parsed.options.samplingInterval) << bad;
        EXPECT_TRUE(parsed.warnings.empty()) << bad;
        EXPECT_FALSE(parsed.options.isMeasurement()) << bad;
    }
    // openCurveEditor's seconds are untrimmed as well, but a refused value is warned. The warning
    // repeats the value as given, hence the two spaces in "-openCurveEditor  2".
    const Parsed blank = parse({{"openPopover", "sensors"}, {"openCurveEditor", " 2"}});
    ASSERT_EQ(blank.warnings.size(), 1U);
    EXPECT_EQ(blank.warnings[0], "-openCurveEditor  2: YES or a number of seconds; ignored");
}

// The list splits on commas and trims each item. Empty and unknown items are dropped without a
// warning, while repeats and order are kept; "none" and "None" both leave an empty list, as any
// unknown item would. The list is present even when empty, and any modules value makes a
// measurement run.
TEST(LaunchOptionsTests, ModulesList) {
    using K = ModuleKind;
    const struct {
        std::string value;
        std::vector<ModuleKind> kinds;
    } cases[] = {
        {"none", {}},
        {"", {}},
        {"foo,bar", {}},
        {"cpu,,memory, foo", {K::cpu, K::memory}},
        {"weather,cpu,weather", {K::weather, K::cpu, K::weather}},
        {" disks ,\tbattery", {K::disks, K::battery}},
        {"None", {}},
        {"none,cpu", {K::cpu}},
        {",", {}},
    };
    for (const auto& c : cases) {
        const Parsed parsed = parse({{"modules", c.value}});
        ASSERT_TRUE(parsed.options.modules) << c.value;
        EXPECT_EQ(*parsed.options.modules, c.kinds) << c.value;
        EXPECT_TRUE(parsed.warnings.empty());
        EXPECT_TRUE(parsed.options.isMeasurement()) << c.value;
    }
}

// A flag is on only for the exact texts YES, 1 and true. Other spellings, surrounding blanks,
// values stored as a bool or a number instead of text, and a missing key are all off.
TEST(LaunchOptionsTests, FlagsAreExact) {
    const DefaultsDictionary domain{
        {"a", "YES"},           {"b", "1"},    {"c", "true"}, {"d", "yes"},
        {"e", " YES"},          {"f", "TRUE"}, {"g", "NO"},   {"h", DefaultsValue(true)},
        {"i", DefaultsValue(1)}};
    for (const char* on : {"a", "b", "c"})
        EXPECT_TRUE(LaunchOptions::flag(on, domain)) << on;
    for (const char* off : {"d", "e", "f", "g", "h", "i", "missing"})
        EXPECT_FALSE(LaunchOptions::flag(off, domain)) << off;
}

TEST(LaunchOptionsTests, ValuesThatAreNotTextAreAbsentSilently) {
    // A value that is not text leaves its option absent and raises no warning, even when as a
    // number or bool it might seem to fit.
    const Parsed parsed = parse({{"barMode", DefaultsValue(1)},
                                 {"modules", DefaultsValue(DefaultsArray{"cpu"})},
                                 {"diskHistory", DefaultsValue(true)},
                                 {"samplingInterval", DefaultsValue(2.0)}});
    EXPECT_TRUE(parsed.warnings.empty());
    EXPECT_EQ(parsed.options, LaunchOptions{});
}

TEST(LaunchOptionsTests, WarningsAreExactAndInParseOrder) {
    // Every value here is refused except networkProcesses, which is kept but noted. openPopover "
    // gpu" is refused, so openSidePanel and openCurveEditor get their "only with" warnings. "true
    // " fails the exact flag, and its warning keeps the trailing space.
    const Parsed parsed = parse({
        {"backgroundInterval", "4"},
        {"diskHistoryDirectory", "relative/path"},
        {"diskHistoryInterval", "9.6"},
        {"diskHistory", "maybe"},
        {"backgroundHistory", "yes"},
        {"networkProcesses", "YES"},
        {"openCurveEditor", "YES"},
        {"openSidePanel", "YES"},
        {"popoverRange", "week"},
        {"popoverInterval", "4"},
        {"openPopover", " gpu"},
        {"barMode", "stacked"},
        {"assumeNotch", "true "},
    });
    const std::vector<std::string> expected{
        "-assumeNotch true : YES or NO; ignored",
        "-barMode stacked: unknown mode (perModule, combined); ignored",
        "-openPopover  gpu: unknown module (cpu, memory, network, disks, battery, sensors, weather); ignored",
        "-popoverInterval 4: one of 1, 2, 3, 5, 10 seconds; ignored",
        "-popoverRange week: unknown range (live, hour, day); ignored",
        "-openSidePanel: only with -openPopover sensors or weather; ignored",
        "-openCurveEditor: only with -openPopover sensors; ignored",
        "-networkProcesses: read only with -openPopover network -processes YES (or -headless -detail "
        "-processes)",
        "-backgroundHistory yes: YES or NO; ignored",
        "-diskHistory maybe: YES or NO; ignored",
        "-diskHistoryInterval 9.6: seconds between 10 and 86400; ignored",
        "-diskHistoryDirectory relative/path: an absolute folder; ignored",
        "-backgroundInterval 4: one of 2, 5, 10, 30, 60 seconds; ignored",
    };
    EXPECT_EQ(parsed.warnings, expected);
    // Only the kept networkProcesses makes this a measurement run.
    EXPECT_EQ(parsed.options.networkProcesses, true);
    // All other options stay absent, so the result equals default options with networkProcesses
    // alone set.
    LaunchOptions onlyNetwork;
    onlyNetwork.networkProcesses = true;
    EXPECT_EQ(parsed.options, onlyNetwork);
}

// Seconds become whole milliseconds, rounded half away from zero: 2.5 gives 2500, 0.0005 is 0.5 ms
// and gives 1, 0.0004 gives 0. A positive value that rounds to 0 still gives closeAfter(0). 9e15 s
// is 9e18 ms and fits a signed 64-bit count, whose maximum is about 9.22e18, while 9.3e15 s is
// 9.3e18 ms and is refused. Zero and negatives are refused, and the exact flag texts mean
// stayOpen, so "yes" is refused.
TEST(LaunchOptionsTests, CurveEditorRequests) {
    using Request = LaunchOptions::CurveEditorRequest;
    const struct {
        std::string value;
        std::optional<Request> request;
    } cases[] = {
        {"YES", Request::stayOpen()},
        {"1", Request::stayOpen()},
        {"true", Request::stayOpen()},
        {"2.5", Request::closeAfter(2500)},
        {"0.0005", Request::closeAfter(1)},  // 0.5 ms rounds away from zero
        {"0.0004", Request::closeAfter(0)},
        {"1e-9", Request::closeAfter(0)},
        {"9e15", Request::closeAfter(9'000'000'000'000'000'000)},
        {"0", std::nullopt},
        {"-2", std::nullopt},
        {"yes", std::nullopt},
        {"1e300", std::nullopt},  // milliseconds beyond a 64-bit count
        {"9.3e15", std::nullopt},
    };
    for (const auto& c : cases) {
        const Parsed parsed = parse({{"openPopover", "sensors"}, {"openCurveEditor", c.value}});
        EXPECT_EQ(parsed.options.openCurveEditor, c.request) << c.value;
        if (c.request) {
            EXPECT_TRUE(parsed.warnings.empty()) << c.value;
        } else {
            ASSERT_EQ(parsed.warnings.size(), 1U) << c.value;
            EXPECT_EQ(parsed.warnings[0],
                      "-openCurveEditor " + c.value + ": YES or a number of seconds; ignored");
        }
    }
    // Requests compare by their count, and closeAfter(0) is not stayOpen.
    EXPECT_NE(Request::closeAfter(1), Request::closeAfter(2));
    EXPECT_NE(Request::closeAfter(0), Request::stayOpen());
    // With the wrong module the value is never checked: only the module warning appears, with none
    // for "nonsense".
    const Parsed wrongModule = parse({{"openPopover", "cpu"}, {"openCurveEditor", "nonsense"}});
    EXPECT_EQ(wrongModule.warnings,
              std::vector<std::string>{"-openCurveEditor: only with -openPopover sensors; ignored"});
}

TEST(LaunchOptionsTests, SidePanelNeedsSensorsOrWeather) {
    EXPECT_TRUE(parse({{"openPopover", "weather"}, {"openSidePanel", "YES"}}).options.openSidePanel);
    EXPECT_TRUE(parse({{"openPopover", "sensors"}, {"openSidePanel", "1"}}).options.openSidePanel);
    const Parsed network = parse({{"openPopover", "network"}, {"openSidePanel", "YES"}});
    EXPECT_FALSE(network.options.openSidePanel);
    // With network as the popover the panel is refused, with exactly one warning.
    EXPECT_EQ(network.warnings.size(), 1U);
    // A false flag is not asking for anything: no warning.
    EXPECT_TRUE(parse({{"openSidePanel", "NO"}}).warnings.empty());
}

// When several simulate flags are on, away comes before battery critical, which comes before low
// power; a flag switched off with NO is skipped, so critical wins in the third case. Each
// simulation keeps the session active. Critical also sets battery low. A flag that is not an exact
// true text, such as "maybe", simulates nothing and warns nothing.
TEST(LaunchOptionsTests, SimulationsTakeTheFirstTrueOne) {
    const SamplingConditions away{.isDisplayAsleep = true, .isSessionActive = true};
    const SamplingConditions critical{
        .isSessionActive = true, .isBatteryLow = true, .isBatteryCritical = true};
    const SamplingConditions lowPower{.isSessionActive = true, .isLowPowerMode = true};
    const struct {
        DefaultsDictionary domain;
        std::optional<SamplingConditions> conditions;
    } cases[] = {
        {{{"simulateAway", "YES"}, {"simulateBatteryCritical", "YES"}, {"simulateLowPower", "YES"}}, away},
        {{{"simulateAway", "YES"}, {"simulateLowPower", "YES"}}, away},
        {{{"simulateAway", "NO"}, {"simulateBatteryCritical", "1"}, {"simulateLowPower", "YES"}}, critical},
        {{{"simulateLowPower", "true"}}, lowPower},
        {{{"simulateLowPower", "maybe"}}, std::nullopt},
    };
    for (const auto& c : cases) {
        const Parsed parsed = parse(c.domain);
        EXPECT_EQ(parsed.options.forcedConditions, c.conditions);
        EXPECT_TRUE(parsed.warnings.empty());
    }
}

TEST(LaunchOptionsTests, DetailProcessesAndPopoverProcesses) {
    // The headless demand gains detail and processes only when both flags are on. Neither flag
    // makes a measurement run.
    const Parsed detail = parse({{"detail", "YES"}, {"processes", "YES"}});
    EXPECT_EQ(detail.options.headlessDemand,
              (Demand{Demand::menuBar, Demand::diskSpace, Demand::detail, Demand::processes}));
    EXPECT_FALSE(detail.options.popoverProcesses);
    EXPECT_FALSE(detail.options.isMeasurement());

    EXPECT_EQ(parse({{"processes", "YES"}}).options.headlessDemand,
              (Demand{Demand::menuBar, Demand::diskSpace}));
    // With an openPopover, processes turns into popoverProcesses instead, and the module name is
    // trimmed.
    const Parsed popover = parse({{"openPopover", " cpu "}, {"processes", "YES"}});
    EXPECT_EQ(popover.options.openPopover, ModuleKind::cpu);
    EXPECT_TRUE(popover.options.popoverProcesses);
}

TEST(LaunchOptionsTests, NetworkProcessesNote) {
    // The exact false texts NO and 0 keep false without a note, and "off" leaves the value absent.
    // A kept value is noted unless it will be read: openPopover network with processes on, or
    // headless with detail and processes and a modules list that is absent or includes network.
    // Without headless, detail and processes do not count, as the last case shows.
    const std::string note =
        "-networkProcesses: read only with -openPopover network -processes YES (or -headless -detail "
        "-processes)";
    const struct {
        DefaultsDictionary domain;
        std::optional<bool> value;
        bool noted;
    } cases[] = {
        {{{"networkProcesses", "NO"}}, false, false},
        {{{"networkProcesses", "0"}}, false, false},
        {{{"networkProcesses", "off"}}, std::nullopt, false},
        {{{"networkProcesses", "YES"}}, true, true},
        {{{"networkProcesses", "YES"}, {"openPopover", "network"}, {"processes", "YES"}}, true, false},
        {{{"networkProcesses", "YES"}, {"openPopover", "network"}}, true, true},
        {{{"networkProcesses", "YES"}, {"headless", "YES"}, {"detail", "YES"}, {"processes", "1"}},
         true,
         false},
        {{{"networkProcesses", "YES"},
          {"headless", "YES"},
          {"detail", "YES"},
          {"processes", "1"},
          {"modules", "cpu"}},
         true,
         true},
        {{{"networkProcesses", "true"},
          {"headless", "YES"},
          {"detail", "YES"},
          {"processes", "1"},
          {"modules", "cpu,network"}},
         true,
         false},
        {{{"networkProcesses", "YES"}, {"detail", "YES"}, {"processes", "1"}}, true, true},
    };
    for (const auto& c : cases) {
        const Parsed parsed = parse(c.domain);
        EXPECT_EQ(parsed.options.networkProcesses, c.value);
        EXPECT_EQ(parsed.warnings, c.noted ? std::vector<std::string>{note} : std::vector<std::string>{});
    }
}

TEST(LaunchOptionsTests, DiskHistoryIntervalAndFolder) {
    // The 10 to 86400 range is checked on the trimmed value as given, and the value is then
    // rounded half up. So 9.6 is refused though it would round to 10, 10.4 is kept as 10, 10.5
    // becomes 11, and 86400.4 is refused though it would round to 86400.
    const struct {
        std::string value;
        std::optional<double> seconds;
    } intervals[] = {
        {"9.6", std::nullopt},
        {"10.4", 10},
        {"10.5", 11},
        {"10", 10},
        {"86400", 86400},
        {"86400.4", std::nullopt},
        {"86401", std::nullopt},
        {" 600 ", 600},
        {"-10", std::nullopt},
    };
    for (const auto& c : intervals)
        EXPECT_EQ(parse({{"diskHistoryInterval", c.value}}).options.diskHistoryInterval, c.seconds)
            << c.value;

    // A folder must begin with "/" and hold no ".." component; "..b" and "..." are ordinary names.
    // The value is not trimmed: a leading blank is refused, trailing blanks stay part of the path,
    // as the last check shows, and "~" is not expanded.
    const struct {
        std::string value;
        bool accepted;
    } folders[] = {
        {"/tmp/history", true}, {"/", true},        {"/a/..b", true},
        {"/a/...", true},       {"/a/../b", false}, {"/a/..", false},
        {"/..", false},         {"a/b", false},     {"", false},
        {" /tmp", false},       {"~/x", false},     {"/tmp/ with space ", true},
    };
    for (const auto& c : folders) {
        const Parsed parsed = parse({{"diskHistoryDirectory", c.value}});
        EXPECT_EQ(parsed.options.diskHistoryDirectory.has_value(), c.accepted) << c.value;
        if (!c.accepted) {
            // The warning repeats the refused text exactly as given, empty or blank-padded.
            EXPECT_EQ(parsed.warnings, std::vector<std::string>{"-diskHistoryDirectory " + c.value +
                                                                ": an absolute folder; ignored"});
        }
    }
    EXPECT_EQ(parse({{"diskHistoryDirectory", "/tmp/ with space "}}).options.diskHistoryDirectory,
              "/tmp/ with space ");
}

TEST(LaunchOptionsTests, MeasurementAndWeatherSample) {
    // logClicks, assumeNotch, and detail with processes never make a measurement run. headless
    // YES, backgroundHistory YES, any modules list (even "none") and an accepted openPopover do. A
    // misspelt module is refused and counts for nothing. The weather sample is used when weather
    // is the popover or one of the modules.
    const struct {
        DefaultsDictionary domain;
        bool measurement;
        bool weatherSample;
    } cases[] = {
        {{{"logClicks", "YES"}}, false, false},
        {{{"logClicks", "YES"}, {"assumeNotch", "NO"}, {"detail", "YES"}, {"processes", "YES"}},
         false,
         false},
        {{{"assumeNotch", "perhaps"}}, false, false},
        {{{"headless", "YES"}}, true, false},
        {{{"headless", "NO"}}, false, false},
        {{{"backgroundHistory", "YES"}}, true, false},
        {{{"modules", "none"}}, true, false},
        {{{"modules", "cpu,weather"}}, true, true},
        {{{"openPopover", "weather"}}, true, true},
        {{{"openPopover", "sensors"}, {"modules", "weather"}}, true, true},
        {{{"openPopover", "sensors"}}, true, false},
        {{{"openPopover", "wether"}}, false, false},
    };
    for (const auto& c : cases) {
        const LaunchOptions options = parse(c.domain).options;
        EXPECT_EQ(options.isMeasurement(), c.measurement) << c.domain.begin()->first;
        EXPECT_EQ(options.usesWeatherSample(), c.weatherSample) << c.domain.begin()->first;
    }
}

// Matches printf's %g: at most six significant digits and no trailing zeros, with an exponent of
// at least two digits once the exponent reaches six. So 86400 stays plain and 1e7 becomes 1e+07.
TEST(LaunchOptionsTests, FormattedGReadsLikePrintf) {
    EXPECT_EQ(formattedG(2), "2");
    EXPECT_EQ(formattedG(0.5), "0.5");
    EXPECT_EQ(formattedG(86400), "86400");
    EXPECT_EQ(formattedG(1e7), "1e+07");
}

}  // namespace launch_options_tests
}  // namespace varnel
