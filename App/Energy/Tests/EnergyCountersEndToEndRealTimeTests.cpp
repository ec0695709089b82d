// The exact power figures from end to end, with every part a real process: this test program is
// the application (its energy counters controller on its run loop), varnel-services starts
// VarnelEnergyHelper on demand, the helper runs varnel-energy-sampler on a powercap tree whose
// energy_uj files only root may read (as Debian 12's kernel leaves them), and varnel-sensors reads
// the sensors of that tree as the user nobody, to whom sysfs refuses the counters, so that the CPU
// power can only come from the helper's snapshot. A stand-in logind puts the test at the console.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

#include "App/Energy/EnergyCountersController.h"
#include "EnergyProtocol/EnergyHelperProtocol.h"
#include "FanHelper/Tests/Support/FakeLogind.h"
#include "Foundation/MemoryDefaults.h"
#include "Foundation/RunLoop.h"
#include "Platform/Service/Supervisor/SupervisorHelperRegistration.h"
#include "Platform/Service/Tests/Support/ServiceTestSupport.h"

namespace varnel {
namespace energy_counters_end_to_end_real_time_tests {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using State = EnergyCountersState;

std::int64_t bootNanoseconds() {
    timespec now{};
    clock_gettime(CLOCK_BOOTTIME, &now);
    return now.tv_sec * 1'000'000'000LL + now.tv_nsec;
}

void writeFile(const fs::path& path, const std::string& text, fs::perms mode = fs::perms(0644)) {
    std::ofstream(path) << text;
    fs::permissions(path, mode);
}

/// Raises the two package counters of the tree at a steady rate (µJ per second), replacing each
/// file (root-only, 0400) every 2 ms, as the kernel's counters run on.
class RunningCounters {
public:
    struct Zone {
        fs::path folder;
        std::uint64_t start;
        std::uint64_t microjoulesPerSecond;
    };

    explicit RunningCounters(std::vector<Zone> zones)
        : zones_(std::move(zones)), thread_([this] { run(); }) {}
    ~RunningCounters() {
        stop_ = true;
        thread_.join();
    }

    /// The CPU power the counters give, in watts.
    double watts() const {
        double total = 0;
        for (const Zone& zone : zones_)
            total += static_cast<double>(zone.microjoulesPerSecond) * 1e-6;
        return total;
    }

private:
    void run() {
        const std::int64_t origin = bootNanoseconds();
        while (!stop_) {
            const double seconds = static_cast<double>(bootNanoseconds() - origin) * 1e-9;
            for (const Zone& zone : zones_) {
                const auto value = zone.start + static_cast<std::uint64_t>(
                                                    seconds * static_cast<double>(zone.microjoulesPerSecond));
                const fs::path next = zone.folder / "energy_uj.next";
                writeFile(next, std::to_string(value) + "\n", fs::perms(0400));
                fs::rename(next, zone.folder / "energy_uj");
            }
            std::this_thread::sleep_for(2ms);
        }
    }

    std::vector<Zone> zones_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

/// Keeps every snapshot the sampler publishes at `path` (it replaces the file every 2 s; this
/// looks every 20 ms): when it was taken and the sum of its package zones' counters.
class PublishedSnapshots {
public:
    explicit PublishedSnapshots(fs::path path) : path_(std::move(path)), thread_([this] { run(); }) {}
    ~PublishedSnapshots() {
        stop_ = true;
        thread_.join();
    }

    /// Whether `watts` is the CPU power of two snapshots, Δenergy ÷ Δt of a snapshot and the next
    /// or the one after (a pass may miss one), within 1 %.
    ::testing::AssertionResult isRateOfTwo(double watts) const {
        const std::lock_guard lock(mutex_);
        std::vector<std::pair<std::int64_t, double>> taken(seen_.begin(), seen_.end());
        std::string rates;
        for (std::size_t i = 0; i < taken.size(); ++i)
            for (std::size_t j = i + 1; j < taken.size() && j <= i + 2; ++j) {
                const double rate = (taken[j].second - taken[i].second) * 1e-6 /
                                    (static_cast<double>(taken[j].first - taken[i].first) * 1e-9);
                if (std::abs(watts - rate) <= rate * 0.01) return ::testing::AssertionSuccess();
                rates += std::to_string(rate) + " ";
            }
        return ::testing::AssertionFailure() << watts << " W is no snapshots' rate: " << rates;
    }

private:
    void run() {
        while (!stop_) {
            std::ifstream file(path_);
            std::string magic, format, zone, name;
            std::int64_t taken = 0;
            std::uint64_t sample = 0, energy = 0, range = 0;
            if (file >> magic >> format >> taken >> sample) {
                double packages = 0;
                while (file >> zone >> name >> energy >> range)
                    if (name.starts_with("package-")) packages += static_cast<double>(energy);
                const std::lock_guard lock(mutex_);
                seen_.emplace(taken, packages);
            }
            std::this_thread::sleep_for(20ms);
        }
    }

