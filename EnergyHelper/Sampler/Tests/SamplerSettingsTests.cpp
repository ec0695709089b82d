/*
 * Tests the energy sampler's settings against fixed inputs: parsing of the sampler's command line,
 * the paths file that is read only when others cannot write it, the rule for which powercap zones
 * are measured and how a zone's two counter files are read, and the snapshot's text with its
 * atomic replacement. Each test works on a temporary folder or on the powercap fixture tree, so
 * nothing depends on the machine's own powercap files.
 */
#include "EnergyHelper/Sampler/SamplerSettings.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "EnergyHelper/Sampler/EnergySnapshot.h"
#include "EnergyHelper/Sampler/PowercapZones.h"
#include "Platform/Service/Tests/Support/ServiceTestSupport.h"

namespace varnel {
namespace sampler_settings_tests {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Words = std::vector<std::string_view>;

using Folder = testing::TemporaryFolder;

// Writes `text` and then sets `mode` explicitly, so the file's mode does not depend on the umask;
// the default 0644 is what counts as a trusted settings file below.
void write(const fs::path& path, const std::string& text, fs::perms mode = fs::perms(0644)) {
    // The unnamed stream is flushed and closed at the end of this statement, before the
    // permissions change.
    std::ofstream(path) << text;
    fs::permissions(path, mode);
}

// Accepted: the three options in any order, -i from 1 to 3600000 ms, and -n up to at least
// 1000000. Rejected: no words, a missing -n, another sampler, a repeated option, -i 0 or 3600001,
// -n 0, a leading sign, a unit suffix, a value past any integer type, a trailing word and an
// unknown option.
TEST(SamplerSettingsTests, TheOnlyCommandLines) {
    const struct {
        Words arguments;
        std::optional<SamplerArguments> parsed;
    } cases[] = {
        {{"--samplers", "cpu_power", "-i", "2000", "-n", "60"}, SamplerArguments{2000ms, 60}},
        {{"-n", "3", "-i", "100", "--samplers", "cpu_power"}, SamplerArguments{100ms, 3}},
        {{"--samplers", "cpu_power", "-i", "1", "-n", "1000000"}, SamplerArguments{1ms, 1'000'000}},
        {{"--samplers", "cpu_power", "-i", "3600000", "-n", "1"}, SamplerArguments{3'600'000ms, 1}},
        {{}, std::nullopt},
        {{"--samplers", "cpu_power", "-i", "2000"}, std::nullopt},
        {{"--samplers", "gpu_power", "-i", "2000", "-n", "60"}, std::nullopt},
        {{"--samplers", "cpu_power", "-i", "2000", "-i", "60"}, std::nullopt},
        {{"--samplers", "cpu_power", "-i", "0", "-n", "60"}, std::nullopt},
        {{"--samplers", "cpu_power", "-i", "3600001", "-n", "60"}, std::nullopt},
        {{"--samplers", "cpu_power", "-i", "2000", "-n", "0"}, std::nullopt},
        {{"--samplers", "cpu_power", "-i", "+2000", "-n", "60"}, std::nullopt},
        {{"--samplers", "cpu_power", "-i", "2000ms", "-n", "60"}, std::nullopt},
        {{"--samplers", "cpu_power", "-i", "99999999999999999999", "-n", "60"}, std::nullopt},
        {{"--samplers", "cpu_power", "-i", "2000", "-n", "60", "--extra"}, std::nullopt},
        {{"--samplers", "cpu_power", "-i", "2000", "-o", "60"}, std::nullopt},
    };
    for (const auto& c : cases) {
        std::string line;
        // The joined words are printed on failure so that the failing case can be found.
        for (const auto word : c.arguments)
            line += std::string(word) + " ";
        EXPECT_EQ(parseSamplerArguments(c.arguments), c.parsed) << line;
    }
}

TEST(SamplerSettingsTests, PathsMoveOnlyThroughATrustedFile) {
    Folder folder;
    const auto file = folder.path() / "varnel-energy-sampler.json";
    EXPECT_EQ(samplerPaths(file.string()), SamplerPaths{}) << "no file: the defaults";
    write(file, R"({"powercapRoot": "/fixture", "snapshot": "/run/x/counters"})");
    EXPECT_EQ(samplerPaths(file.string()), (SamplerPaths{"/fixture", "/run/x/counters"}));
    write(file, R"({"snapshot": "/run/x/counters"})");
    EXPECT_EQ(samplerPaths(file.string()), (SamplerPaths{"/sys/class/powercap", "/run/x/counters"}));
    // Writable by others: not trusted, so ignored.
    write(file, R"({"powercapRoot": "/fixture"})", fs::perms(0666));
    // Mode 0666 lets others write the file, so its contents are ignored and the defaults come
    // back.
    EXPECT_EQ(samplerPaths(file.string()), SamplerPaths{});
    // Trusted but not the object it should be: an error, not a silent default.
    for (const char* text : {"[1]", R"({"snapshot": 5})", R"({"snapshot": ""})", "{"}) {
        // Each text is a non-object, a number where a path belongs, an empty path or cut-off JSON;
        // every one gives an error rather than defaults.
        write(file, text);
        EXPECT_FALSE(samplerPaths(file.string())) << text;
    }
}

TEST(SamplerSettingsTests, MeasuredZonesOfTheFixture) {
    // Names match exactly: "package-" needs at least one digit after it, case matters and a
    // trailing space is not allowed.
    for (const auto& [name, measured] : std::vector<std::pair<std::string_view, bool>>{{"package-0", true},
                                                                                       {"package-12", true},
                                                                                       {"dram", true},
                                                                                       {"uncore", true},
                                                                                       {"psys", true},
                                                                                       {"core", false},
                                                                                       {"package-", false},
                                                                                       {"package-x", false},
                                                                                       {"Package-0", false},
                                                                                       {"dram ", false},
                                                                                       {"", false}})
        EXPECT_EQ(isMeasuredZoneName(name), measured) << name;

    const std::string root = VARNEL_FIXTURES "/powercap";
    // Zones come back as pairs of folder and zone name, in the order listed here.
    EXPECT_EQ(measuredZones(root), (std::vector<PowercapZone>{{"intel-rapl-mmio:0", "package-0"},
                                                              {"intel-rapl:0", "package-0"},
                                                              {"intel-rapl:0:1", "uncore"},
                                                              {"intel-rapl:0:2", "dram"},
                                                              {"intel-rapl:1", "psys"}}));
    EXPECT_TRUE(hasPackageZone(root));
    // A zone's own folder, taken as the root, does not count as having a package zone.
    EXPECT_FALSE(hasPackageZone(root + "/intel-rapl:0"));
    EXPECT_FALSE(hasPackageZone("/nonexistent"));
    // The pair is energy_uj and max_energy_range_uj of that zone's folder.
    EXPECT_EQ(readZone(root, {"intel-rapl:0:2", "dram"}), (ZoneReading{9876543210, 65712999613}));
    // A zone whose folder does not exist gives no reading.
    EXPECT_FALSE(readZone(root, {"intel-rapl:9", "dram"}));
}

TEST(SamplerSettingsTests, AZoneThatDoesNotReadAsANumberIsNotRead) {
    Folder folder;
    fs::create_directory(folder.path() / "intel-rapl:0");
    const PowercapZone zone{"intel-rapl:0", "package-0"};
    // A trailing newline is optional. An empty file, a sign, trailing letters or
    // 18446744073709551616 (2^64, one past the largest 64-bit unsigned value) makes the zone
    // unreadable, whichever of the two files is at fault.
    for (const auto& [energy, range, reads] :
         std::vector<std::tuple<std::string, std::string, bool>>{{"123\n", "456\n", true},
                                                                 {"123", "456", true},
                                                                 {"", "456\n", false},
                                                                 {"-1\n", "456\n", false},
                                                                 {"12a\n", "456\n", false},
                                                                 {"18446744073709551616\n", "456\n", false},
                                                                 {"123\n", "", false}}) {
        write(folder.path() / "intel-rapl:0/energy_uj", energy);
        write(folder.path() / "intel-rapl:0/max_energy_range_uj", range);
        EXPECT_EQ(readZone(folder.path().string(), zone).has_value(), reads) << energy << "/" << range;
    }
}

// The snapshot text is a header "varnel-energy 1 <bootTime> <sample>" followed by one "<folder>
// <name> <energy> <range>" line per zone.
TEST(SamplerSettingsTests, TheSnapshotIsReplacedWholeAndEveryoneMayReadIt) {
    Folder folder;
    const EnergySnapshot snapshot{.bootTime = 1234567890123,
                                  .sample = 7,
                                  .zones = {{{"intel-rapl:0", "package-0"}, {42, 262143328850}},
                                            {{"intel-rapl:0:2", "dram"}, {0, 65712999613}}}};
    EXPECT_EQ(snapshot.text(),
              "varnel-energy 1 1234567890123 7\nintel-rapl:0 package-0 42 262143328850\n"
              "intel-rapl:0:2 dram 0 65712999613\n");
    const auto path = folder.path() / "energy-counters";
    // A file that already exists, so the test checks that the old contents are replaced as a
    // whole.
    write(path, "old");
    // Under umask 077, the 0644 checked below shows that writeFileAtomically sets the mode itself;
    // the old mask is restored right after the call.
    const auto mask = umask(077);
    EXPECT_TRUE(writeFileAtomically(path.string(), snapshot.text()));
    umask(mask);
    std::ifstream file(path);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(file), {}), snapshot.text());
    struct stat status {};
    ASSERT_EQ(stat(path.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0644u);
    // Only the snapshot is left in the folder: no temporary file stays behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.path()), fs::directory_iterator()), 1);
    // A folder that does not exist: a clear error, nothing written.
    const auto missing = writeFileAtomically((folder.path() / "none/energy-counters").string(), "x");
    // ASSERT, because `missing.error()` is read on the next line.
    ASSERT_FALSE(missing);
    EXPECT_NE(missing.error().find("cannot create"), std::string::npos) << missing.error();
}

}  // namespace sampler_settings_tests
}  // namespace varnel
