// The energy helper's costs, measured on real processes over a copy of the powercap fixture:
// the sampler's CPU time per sample (the kernel's account of a run of 301 samples less that of a
// run of 1, over 300), and the daemon's wake-ups per minute while it keeps the sampler running for
// a client that renews every 8 s, as the application does (voluntary context switches of all its
// threads over 32 s, from /proc).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "EnergyProtocol/KeepEnergyCountersFresh.h"
#include "FanHelper/Tests/Support/FakeLogind.h"
#include "Foundation/MessageFrames.h"
#include "Platform/Service/ListeningSocket.h"
#include "Platform/Service/Tests/Support/ServiceTestSupport.h"

namespace varnel {
namespace energy_helper_benchmarks {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

/// A root-owned folder with the sampler, its configuration and a copy of the powercap fixture.
class Folder {
public:
    Folder() {
        fs::copy(VARNEL_POWERCAP_FIXTURE, path_ / "powercap", fs::copy_options::recursive);
        fs::copy_file(VARNEL_ENERGY_SAMPLER, sampler());
        std::ofstream(path_ / "varnel-energy-sampler.json")
            << R"({"powercapRoot": ")" << (path_ / "powercap").string() << R"(", "snapshot": ")"
            << (path_ / "energy-counters").string() << R"("})";
        fs::permissions(path_ / "varnel-energy-sampler.json", fs::perms(0644));
    }
    const fs::path& path() const { return path_; }
    std::string sampler() const { return (path_ / "varnel-energy-sampler").string(); }

private:
    testing::TemporaryFolder temporary_;
    const fs::path& path_ = temporary_.path();
};

/// The CPU time (user and system) of one run of the sampler with `count` samples 10 ms apart.
double samplerCPUSeconds(const Folder& folder, int count) {
    const std::string samples = std::to_string(count);
    const std::string sampler = folder.sampler();
    const pid_t pid = fork();
    if (pid == 0) {
        char* environment[] = {nullptr};
        execle(sampler.c_str(), sampler.c_str(), "--samplers", "cpu_power", "-i", "10", "-n", samples.c_str(),
               nullptr, environment);
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
    const auto seconds = [](const timeval& time) {
        return static_cast<double>(time.tv_sec) + time.tv_usec / 1e6;
    };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

void BM_SamplerCPUTimePerSample(benchmark::State& state) {
    Folder folder;
    for (auto _ : state) {
        const double one = samplerCPUSeconds(folder, 1);
        const double many = samplerCPUSeconds(folder, 301);
        if (one < 0 || many < 0) {
            state.SkipWithError("the sampler failed");
            break;
        }
        state.counters["cpu_us_per_sample"] = (many - one) / 300 * 1e6;
        state.counters["cpu_ms_start_and_one_sample"] = one * 1e3;
    }
}
BENCHMARK(BM_SamplerCPUTimePerSample)->Iterations(1)->Unit(benchmark::kMillisecond);

/// Voluntary context switches of every thread of `pid`.
long wakeups(pid_t pid) {
    long total = 0;
    std::error_code error;
    for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
        std::ifstream status(task.path() / "status");
        for (std::string line; std::getline(status, line);)
            if (line.starts_with("voluntary_ctxt_switches:")) total += std::stol(line.substr(24));
    }
    return total;
}

bool keepFresh(int fd) {
    static const auto request = messageFrame(KeepEnergyCountersFresh{}.toMessage()).value();
    if (send(fd, request.data(), request.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(request.size()))
        return false;
    std::uint8_t buffer[512];
    pollfd entry{.fd = fd, .events = POLLIN, .revents = 0};
    return poll(&entry, 1, 5000) == 1 && recv(fd, buffer, sizeof buffer, 0) > 0;
}

void BM_DaemonWakeupsPerMinuteWhileRefreshing(benchmark::State& state) {
    Folder folder;
    test::FakeLogind logind(folder.path(), getuid());
    if (!logind.ready()) {
        state.SkipWithError("no private bus for the stand-in logind");
        return;
    }
    std::ofstream(folder.path() / "energy-helper.json")
        << R"({"application": ")" << fs::canonical("/proc/self/exe").string() << R"(", "sampler": ")"
        << folder.sampler() << R"(", "powercapRoot": ")" << (folder.path() / "powercap").string()
        << R"(", "logLimits": ")" << (folder.path() / "log-limits").string() << R"("})";
    fs::permissions(folder.path() / "energy-helper.json", fs::perms(0644));
    const auto socketPath = (folder.path() / "energy.sock").string();
    const int listener = listeningSocket(socketPath).value();
    const std::string configuration = (folder.path() / "energy-helper.json").string();
    const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    const pid_t pid = testing::startSocketActivated(VARNEL_ENERGY_HELPER, {configuration}, listener, null,
                                                    logind.address());
    close(listener);
    close(null);
    int fd = -1;
    for (auto _ : state) {
        fd = testing::connectTo(socketPath);
        if (fd < 0 || !keepFresh(fd)) {
            state.SkipWithError("no lease");
            break;
        }
        // Past the first run's start, then 32 s of renewals every 8 s.
        std::this_thread::sleep_for(1s);
        const long before = wakeups(pid);
        for (int renewal = 0; renewal < 4; ++renewal) {
            std::this_thread::sleep_for(8s);
            if (!keepFresh(fd)) state.SkipWithError("a renewal was refused");
        }
        state.counters["wakeups_per_minute"] = static_cast<double>(wakeups(pid) - before) * 60 / 32;
    }
    close(fd);
    // SIGTERM, so that the helper stops its sampler before leaving.
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
}
BENCHMARK(BM_DaemonWakeupsPerMinuteWhileRefreshing)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace energy_helper_benchmarks
}  // namespace varnel

BENCHMARK_MAIN();