    fs::path path_;
    mutable std::mutex mutex_;
    std::map<std::int64_t, double> seen_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

/// The whole arrangement in one temporary folder.
class ExactPower : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(::geteuid(), 0u) << "the helpers are root's";
        ASSERT_TRUE(logind_.ready());
        // The machine nobody reads: its powercap tree, and the folder of the helper's snapshot.
        const fs::path powercap = root() / "sys/class/powercap";
        fs::create_directories(powercap.parent_path());
        fs::copy(VARNEL_POWERCAP_FIXTURE, powercap, fs::copy_options::recursive);
        // With a GPU whose states the sensors read: without one, its source's failures would
        // have the CPU's reference taken again at every pass until it is given up.
        fs::copy(VARNEL_GPU_FIXTURE, root() / "sys/class/drm", fs::copy_options::recursive);
        fs::create_directories(root() / "run/varnel");
        for (fs::path folder = root() / "run/varnel"; folder != folder_.parent_path();
             folder = folder.parent_path())
            fs::permissions(folder, fs::perms(0755));
        for (fs::path folder = powercap; folder != folder_.parent_path(); folder = folder.parent_path())
            fs::permissions(folder, fs::perms(0755));
        for (const auto& entry : fs::recursive_directory_iterator(powercap))
            if (entry.path().filename() == "energy_uj") fs::permissions(entry.path(), fs::perms(0400));

        // The tools, as the package installs them: root's, in a folder only root may change.
        fs::create_directories(path("bin"));
        fs::permissions(path("bin"), fs::perms(0755));
        fs::copy_file(VARNEL_ENERGY_SAMPLER, path("bin/varnel-energy-sampler"));
        writeFile(
            path("bin/varnel-energy-sampler.json"),
            nlohmann::json{{"powercapRoot", powercap.string()}, {"snapshot", snapshot().string()}}.dump());
        const std::string application = fs::canonical("/proc/self/exe").string();
        writeFile(path("energy-helper.json"),
                  nlohmann::json{{"application", application},
                                 {"sampler", path("bin/varnel-energy-sampler").string()},
                                 {"powercapRoot", powercap.string()},
                                 {"logLimits", path("log-limits").string()}}
                      .dump());
        const nlohmann::json energy = {{"name", service},
                                       {"socket", path("run/energy.sock").string()},
                                       {"executable", VARNEL_ENERGY_HELPER},
                                       {"arguments", {path("energy-helper.json").string()}},
                                       {"log", path("helper.log").string()}};
        writeFile(path("services.json"), nlohmann::json{{"application", application},
                                                        {"control", path("run/services.sock").string()},
                                                        {"registry", path("state/services.json").string()},
                                                        {"services", {energy}}}
                                             .dump());
        const int log =
            ::open(path("supervisor.log").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        ::setenv("DBUS_SYSTEM_BUS_ADDRESS", logind_.address().c_str(), 1);
        supervisor_ =
            testing::spawnWithStandardError(VARNEL_SERVICES_EXECUTABLE, {path("services.json")}, log);
        ::unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
        ::close(log);
        ASSERT_TRUE(within(10s, [&] { return fs::exists(path("run/services.sock")); }));
    }

    void TearDown() override {
        controller_.reset();
        if (supervisor_ > 0) {
            ::kill(supervisor_, SIGTERM);
            testing::waitFor(supervisor_);
        }
    }

    /// The application's controller, its switch on, over the supervisor's registration. The
    /// sanitizer-built supervisor beside other work can take seconds to answer: past the 1 s an
    /// installed one gets, registering would count as failed for the run.
    EnergyCountersController& controller() {
        if (!controller_) {
            registration_ = std::make_unique<SupervisorHelperRegistration>(
                main_, path("run/services.sock").string(), Diagnostics::discarding(), 20s);
            controller_ = std::make_unique<EnergyCountersController>(EnergyCountersController::Parts{
                std::make_unique<ServiceEnergyHelperRegistration>(*registration_, std::string(service)),
                std::make_unique<ServiceEnergyHelperConnector>(main_, path("run/energy.sock").string(),
                                                               Diagnostics::discarding()),
                defaults_, main_, "1.0", [] { return true; }});
        }
        return *controller_;
    }

