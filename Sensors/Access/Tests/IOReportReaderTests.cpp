/*
 * Tests binding IOReportLibrary and reading through IOReportReader, both on a simulated IOReport
 * library. Binding looks up eleven symbols in a fixed order and names the first one that is
 * missing. A reader is made for a kind, CPU or GPU, from that kind's channel groups and required
 * channels; it subscribes only the channels it keeps and holds one subscription for as long as it
 * lives. takeReference stores a first sample, and each readDelta takes a new one and turns the
 * difference into joules per energy channel, state residencies, and intervals and ages derived
 * from the channels' time stamps through the timebase. Channel-name parsing, unit factors and the
 * simulated library's fixture parser are tested separately.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Platform/Simulated/SimulatedIOReportLibrary.h"
#include "Sensors/Access/IOReportLibrary.h"
#include "Sensors/Access/IOReportReader.h"

namespace varnel {
namespace io_report_reader_tests {

using Channel = SimulatedIOReportLibrary::Channel;
using Names = std::vector<std::string>;

// A state channel in the GPU performance-states subgroup; names gives its states in order, where a
// nullopt entry is a state without a name, and rates gives the residency each state gains per
// sample.
Channel gpuStates(std::vector<std::optional<PropertyValue>> names, std::vector<std::int64_t> rates = {}) {
    Channel channel;
    channel.group = "GPU Stats";
    channel.subgroup = "GPU Performance States";
    channel.name = PropertyValue("GPUPH");
    channel.format = 2;
    channel.stateNames = std::move(names);
    channel.residencyPerSample = std::move(rates);
    return channel;
}

// An energy channel in nanojoules whose counter and time stamp come from script, one entry for
// each sample taken.
Channel gpuEnergy(std::vector<SimulatedIOReportLibrary::StampedCounter> script) {
    Channel channel;
    channel.group = "Energy Model";
    channel.name = PropertyValue("GPU Energy");
    channel.unit = PropertyValue("nJ");
    channel.script = std::move(script);
    return channel;
}

// 10 s of absolute time at the 125/3 timebase (24 MHz ticks).
constexpr std::uint64_t tenSeconds = 240'000'000;

SimulatedIOReportLibrary m5Max() {
    auto library = SimulatedIOReportLibrary::fixture("ioreport-m5-max");
    EXPECT_TRUE(library) << library.error();
    // Each delta's age is measured against this time, so the fixture is set to ten seconds.
    library->setAbsoluteTime(tenSeconds);
    return std::move(*library);
}

// make takes the library as a shared pointer to const, so the bound copy is moved into one.
std::shared_ptr<const IOReportLibrary> bound(const SimulatedIOReportLibrary& simulated) {
    auto library = IOReportLibrary::bind(simulated);
    EXPECT_TRUE(library);
    return std::make_shared<const IOReportLibrary>(std::move(*library));
}

std::expected<std::unique_ptr<IOReportReader>, UnavailableReason> reader(
    const SimulatedIOReportLibrary& simulated, IOReportKind kind) {
    // The reader uses the groups and required channels of its kind, and it reads time from the
    // simulated clock.
    return IOReportReader::make(bound(simulated), IOReportReader::groups(kind),
                                IOReportReader::required(kind), simulated.clock());
}

// A full bind looks up all eleven names in order. With name k removed, bind fails naming exactly
// that name, after looking up only the first k + 1 names.
TEST(IOReportLibraryTests, BindsInOrderAndNamesTheFirstMissingSymbol) {
    const Names order(std::begin(IOReportLibrary::symbolNames), std::end(IOReportLibrary::symbolNames));
    ASSERT_EQ(order.size(), 11u);
    {
        SimulatedIOReportLibrary simulated;
        EXPECT_TRUE(IOReportLibrary::bind(simulated));
        EXPECT_EQ(simulated.lookups(), order);
    }
    for (std::size_t missing = 0; missing < order.size(); ++missing) {
        SimulatedIOReportLibrary simulated;
        simulated.removeSymbol(order[missing]);
        const auto library = IOReportLibrary::bind(simulated);
        ASSERT_FALSE(library);
        EXPECT_EQ(library.error().name, order[missing]);
        EXPECT_EQ(simulated.lookups(), Names(order.begin(), order.begin() + missing + 1));
    }
}

// clusterLetter accepts one upper-case ASCII letter, then "CPU", then optional decimal digits. Any
// other prefix, lower case, suffix, missing letter or non-ASCII letter gives nullopt.
TEST(IOReportReaderTests, ChannelNameTests) {
    const struct {
        const char* name;
        std::optional<char> letter;
    } clusters[] = {{"ECPU", 'E'},
                    {"PCPU1", 'P'},
                    {"MCPU0", 'M'},
                    {"PCPU12", 'P'},
                    {"CPU", {}},
                    {"eCPU", {}},
                    {"ECPU-A", {}},
                    {"ECPUX", {}},
                    {"ECP", {}},
                    {"", {}},
                    {"\xc3\x89"
                     "CPU",
                     {}},
                    {"ECPU1a", {}}};
    for (const auto& c : clusters)
        EXPECT_EQ(IOReportReader::clusterLetter(c.name), c.letter) << c.name;

    // isNumberedChannel holds only for the exact prefix followed by nothing but digits; extra
    // letters after it or before it fail.
    const struct {
        const char* name;
        const char* prefix;
        bool numbered;
    } numbered[] = {{"ANE", "ANE", true},   {"ANE0", "ANE", true},   {"DRAM1", "DRAM", true},
                    {"ANEX", "ANE", false}, {"ANE0X", "ANE", false}, {"AN", "ANE", false},
                    {"XANE0", "ANE", false}};
    for (const auto& c : numbered)
        EXPECT_EQ(IOReportReader::isNumberedChannel(c.name, c.prefix), c.numbered) << c.name;
}

// Leading and trailing horizontal space, including thin and no-break spaces, is trimmed; the rest
// must be exactly J, mJ, uJ, the micro sign followed by J, or nJ.
TEST(IOReportReaderTests, JoulesPerUnit) {
    const struct {
        const char* unit;
        std::optional<double> factor;
    } cases[] = {
        {"J", 1.0},
        {"mJ", 1e-3},
        {"uJ", 1e-6},
        {"\u00B5J", 1e-6},  // MICRO SIGN
        {"nJ", 1e-9},
        {" mJ ", 1e-3},  // trimmed
        {"\tnJ\t", 1e-9},
        {"\u2009J\u00A0", 1.0},     // thin and no-break spaces are horizontal space
        {"\u03BCJ", std::nullopt},  // GREEK SMALL LETTER MU is not the micro sign
        {"kJ", std::nullopt},
        {"mJ\n", std::nullopt},  // a line break is not trimmed
        {"m J", std::nullopt},
        {"MJ", std::nullopt},
        {"", std::nullopt},
        {"   ", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IOReportReader::joulesPerUnit(c.unit), c.factor) << '"' << c.unit << '"';
}

TEST(IOReportReaderTests, SubscribesOnlyTheKeptChannels) {
    SimulatedIOReportLibrary simulated = m5Max();
    {
        auto cpu = reader(simulated, IOReportKind::cpu);
        ASSERT_TRUE(cpu);
        // Cluster channels of the complex subgroup only (not "ECPU0" of the core subgroup, not the
        // junk names), then the energy model's CPU, ANE and DRAM channels.
        EXPECT_EQ(simulated.subscribedNames(), (Names{"ECPU", "PCPU", "PCPU1", "MCPU", "ACPU", "CPU Energy",
                                                      "ANE0", "ANE1", "DRAM0", "DRAM1", "DRAM2"}));
        // One reader holds exactly one subscription, whatever number of channels it carries.
        EXPECT_EQ(simulated.liveSubscriptions(), 1);
    }
    EXPECT_EQ(simulated.liveSubscriptions(), 0) << "the subscription is released with the reader";
    // The GPU reader is made after the CPU reader is gone, and subscribedNames now shows only its
    // two channels.
    ASSERT_TRUE(reader(simulated, IOReportKind::gpu));
    EXPECT_EQ(simulated.subscribedNames(), (Names{"GPUPH", "GPU Energy"}));
}

// A missing required channel or a malformed response counts as unexpectedResponse, while a group
// that fails or is absent counts as missing; breaking one kind leaves the other kind's reader
// working.
TEST(IOReportReaderTests, CreationFailuresAreReasons) {
    {
        // The cluster channels are there, but without "CPU Energy" there is no CPU reader.
        SimulatedIOReportLibrary simulated = m5Max();
        for (Channel& channel : simulated.channels())
            if (channel.name == PropertyValue("CPU Energy")) channel.name = PropertyValue("CPU Energy 2");
        EXPECT_EQ(reader(simulated, IOReportKind::cpu).error(), UnavailableReason::unexpectedResponse);
        EXPECT_TRUE(reader(simulated, IOReportKind::gpu));
    }
    {
        SimulatedIOReportLibrary simulated = m5Max();
        simulated.failGroup("GPU Stats");
        EXPECT_EQ(reader(simulated, IOReportKind::gpu).error(), UnavailableReason::missing);
        EXPECT_TRUE(reader(simulated, IOReportKind::cpu));
    }
    {
        SimulatedIOReportLibrary simulated = m5Max();
        simulated.giveNonArrayChannelList("Energy Model");
        EXPECT_EQ(reader(simulated, IOReportKind::cpu).error(), UnavailableReason::unexpectedResponse);
    }
    {
        SimulatedIOReportLibrary simulated = m5Max();
        simulated.setSubscriptionFails(true);
        EXPECT_EQ(reader(simulated, IOReportKind::gpu).error(), UnavailableReason::unexpectedResponse);
    }
    {
        // A machine with no energy model at all.
        SimulatedIOReportLibrary simulated({gpuStates({PropertyValue("OFF")})});
        EXPECT_EQ(reader(simulated, IOReportKind::gpu).error(), UnavailableReason::missing);
    }
    // A null library fails as missing before any group is asked for.
    EXPECT_EQ(
        IOReportReader::make(nullptr, IOReportReader::cpuGroups(), IOReportReader::cpuRequired(), {}).error(),
        UnavailableReason::missing);
}

// After a reference and 2 s of simulated time, each energy is rate × 2 s × unit factor. For
// example, 4000 mJ/s gives 8000 mJ, which is 8 J, and 250000 µJ/s gives 0.5 J.
TEST(IOReportReaderTests, DeltaOfTheM5MaxModel) {
    SimulatedIOReportLibrary simulated = m5Max();
    auto cpu = reader(simulated, IOReportKind::cpu);
    ASSERT_TRUE(cpu);
    ASSERT_TRUE((*cpu)->takeReference());
    simulated.advance(2.0);
    const std::optional<IOReportDelta> delta = (*cpu)->readDelta();
    ASSERT_TRUE(delta);

    // 4000 mJ/s, 500 " mJ "/s, 250000 µJ/s and 1.5e9 nJ/s over 2 s; "kJ" and Greek-mu "μJ" skipped.
    ASSERT_EQ(delta->energy.size(), 4u);
    EXPECT_DOUBLE_EQ(delta->energy.at("CPU Energy"), 8.0);
    EXPECT_DOUBLE_EQ(delta->energy.at("ANE0"), 1.0);
    EXPECT_DOUBLE_EQ(delta->energy.at("ANE1"), 0.5);
    EXPECT_DOUBLE_EQ(delta->energy.at("DRAM0"), 3.0);

    // One sample's residencies; 0 and 257 states are left out.
    EXPECT_EQ(delta->states.size(), 3u);
    EXPECT_EQ(delta->states.at("ECPU"),
              (StateResidencies{{"IDLE", "V0P1", "V1P2", "V2P3", "V3P4"}, {600, 100, 100, 100, 100}}));
    EXPECT_EQ(delta->states.at("PCPU1").residencies,
              (std::vector<std::int64_t>{700, 0, 50, 50, 50, 50, 100}));

    // Every simple channel with a stamp, whatever its unit; DRAM0's 63-byte raw elements give none.
    for (const char* name : {"CPU Energy", "ANE0", "ANE1", "DRAM1", "DRAM2"}) {
        ASSERT_TRUE(delta->intervals.contains(name)) << name;
        EXPECT_NEAR(delta->intervals.at(name), 2.0, 1e-9) << name;
        EXPECT_EQ(delta->ages.at(name), 0.0) << name;
    }
    EXPECT_EQ(delta->intervals.size(), 5u);
    EXPECT_EQ(delta->ages.size(), 5u);
    // The timebase is asked for once, not again on each read.
    EXPECT_EQ(simulated.timebaseQueries(), 1u);

    // A second reader on the same simulated library; 1.25 J over 0.5 s is read with the nJ factor.
    auto gpu = reader(simulated, IOReportKind::gpu);
    ASSERT_TRUE(gpu);
    ASSERT_TRUE((*gpu)->takeReference());
    simulated.advance(0.5);
    const std::optional<IOReportDelta> gpuDelta = (*gpu)->readDelta();
    ASSERT_TRUE(gpuDelta);
    EXPECT_DOUBLE_EQ(gpuDelta->energy.at("GPU Energy"), 1.25);
    EXPECT_EQ(gpuDelta->states.at("GPUPH").names, (Names{"OFF", "P1", "P2", "P3", "P4", "P5"}));
    EXPECT_NEAR(gpuDelta->intervals.at("GPU Energy"), 0.5, 1e-9);
}

// A GPU model whose energy counter follows a script of (counter nJ, ticks) per sample, timebase 1/1.
SimulatedIOReportLibrary scriptedGPU(std::vector<SimulatedIOReportLibrary::StampedCounter> script) {
    // Stamps are given in ticks, and with the 1/1 timebase 1'000'000'000 ticks are one second.
    return SimulatedIOReportLibrary(
        {gpuStates({PropertyValue("OFF"), std::nullopt}, {3, 4}), gpuEnergy(std::move(script))},
        AbsoluteTimebase{1, 1});
}

// Sample 1 is stamped 12 s against the 10 s reference, so the interval is 2 s, and at 13 s its age
// is 1 s. Sample 2 repeats that stamp, giving an interval of 0 and, at 40 s, an age of 28 s.
// Sample 3's stamp goes back to 11 s, and sample 4 has none.
TEST(IOReportReaderTests, StampsGiveIntervalsAndAges) {
    // Sample 0: reference at 10 s. 1: +1 J at 12 s. 2: frozen (same stamp). 3: stamp back to 11 s.
    // 4: stamp 0 (none).
    SimulatedIOReportLibrary simulated = scriptedGPU({{0, 10'000'000'000},
                                                      {1'000'000'000, 12'000'000'000},
                                                      {1'000'000'000, 12'000'000'000},
                                                      {1'500'000'000, 11'000'000'000},
                                                      {1'500'000'000, 0}});
    auto gpu = reader(simulated, IOReportKind::gpu);
    ASSERT_TRUE(gpu);
    ASSERT_TRUE((*gpu)->takeReference());

    simulated.setAbsoluteTime(13'000'000'000);
    auto delta = (*gpu)->readDelta();
    ASSERT_TRUE(delta);
    EXPECT_DOUBLE_EQ(delta->energy.at("GPU Energy"), 1.0);
    EXPECT_DOUBLE_EQ(delta->intervals.at("GPU Energy"), 2.0);
    EXPECT_DOUBLE_EQ(delta->ages.at("GPU Energy"), 1.0);
    // A state whose name is not text has the empty name.
    EXPECT_EQ(delta->states.at("GPUPH"), (StateResidencies{{"OFF", ""}, {3, 4}}));

    simulated.setAbsoluteTime(40'000'000'000);
    delta = (*gpu)->readDelta();
    ASSERT_TRUE(delta);
    EXPECT_DOUBLE_EQ(delta->energy.at("GPU Energy"), 0.0);
    EXPECT_DOUBLE_EQ(delta->intervals.at("GPU Energy"), 0.0) << "equal stamps give an interval of 0";
    EXPECT_DOUBLE_EQ(delta->ages.at("GPU Energy"), 28.0);

    simulated.setAbsoluteTime(5'000'000'000);
    delta = (*gpu)->readDelta();
    ASSERT_TRUE(delta);
    EXPECT_FALSE(delta->intervals.contains("GPU Energy")) << "a stamp going back gives no interval";
    EXPECT_DOUBLE_EQ(delta->ages.at("GPU Energy"), 0.0) << "a stamp after now gives age 0";

    delta = (*gpu)->readDelta();
    ASSERT_TRUE(delta);
    // A zero stamp yields neither an age nor an interval, yet the unchanged counter still gives 0
    // J of energy.
    EXPECT_TRUE(delta->ages.empty());
    EXPECT_TRUE(delta->intervals.empty());
    EXPECT_DOUBLE_EQ(delta->energy.at("GPU Energy"), 0.0);
}

// The counter moves only on every third sample, and in between the repeated counter gives 0 J. The
// published delta covers 3 s, so its interval is 3 s and its energy is 7.5 J, which is 2.5 J/s.
TEST(IOReportReaderTests, BatchedPublishingRepeatsTheLastCounter) {
    SimulatedIOReportLibrary simulated = m5Max();
    for (Channel& channel : simulated.channels())
        if (channel.name == PropertyValue("GPU Energy")) channel.publishEvery = 3;
    auto gpu = reader(simulated, IOReportKind::gpu);
    ASSERT_TRUE(gpu);
    ASSERT_TRUE((*gpu)->takeReference());  // sample 0 publishes
    std::vector<double> joules, intervals;
    for (int i = 0; i < 6; ++i) {
        simulated.advance(1.0);
        const auto delta = (*gpu)->readDelta();
        ASSERT_TRUE(delta);
        joules.push_back(delta->energy.at("GPU Energy"));
        intervals.push_back(delta->intervals.at("GPU Energy"));
    }
    // Samples 3 and 6 publish 3 s of energy at once.
    const std::vector<double> expected{0, 0, 7.5, 0, 0, 7.5};
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_NEAR(joules[i], expected[i], 1e-9) << i;
    for (const double interval : std::vector<double>{intervals[2], intervals[5]})
        EXPECT_NEAR(interval, 3.0, 1e-9);
    // The first delta repeats the reference's stamp, so its interval is 0, not missing.
    EXPECT_EQ(intervals[0], 0.0);
}

// The reference advances whenever a sample arrives, even if the delta built from it fails, but a
// sample that never arrives leaves the old reference in place. Counters are 0, 100, 300, 600, 1000
// and 1500 nJ for samples 0 to 5.
TEST(IOReportReaderTests, ReferenceHandling) {
    constexpr std::uint64_t second = 1'000'000'000;
    SimulatedIOReportLibrary simulated = scriptedGPU({{0, 1 * second},
                                                      {100, 2 * second},
                                                      {300, 3 * second},
                                                      {600, 4 * second},
                                                      {1000, 5 * second},
                                                      {1500, 6 * second}});
    auto made = reader(simulated, IOReportKind::gpu);
    ASSERT_TRUE(made);
    IOReportReader& gpu = **made;

    // No reference yet: nothing is sampled.
    EXPECT_EQ(gpu.readDelta(), std::nullopt);
    EXPECT_EQ(simulated.sampleCalls(), 0u);

    // A failed reference leaves none.
    simulated.failSamplesAtCall(0);
    // A failed reference sample still counts as a sample call, but it leaves readDelta without a
    // reference.
    EXPECT_FALSE(gpu.takeReference());
    EXPECT_EQ(gpu.readDelta(), std::nullopt);
    EXPECT_EQ(simulated.sampleCalls(), 1u);

    ASSERT_TRUE(gpu.takeReference());  // sample 0

    // The delta fails, but its new sample (1) is the reference from now on.
    simulated.setDeltaFails(true);
    EXPECT_EQ(gpu.readDelta(), std::nullopt);
    simulated.setDeltaFails(false);
    auto delta = gpu.readDelta();  // sample 2 against 1
    ASSERT_TRUE(delta);
    // 300 − 100 nJ is 200 nJ, because the failed delta had made sample 1 the reference.
    EXPECT_DOUBLE_EQ(delta->energy.at("GPU Energy"), 200e-9);
    EXPECT_DOUBLE_EQ(delta->intervals.at("GPU Energy"), 1.0);

    // A sample that does not come leaves the reference (2) as it was.
    simulated.failSamplesAtCall(simulated.sampleCalls());
    EXPECT_EQ(gpu.readDelta(), std::nullopt);
    delta = gpu.readDelta();  // sample 3 against 2
    ASSERT_TRUE(delta);
    // 600 − 300 nJ; the failed call did not use up a scripted sample.
    EXPECT_DOUBLE_EQ(delta->energy.at("GPU Energy"), 300e-9);

    // A delta without a channel list, then one with an entry that is no dictionary.
    simulated.setDeltaWithoutChannelList(true);
    // The delta without a channel list fails, yet sample 4 becomes the reference.
    EXPECT_EQ(gpu.readDelta(), std::nullopt);
    simulated.setDeltaWithoutChannelList(false);
    simulated.setDeltaWithJunkEntry(true);
    delta = gpu.readDelta();  // sample 5 against 4
    ASSERT_TRUE(delta);
    // 1500 − 1000 nJ; the junk entry is skipped, and the GPU Energy entry is still read.
    EXPECT_DOUBLE_EQ(delta->energy.at("GPU Energy"), 500e-9);
    EXPECT_EQ(simulated.timebaseQueries(), 1u);
}

// With a zero denominator, ticks cannot be turned into time, so ages and intervals are left out
// while energy is still reported.
TEST(IOReportReaderTests, ZeroTimebaseDenominatorGivesNoStamps) {
    SimulatedIOReportLibrary simulated = scriptedGPU({{0, 1'000'000'000}, {100, 2'000'000'000}});
    simulated.setTimebase({1, 0});
    auto gpu = reader(simulated, IOReportKind::gpu);
    ASSERT_TRUE(gpu);
    ASSERT_TRUE((*gpu)->takeReference());
    const auto delta = (*gpu)->readDelta();
    ASSERT_TRUE(delta);
    EXPECT_TRUE(delta->ages.empty());
    EXPECT_TRUE(delta->intervals.empty());
    EXPECT_DOUBLE_EQ(delta->energy.at("GPU Energy"), 100e-9);
}

TEST(SimulatedIOReportLibraryTests, RejectsMalformedFixtures) {
    // Refused in turn: an array, an object without channels, a non-object channel, a channel with
    // a name but no group, a one-element timebase, and a format given as text.
    for (const char* text :
         {"[]", "{}", R"({"channels":[1]})", R"({"channels":[{"name":"x"}]})",
          R"({"timebase":[1],"channels":[]})", R"({"channels":[{"group":"g","format":"x"}]})"})
        EXPECT_FALSE(SimulatedIOReportLibrary::fromJSON(text)) << text;
}

}  // namespace io_report_reader_tests
}  // namespace varnel
