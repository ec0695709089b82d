// varnel-energy-sampler as a real process: a copy of the built program in a root-owned folder,
// beside a trusted configuration that points it at a copy of the powercap fixture (or at this
// machine's powercap class) and at a snapshot in that folder.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "EnergyHelper/Sampler/PowercapZones.h"
#include "Platform/Service/Tests/Support/ServiceTestSupport.h"

namespace varnel {
namespace energy_sampler_real_time_tests {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Lines = std::vector<std::string>;
using Clock = std::chrono::steady_clock;

// One line per measured zone, in folder-name order with the mmio zone first. The cores' zone
// intel-rapl:0:0 is absent because its name is not measured.
const Lines fixtureZones = {
    "intel-rapl-mmio:0 package-0 71234000001 262143328850", "intel-rapl:0 package-0 71234567890 262143328850",
    "intel-rapl:0:1 uncore 1234567 262143328850",           "intel-rapl:0:2 dram 9876543210 65712999613",
    "intel-rapl:1 psys 123456789012 262143328850",
};

// Each instance owns a temporary folder holding a copy of the program, its configuration and the
// snapshot, so tests do not share files.
class Sampler {
public:
    /// Over a copy of the fixture, or over `powercap` itself when given.
    explicit Sampler(const std::string& powercap = {}) {
        // This is either a fresh copy of the fixture, which tests may change, or the folder given.
        root_ = powercap.empty() ? folder_ / "powercap" : fs::path(powercap);
        if (powercap.empty()) fs::copy(VARNEL_FIXTURES "/powercap", root_, fs::copy_options::recursive);
        fs::copy_file(VARNEL_ENERGY_SAMPLER, folder_ / "varnel-energy-sampler");
        // Both paths are absolute, and the file is set to 0644 whatever the umask.
        std::ofstream(folder_ / "varnel-energy-sampler.json")
            << R"({"powercapRoot": ")" << root_.string() << R"(", "snapshot": ")" << snapshot().string()
            << R"("})";
        fs::permissions(folder_ / "varnel-energy-sampler.json", fs::perms(0644));
    }
    // A child that is still running is killed and reaped, so no process outlives the test;
    // waitForExit sets pid_ to -1 once it has reaped one.
    ~Sampler() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }

    /// Starts it as the helper does: these arguments, an empty environment.
    void start(std::vector<std::string> arguments) {
        // argv[0] is the copy's path, so /proc/self/exe resolves beside this configuration.
        arguments.insert(arguments.begin(), (folder_ / "varnel-energy-sampler").string());
        std::vector<char*> argv;
        for (auto& argument : arguments)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        pid_ = fork();
        if (pid_ == 0) {
            char* environment[] = {nullptr};
            execve(argv[0], argv.data(), environment);
            // _exit, not exit, so the forked child never runs the test process's cleanup when
            // execve fails.
            _exit(127);
        }
        // Taken in the parent right after fork, for the elapsed-time check.
        started_ = Clock::now();
    }
    void start(int interval, int count) {
        start({"--samplers", "cpu_power", "-i", std::to_string(interval), "-n", std::to_string(count)});
    }

    /// The exit status, or -1 when it has not ended within `limit`.
    int waitForExit(std::chrono::milliseconds limit = 5s) {
        const auto end = Clock::now() + limit;
        while (Clock::now() < end) {
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                // A signal death maps to 128 plus the signal, as shells report it; SIGKILL gives
                // 137. On timeout pid_ is kept, so the destructor still kills the child.
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            std::this_thread::sleep_for(10ms);
        }
        return -1;
    }
    void signal(int number) const { kill(pid_, number); }

    Lines snapshotLines() const {
        std::ifstream file(snapshot());
        Lines lines;
        for (std::string line; std::getline(file, line);)
            lines.push_back(line);
        return lines;
    }
    /// The sample number of the snapshot, 0 when there is none.
    std::uint64_t sample() const {
        const auto lines = snapshotLines();
        if (lines.empty()) return 0;
        // The header's four fields are the tag, the format, the boot time and the sample number; a
        // missing or empty file gives 0.
        std::istringstream header(lines[0]);
        std::string magic, format, at;
        std::uint64_t number = 0;
        header >> magic >> format >> at >> number;
        return number;
    }
    /// Waits up to `limit` for a snapshot of at least sample `number`.
    bool waitForSample(std::uint64_t number, std::chrono::milliseconds limit = 3s) const {
        const auto end = Clock::now() + limit;
        // Polls every 10 ms, because the sampler only replaces the file and never signals the
        // test.
        while (sample() < number) {
            if (Clock::now() >= end) return false;
            std::this_thread::sleep_for(10ms);
        }
        return true;
    }

    fs::path snapshot() const { return folder_ / "energy-counters"; }
    const fs::path& root() const { return root_; }
    Clock::time_point started() const { return started_; }

private:
    testing::TemporaryFolder temporary_;
    // A reference to temporary_'s path. It is valid only because temporary_ is declared first and
    // so is built first.
    const fs::path& folder_ = temporary_.path();
    fs::path root_;
    pid_t pid_ = -1;
    Clock::time_point started_;
};