    /// Sampling batches every 2 s on the main run loop, the counters wanted as given, until `done`
    /// or `limit`.
    bool batchesUntil(bool wanted, Duration limit, const std::function<bool()>& done) {
        const ContinuousInstant end = main_.now() + limit;
        while (!done()) {
            if (main_.now() >= end) return false;
            main_.scheduleAt(main_.now() + 2s, Duration(0), [this](bool) { main_.stop(); });
            main_.run();
            controller().afterBatch(wanted);
        }
        return true;
    }

    /// Root's command line on the energy helper ("approve"…): its exit status.
    int command(const std::string& verb) {
        return testing::waitFor(testing::spawn(VARNEL_SERVICES_EXECUTABLE,
                                               {verb, std::string(service), path("services.json").string()}));
    }

    /// Whether a process runs the sampler copy now.
    bool samplerRuns() const {
        const fs::path sampler = path("bin/varnel-energy-sampler");
        for (const auto& entry : fs::directory_iterator("/proc")) {
            std::error_code error;
            if (fs::read_symlink(entry.path() / "exe", error) == sampler) return true;
        }
        return false;
    }

    /// The snapshot's age, none while there is none.
    std::optional<Duration> snapshotAge() const {
        std::ifstream file(snapshot());
        std::string magic, format;
        std::int64_t taken = 0;
        if (!(file >> magic >> format >> taken)) return std::nullopt;
        return std::chrono::nanoseconds(bootNanoseconds() - taken);
    }

    /// varnel-sensors over the tree as nobody, started now: `passes` passes 2 s apart.
    pid_t startSensors(int passes, const fs::path& output) const {
        const int out = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        const pid_t child = ::fork();
        if (child == 0) {
            ::dup2(out, 1);
            const int null = ::open("/dev/null", O_WRONLY);
            ::dup2(null, 2);
            const std::string root = this->root().string();
            const std::string count = std::to_string(passes);
            ::execl("/usr/bin/setpriv", "setpriv", "--reuid=65534", "--regid=65534", "--clear-groups",
                    VARNEL_SENSORS_EXECUTABLE, "--root", root.c_str(), "--passes", count.c_str(), nullptr);
            ::_exit(127);
        }
        ::close(out);
        return child;
    }

    /// Each pass's CPU power (none where the figure is missing) and whether the CPU energy source
    /// stayed available, from varnel-sensors' document.
    struct Passes {
        std::vector<std::optional<double>> cpu;
        bool alwaysAvailable = true;
        /// The passes' CPU power and availability as printed, for messages.
        std::string shown;
    };
    static Passes passesOf(const fs::path& output) {
        Passes passes;
        std::ifstream file(output);
        const nlohmann::json document = nlohmann::json::parse(file, nullptr, false);
        if (!document.is_object()) {
            ADD_FAILURE() << "no document";
            return passes;
        }
        for (const nlohmann::json& pass : document.at("passes")) {
            const nlohmann::json& cpu = pass.at("power").at("cpu");
            passes.cpu.push_back(cpu.is_number() ? std::optional(cpu.get<double>()) : std::nullopt);
            passes.shown += cpu.dump() + " " + pass.at("availability").dump() + "\n";
            const auto availability = pass.at("availability").find("ioReportCPU");
            if (availability != pass.at("availability").end() && *availability != "available")
                passes.alwaysAvailable = false;
        }
        return passes;
    }

    static bool within(Duration limit, const std::function<bool()>& done) {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (!done()) {
            if (std::chrono::steady_clock::now() >= end) return false;
            std::this_thread::sleep_for(50ms);
        }
        return true;
    }

    /// The helper's and the supervisor's logs, for messages.
    std::string logs() const {
        std::stringstream text;
        text << std::ifstream(path("helper.log")).rdbuf() << std::ifstream(path("supervisor.log")).rdbuf();
        return text.str();
    }

    fs::path path(const std::string& name) const { return folder_ / name; }
    fs::path root() const { return folder_ / "machine"; }
    fs::path snapshot() const { return root() / "run/varnel/energy-counters"; }

