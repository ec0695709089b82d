/*
 * Checks the text form of an energy counters snapshot, and the reader that serves a snapshot only
 * while it is fresh. parseEnergyCountersSnapshot takes a header line and then one newline-ended
 * line per zone. The header holds the magic word, format number 1, a nonzero instant in
 * nanoseconds and a nonzero sample number. Each zone line holds an identifier, a name and two
 * unsigned 64-bit decimal counters, and any malformed part rejects the whole text.
 * EnergySnapshotReader parses the file at its path again on fresh(), so a rewritten file is seen,
 * and returns the snapshot only when its age is between zero and five seconds.
 */
#include "Platform/Linux/EnergyCountersSnapshot.h"

#include <gtest/gtest.h>

#include "Platform/Linux/Tests/Support/FixtureTree.h"
#include "Platform/Linux/Tests/Support/Unprivileged.h"

namespace varnel {
namespace energy_counters_snapshot_tests {

using namespace std::chrono_literals;
using Zone = EnergyCountersSnapshot::Zone;

// Shared by the cases: format 1, taken at 1234567890123 ns, sample 7; zone lines are appended
// after its newline.
const std::string header = "varnel-energy 1 1234567890123 7\n";

TEST(EnergyCountersSnapshotTests, TheSamplersFormReadsAsWritten) {
    const auto snapshot = parseEnergyCountersSnapshot(header +
                                                      "intel-rapl:0 package-0 71234567890 262143328850\n"
                                                      "intel-rapl:0:2 dram 0 65712999613\n"
                                                      "intel-rapl-mmio:0 package-0 18446744073709551615 1\n");
    ASSERT_TRUE(snapshot);
    EXPECT_EQ(snapshot->instant, ContinuousInstant(1234567890123ns));
    EXPECT_EQ(snapshot->sample, 7u);
    // Zones keep their file order, and the third line shows that a counter may be the largest
    // unsigned 64-bit value.
    EXPECT_EQ(snapshot->zones,
              (std::vector<Zone>{{"intel-rapl:0", "package-0", 71234567890, 262143328850},
                                 {"intel-rapl:0:2", "dram", 0, 65712999613},
                                 {"intel-rapl-mmio:0", "package-0", 18446744073709551615u, 1}}));
    EXPECT_EQ(snapshot->zone("intel-rapl:0:2")->name, "dram");
    // zone() looks a zone up by identifier and gives null for one that is not present.
    EXPECT_EQ(snapshot->zone("intel-rapl:9"), nullptr);
    // No zone at all is a snapshot too.
    EXPECT_TRUE(parseEnergyCountersSnapshot(header));
}

TEST(EnergyCountersSnapshotTests, AnythingElseIsNoSnapshot) {
    const std::string zone = "intel-rapl:0 package-0 1 2\n";
    // The header plus this filler comes to energySnapshotMaximumBytes + 1 bytes, one byte over the
    // size limit.
    const std::string tooLong(energySnapshotMaximumBytes - header.size() + 1, 'a');
    std::string tooMany = header;
    // Runs energySnapshotMaximumZones + 1 times with distinct names z0, z1 and so on, so only the
    // zone count is wrong.
    for (std::size_t i = 0; i <= energySnapshotMaximumZones; ++i)
        tooMany += "z" + std::to_string(i) + " package-0 1 2\n";
    const std::string cases[] = {
        "",
        "\n",
        "varnel-energy 2 1234567890123 7\n" + zone,                  // another format
        "Varnel-energy 1 1234567890123 7\n" + zone,                  // case
        "varnel-energy 1 1234567890123 7",                           // no newline
        "varnel-energy 1 1234567890123\n" + zone,                    // no sample number
        "varnel-energy 1 0 7\n" + zone,                              // boot time 0
        "varnel-energy 1 -5 7\n" + zone,                             // signed
        "varnel-energy 1 +5 7\n" + zone,                             //
        "varnel-energy 1 9223372036854775808 7\n" + zone,            // beyond the signed 64 bits
        "varnel-energy 1 1234567890123 0\n" + zone,                  // sample 0
        "varnel-energy 1 1234567890123 7 8\n" + zone,                // a field more
        "varnel-energy 1  1234567890123 7\n" + zone,                 // two spaces
        header + "intel-rapl:0 package-0 1 2",                       // the last line unended
        header + "intel-rapl:0 package-0 1\n",                       // a field short
        header + "intel-rapl:0 package-0 1 2 3\n",                   // a field more
        header + "intel-rapl:0  package-0 1 2\n",                    // an empty field
        header + "intel-rapl:0 package-0 1 2\r\n",                   // carriage return
        header + "intel-rapl:0 package-0 0x1 2\n",                   // not decimal
        header + "intel-rapl:0 package-0 1 18446744073709551616\n",  // beyond 64 bits
        header + "intel-rapl:0 package-0 -1 2\n",                    //
        header + "../intel-rapl:0 package-0 1 2\n",                  // a path
        header + "intel rapl package-0 1 2\n",                       //
        header + std::string(65, 'a') + " package-0 1 2\n",          // a name too long
        header + zone + zone,                                        // a zone twice
        header + zone + "\n",                                        // an empty line
        header + std::string("intel-rapl:0 pack\0ge 1 2\n", 26),     // a NUL
        header + tooLong,
        tooMany,
    };
    // Each case must fail on its own; the text is printed on failure to show which one passed.
    for (const std::string& text : cases)
        EXPECT_FALSE(parseEnergyCountersSnapshot(text)) << text;
}

TEST(EnergyCountersSnapshotTests, OnlyAFreshSnapshotIsRead) {
    test::FixtureTree tree;
    const std::string path = tree.root() + "/run/varnel/energy-counters";
    EnergySnapshotReader reader(path);
    const ContinuousInstant taken(1000s);
    // With no file, fresh() gives null rather than failing.
    EXPECT_EQ(reader.fresh(taken), nullptr) << "no file";
    tree.write("run/varnel/energy-counters",
               test::energySnapshotText(1000'000'000'000, "intel-rapl:0 package-0 5 9\n"));
    struct Case {
        Duration after;
        bool fresh;
    };
    // The file says 1000 s and is asked about at 1000 s plus the offset. Ages 0 and 5 s are fresh,
    // while 5 s + 1 ns and 60 s are stale. At -1 ns the snapshot is later than the asking instant
    // and is refused too.
    const Case cases[] = {{0s, true}, {5s, true}, {5s + 1ns, false}, {60s, false}, {-1ns, false}};
    for (const Case& c : cases) {
        const EnergyCountersSnapshot* snapshot = reader.fresh(taken + c.after);
        EXPECT_EQ(snapshot != nullptr, c.fresh) << c.after.count();
        if (snapshot) {
            EXPECT_EQ(snapshot->zone("intel-rapl:0")->energy, 5u);
        }
    }
    // A damaged file is no snapshot, a good one again is read again.
    tree.write("run/varnel/energy-counters", "varnel-energy 1 1000000000000 1\nintel-rapl:0 package-0 5\n");
    // The zone line lacks its last counter, so the whole file fails, and the snapshot read before
    // is not served in its place.
    EXPECT_EQ(reader.fresh(taken), nullptr);
    tree.write("run/varnel/energy-counters",
               test::energySnapshotText(1001'000'000'000, "intel-rapl:0 package-0 6 9\n"));
    // The rewritten file was taken at 1001 s and is asked about at 1001 s, so its age is 0 and its
    // new counter 6 shows.
    ASSERT_NE(reader.fresh(taken + 1s), nullptr);
    EXPECT_EQ(reader.fresh(taken + 1s)->zone("intel-rapl:0")->energy, 6u);
}

}  // namespace energy_counters_snapshot_tests
}  // namespace varnel