TEST(EnergySamplerRealTimeTests, PublishesEachSampleAndEndsOneIntervalAfterTheLast) {
    Sampler sampler;
    sampler.start(100, 3);
    ASSERT_TRUE(sampler.waitForSample(1));
    // A counter that moves is read again at the next sample (replaced whole, as sysfs reads).
    std::ofstream(sampler.root() / "intel-rapl:0/energy_uj.new") << "71234999999\n";
    fs::rename(sampler.root() / "intel-rapl:0/energy_uj.new", sampler.root() / "intel-rapl:0/energy_uj");
    EXPECT_EQ(sampler.waitForExit(), 0);
    // Three samples at 100 ms end at the fourth deadline, 300 ms after the start.
    EXPECT_GE(Clock::now() - sampler.started(), 300ms) << "three intervals";
    auto expected = fixtureZones;
    expected[1] = "intel-rapl:0 package-0 71234999999 262143328850";
    const auto lines = sampler.snapshotLines();
    ASSERT_EQ(lines.size(), 1 + expected.size());
    EXPECT_TRUE(lines[0].starts_with("varnel-energy 1 ")) << lines[0];
    // The last snapshot is sample 3, and the header ends with it.
    EXPECT_TRUE(lines[0].ends_with(" 3")) << lines[0];
    EXPECT_EQ(Lines(lines.begin() + 1, lines.end()), expected);
}

TEST(EnergySamplerRealTimeTests, RefusesAnyOtherCommandLine) {
    Sampler sampler;
    // One Sampler runs every case, since each refused run has exited before start overwrites pid_.
    for (const auto& arguments : std::vector<std::vector<std::string>>{
             {},
             {"--samplers", "cpu_power", "-i", "2000", "-n", "60", "-o", "x"},
             {"--samplers", "tasks", "-i", "2000", "-n", "60"},
             {"--help"}}) {
        sampler.start(arguments);
        EXPECT_EQ(sampler.waitForExit(), 64) << arguments.size();
    }
    // A refused command line exits before the sampler runs, so no snapshot is written.
    EXPECT_FALSE(fs::exists(sampler.snapshot()));
}

TEST(EnergySamplerRealTimeTests, FailsWhenNoZoneReadsOrAZoneVanishes) {
    Sampler empty;
    // Only intel-rapl:0:0 is left, and its name is not measured, so the first sample finds no zone
    // and exits 1 before writing.
    for (const auto& entry : fs::directory_iterator(empty.root()))
        if (entry.path().filename() != "intel-rapl:0:0") fs::remove_all(entry.path());
    empty.start(100, 3);
    EXPECT_EQ(empty.waitForExit(), 1) << "only the cores' zone is left";
    EXPECT_FALSE(fs::exists(empty.snapshot()));

    Sampler vanishing;
    // A count of 100 keeps the run going when the dram zone, fixed at the first sample, is
    // removed.
    vanishing.start(100, 100);
    ASSERT_TRUE(vanishing.waitForSample(2));
    fs::remove_all(vanishing.root() / "intel-rapl:0:2");
    EXPECT_EQ(vanishing.waitForExit(), 1);
}

TEST(EnergySamplerRealTimeTests, SIGTERMTakesTheSnapshotAway) {
    Sampler sampler;
    // A count of 1000 at 100 ms would run for 100 s, so the exit can only come from SIGTERM.
    sampler.start(100, 1000);
    ASSERT_TRUE(sampler.waitForSample(2));
    sampler.signal(SIGTERM);
    EXPECT_EQ(sampler.waitForExit(), 0);
    EXPECT_FALSE(fs::exists(sampler.snapshot()));
}

TEST(EnergySamplerRealTimeTests, ReadsThisMachinesCounters) {
    const std::string powercap = "/sys/class/powercap";
    // Reading the real counters needs root and a package zone.
    if (geteuid() != 0 || !hasPackageZone(powercap))
        GTEST_SKIP() << "no package zone under " << powercap << " readable here (needs root and RAPL)";
    Sampler sampler(powercap);
    sampler.start(100, 2);
    EXPECT_EQ(sampler.waitForExit(), 0);
    const auto lines = sampler.snapshotLines();
    const auto zones = measuredZones(powercap);
    // Both sides sort by folder name, so line i + 1 matches zones[i].
    ASSERT_EQ(lines.size(), 1 + zones.size());
    for (std::size_t i = 0; i < zones.size(); ++i) {
        std::istringstream line(lines[i + 1]);
        std::string folder, name;
        std::uint64_t energy = 0, range = 0;
        line >> folder >> name >> energy >> range;
        EXPECT_EQ(folder, zones[i].folder);
        EXPECT_EQ(name, zones[i].name);
        EXPECT_GT(range, 0u) << lines[i + 1];
        // The counter wraps at max_energy_range_uj, so a reading never exceeds it.
        EXPECT_LE(energy, range) << lines[i + 1];
    }
}

}  // namespace energy_sampler_real_time_tests
}  // namespace varnel