    static constexpr std::string_view service = EnergyHelperProtocol::serviceName;
    testing::TemporaryFolder temporary_;
    const fs::path& folder_ = temporary_.path();
    test::FakeLogind logind_{folder_, 0};
    pid_t supervisor_ = -1;
    RunLoop main_;
    MemoryDefaults defaults_;
    std::unique_ptr<SupervisorHelperRegistration> registration_;
    std::unique_ptr<EnergyCountersController> controller_;
};

TEST_F(ExactPower, TheSensorsReadTheHelpersSnapshotWhileItIsWantedAndNeverGiveItUp) {
    const fs::path powercap = root() / "sys/class/powercap";
    RunningCounters counters({{powercap / "intel-rapl:0", 71234567890, 12'500'000},
                              {powercap / "intel-rapl-mmio:0", 71234000001, 3'000'000}});
    const PublishedSnapshots published(snapshot());

    // Switched on: registered, waiting for root's approval; approved, then wanted: active.
    controller().setEnabled(true);
    ASSERT_TRUE(batchesUntil(false, 30s, [&] { return controller().state() == State::requiresApproval(); }))
        << toString(controller().state());
    ASSERT_EQ(command("approve"), 0);
    controller().refreshStatus();
    ASSERT_TRUE(batchesUntil(true, 20s, [&] { return controller().state() == State::active(); }))
        << toString(controller().state());
    ASSERT_TRUE(within(10s, [&] { return snapshotAge() && *snapshotAge() < 5s; })) << "the sampler publishes";

    // The CPU power from two snapshots is the counters' Δenergy ÷ Δt.
    std::optional<Passes> fresh;
    {
        const pid_t sensors = startSensors(4, path("fresh.json"));
        batchesUntil(true, 10s, [] { return false; });
        ASSERT_EQ(testing::waitFor(sensors), 0);
        fresh = passesOf(path("fresh.json"));
    }
    SCOPED_TRACE(fresh->shown);
    ASSERT_EQ(fresh->cpu.size(), 4u);
    EXPECT_FALSE(fresh->cpu[0]) << "the first pass only takes its reference";
    // The second pass has no figure yet when it read the snapshot the first one read (the sampler
    // and the passes both run every 2 s); from the third on, each has one.
    if (fresh->cpu[1]) {
        EXPECT_TRUE(published.isRateOfTwo(*fresh->cpu[1]));
    }
    double sum = 0;
    for (std::size_t pass = 2; pass < fresh->cpu.size(); ++pass) {
        ASSERT_TRUE(fresh->cpu[pass]) << pass;
        EXPECT_TRUE(published.isRateOfTwo(*fresh->cpu[pass])) << pass;
        sum += *fresh->cpu[pass];
    }
    // Each figure is exactly a rate of two published snapshots (above). Against the counters' own
    // pace only their mean is judged, and only as about right: the thread that advances the counters
    // every 2 ms lags by as long as a loaded machine keeps it from running (1.3 s in 2 s seen beside
    // an optimised build), and a counter read stale makes one interval's rate low and the next one's
    // high. Over consecutive intervals the lags cancel but at the two ends.
    EXPECT_NEAR(sum / static_cast<double>(fresh->cpu.size() - 2), counters.watts(), counters.watts() * 0.5)
        << "about the counters' pace";
    EXPECT_TRUE(fresh->alwaysAvailable);

    // No longer wanted: the session ends, the sampler stops within 30 s; the figures go with the
    // snapshot's freshness and the source stays; once wanted again, they return within one pass
    // of the next fresh snapshot.
    const pid_t sensors = startSensors(13, path("gap.json"));
    batchesUntil(false, 4s, [] { return false; });
    EXPECT_EQ(controller().state(), State::ready());
    EXPECT_FALSE(controller().hasSession());
    EXPECT_TRUE(within(30s, [&] { return !samplerRuns(); }));
    // The sampler takes its snapshot away as it stops; passes go by without one.
    EXPECT_FALSE(fs::exists(snapshot())) << logs();
    batchesUntil(false, 6s, [] { return false; });
    EXPECT_TRUE(batchesUntil(true, 20s, [&] { return controller().state() == State::active(); }));
    int status = -1;
    EXPECT_TRUE(batchesUntil(true, 40s, [&] { return ::waitpid(sensors, &status, WNOHANG) == sensors; }));
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    const Passes gap = passesOf(path("gap.json"));
    SCOPED_TRACE(gap.shown);
    ASSERT_EQ(gap.cpu.size(), 13u);
    EXPECT_TRUE(gap.alwaysAvailable) << "never given up";
    const auto firstMissing = std::find(gap.cpu.begin() + 2, gap.cpu.end(), std::nullopt);
    ASSERT_NE(firstMissing, gap.cpu.end()) << "the figures go once the snapshot is stale";
    for (auto pass = gap.cpu.begin() + 2; pass != firstMissing; ++pass)
        EXPECT_TRUE(published.isRateOfTwo(pass->value_or(0)));
    ASSERT_TRUE(gap.cpu.back()) << "back within a pass of the next fresh snapshot";
    EXPECT_TRUE(published.isRateOfTwo(*gap.cpu.back()));
    EXPECT_TRUE(published.isRateOfTwo(gap.cpu[gap.cpu.size() - 2].value_or(0)));
}

}  // namespace energy_counters_end_to_end_real_time_tests
}  // namespace varnel
