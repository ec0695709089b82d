// The placement probe's reading of the raw arguments and its checkpoint lines. The scenarios
// themselves run in the program, judged by Tests/Support/bar_probe_driver.py.
#include "App/StatusItems/BarProbe.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace varnel {
namespace bar_probe_tests {

using Arguments = BarProbe::Arguments;

// Each case gives the whole argument list, including the program name. From the cases, parse takes
// the first value after "-barProbe" as the scenario and the first value after "-barProbePrefix" as
// the prefix. The scenario must match exactly, so "Drag" and "drag " fail. The prefix must begin
// with "VarnelProbe" with that exact case, so "varnelProbeA" and "AVarnelProbe" fail. A flag with
// no value, or a missing flag, makes the whole list fail.
TEST(BarProbe, ReadsTheRawArgumentsByFirstOccurrence) {
    struct Case {
        std::vector<std::string> arguments;
        // std::nullopt means parse rejects the list as a whole; it does not mean a partial
        // Arguments with empty members.
        std::optional<Arguments> expected;
    };
    const std::string program = "VarnelZuvuz";
    const std::vector<Case> cases{
        {{program, "-barProbe", "drag", "-barProbePrefix", "VarnelProbeA"},
         Arguments{"drag", "VarnelProbeA", {}}},
        {{program, "-barProbePrefix", "VarnelProbe", "-barProbe", "cleanup"},
         Arguments{"cleanup", "VarnelProbe", {}}},
        // The first of two counts, for the scenario and the prefix.
        {{program, "-barProbe", "foreign", "-barProbePrefix", "VarnelProbeA", "-barProbe", "drag",
          "-barProbePrefix", "Other"},
         Arguments{"foreign", "VarnelProbeA", {}}},
        {{program, "-barProbe", "Drag", "-barProbePrefix", "VarnelProbeA"}, std::nullopt},
        {{program, "-barProbe", "drag", "-barProbePrefix", "varnelProbeA"}, std::nullopt},
        {{program, "-barProbe", "drag", "-barProbePrefix", "AVarnelProbe"}, std::nullopt},
        {{program, "-barProbe", "drag", "-barProbePrefix"}, std::nullopt},
        {{program, "-barProbePrefix", "VarnelProbeA", "-barProbe"}, std::nullopt},
        {{program, "-barProbe", "drag"}, std::nullopt},
        {{program, "-barProbe", "drag ", "-barProbePrefix", "VarnelProbeA"}, std::nullopt},
        {{program}, std::nullopt},
    };
    // On a failure the message shows the arguments, so the reader can tell which case broke.
    for (const Case& c : cases) {
        std::string line;
        // Each argument is wrapped in brackets so that spaces show: the "drag " case prints as
        // [drag ], which a plain join would hide.
        for (const std::string& a : c.arguments)
            line += "[" + a + "]";
        EXPECT_EQ(BarProbe::parse(c.arguments), c.expected) << line;
    }
}

// The key is strict. It must be the whole text, a finite double, with no spaces, comma or
// overflow, so "1e999" fails. Only the first "-barProbeKey" counts: 7 then 8 gives 7. A bad or
// missing key never makes parse fail; it only leaves foreignKey empty.
TEST(BarProbe, TheForeignKeyIsAStrictFiniteNumber) {
    struct Case {
        std::vector<std::string> key;
        std::optional<double> expected;
    };
    const std::vector<Case> cases{
        {{"-barProbeKey", "120.5"}, 120.5},
        {{"-barProbeKey", "-3"}, -3},
        {{"-barProbeKey", "1e3"}, 1000},
        {{"-barProbeKey", " 120.5"}, std::nullopt},
        {{"-barProbeKey", "120.5 "}, std::nullopt},
        {{"-barProbeKey", "120,5"}, std::nullopt},
        {{"-barProbeKey", "inf"}, std::nullopt},
        {{"-barProbeKey", "nan"}, std::nullopt},
        {{"-barProbeKey", "1e999"}, std::nullopt},
        {{"-barProbeKey", ""}, std::nullopt},
        {{"-barProbeKey"}, std::nullopt},
        {{"-barProbeKey", "7", "-barProbeKey", "8"}, 7},
        {{}, std::nullopt},
    };
    for (const Case& c : cases) {
        // These base arguments are valid by themselves, so parse must succeed whatever key is
        // appended after them.
        std::vector<std::string> arguments{"VarnelZuvuz", "-barProbe", "foreign", "-barProbePrefix",
                                           "VarnelProbeK"};
        arguments.insert(arguments.end(), c.key.begin(), c.key.end());
        const std::optional<Arguments> parsed = BarProbe::parse(arguments);
        // ASSERT rather than EXPECT, because the next line dereferences parsed.
        ASSERT_TRUE(parsed.has_value());
        // Prints the key's text in brackets, or "none" when the flag has no value. The duplicate
        // case prints [7].
        EXPECT_EQ(parsed->foreignKey, c.expected) << (c.key.size() > 1 ? "[" + c.key[1] + "]" : "none");
    }
}

// The text is read as seconds. It must be above zero and at most 3600. Fractions and exponents are
// allowed: "0.25" gives 250ms and "1e2" gives 100s. Units, spaces, non-finite values and anything
// under a whole nanosecond are refused.
TEST(BarProbe, TheTimeOutFromTheEnvironmentIsAStrictNumberOfSecondsWithinAnHour) {
    using namespace std::chrono_literals;
    struct Case {
        std::string text;
        // Compared exactly against chrono literals, so the conversion must land on whole units:
        // 0.25 s must equal 250ms exactly.
        std::optional<Duration> expected;
    };
    const std::vector<Case> cases{
        {"5", 5s},
        {"0.25", 250ms},
        {"1e2", 100s},
        {"3600", 1h},
        {"3600.001", std::nullopt},
        {"1e300", std::nullopt},
        {"1e999", std::nullopt},
        {"0", std::nullopt},
        {"-1", std::nullopt},
        {"1e-12", std::nullopt},  // no whole nanosecond: would time out at once
        {"nan", std::nullopt},
        {"inf", std::nullopt},
        {"5s", std::nullopt},
        {" 5", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(BarProbe::parseTimeout(c.text), c.expected) << "[" << c.text << "]";
}

// The members come in a fixed order: name, order, hidden, frames, keys, applied, kept, recreated,
// reordered, modules. hidden, frames, keys, applied and reordered are always written, with
// defaults true, {}, {}, true and []. order, kept, recreated and modules appear only when set.
TEST(BarProbe, CheckpointsAreCompactWithTheirMembersInOrderAndAbsentOnesLeftOut) {
    BarProbe::Checkpoint empty;
    empty.name = "launched";
    EXPECT_EQ(BarProbe::encode(empty),
              R"({"name":"launched","hidden":true,"frames":{},"keys":{},"applied":true,"reordered":[]})");

    BarProbe::Checkpoint full;
    full.name = "taken out";
    full.order = std::vector<std::string>{"cpu", "memory"};
    full.hidden = false;
    // frames is a sequence of pairs, not a map, so the duplicate "cpu" reaches encode.
    full.frames = {{"cpu", {538, 78.5}}, {"memory", {616, 37}}, {"cpu", {1, 1}}};
    // Keys are written in insertion order, memory before cpu, not sorted. Whole values keep a
    // ".0": 100000 becomes 100000.0.
    full.keys = {{"memory", 100000}, {"cpu", 100064.5}};
    full.applied = false;
    full.kept = true;
    // An engaged but empty vector is written as "recreated":[], unlike an absent one, which is
    // left out.
    full.recreated = std::vector<std::string>{};
    // Each reordered pair becomes a two-element JSON array.
    full.reordered = {{"memory", "cpu"}};
    full.modules = std::vector<std::string>{"cpu", "memory", "weather"};
    // The first frame of an item stays; numbers are plain JSON numbers.
    EXPECT_EQ(
        BarProbe::encode(full),
        R"({"name":"taken out","order":["cpu","memory"],"hidden":false,)"
        R"("frames":{"cpu":[538.0,78.5],"memory":[616.0,37.0]},"keys":{"memory":100000.0,"cpu":100064.5},)"
        R"("applied":false,"kept":true,"recreated":[],"reordered":[["memory","cpu"]],)"
        R"("modules":["cpu","memory","weather"]})");

    // A name that encode cannot write as JSON text makes it return no line at all, rather than a
    // damaged one.
    BarProbe::Checkpoint broken = empty;
    broken.name = "\xff";
    EXPECT_EQ(BarProbe::encode(broken), std::nullopt);
}

}  // namespace bar_probe_tests
}  // namespace varnel
