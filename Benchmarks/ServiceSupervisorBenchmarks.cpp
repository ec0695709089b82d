// varnel-services as a real root process in a temporary folder, supervising VarnelHelper on the
// simulated controller, this program its application: the time from connecting to the helper's
// socket to the hello's answer, when the supervisor has to start the helper first, and when an
// instance already runs (milliseconds).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <limits>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "FanHelperProtocol/FanHelperRequest.h"
#include "Foundation/MessageFrames.h"
#include "Platform/Service/Tests/Support/ServiceTestSupport.h"

namespace varnel {
namespace service_supervisor_benchmarks {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr const char* fanService = "com.ostrand.VarnelZuvuz.helper";

/// The supervisor with the fan helper approved; stopped at the end.
class RunningSupervisor {
public:
    RunningSupervisor() {
        const auto application = fs::canonical("/proc/self/exe").string();
        std::ofstream(path("helper.json"))
            << R"({"application": ")" << application << R"(", "backend": "simulated", "fixture": ")"
            << VARNEL_SIMULATED_FIXTURES << R"(/m5-max.json", "stateFile": ")" << path("smc-state") << "\"}";
        const nlohmann::json helper = {
            {"name", fanService},
            {"socket", path("run/helper.sock")},
            {"executable", VARNEL_HELPER_EXECUTABLE},
            {"arguments", {path("helper.json")}},
            {"log", "/dev/null"},
            {"afterEnd", {VARNEL_HELPER_EXECUTABLE, "--restore-automatic", path("helper.json")}}};
        // The runs are followed in the log, every start and end of them: no limit on those lines.
        std::ofstream(path("services.json")) << nlohmann::json{
            {"application", application},
            {"control", path("run/services.sock")},
            {"registry", path("state/services.json")},
            {"services", {helper}},
            {"lifecycleLinesPerMinute",
             std::numeric_limits<int>::max()}}.dump();
        const int log = open(path("supervisor.log").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        pid_ = testing::spawnWithStandardError(VARNEL_SERVICES_EXECUTABLE, {path("services.json")}, log);
        close(log);
        waitFor([&] { return fs::exists(path("run/services.sock")); });
        testing::waitFor(
            testing::spawn(VARNEL_SERVICES_EXECUTABLE, {"approve", fanService, path("services.json")}));
        waitFor([&] { return fs::exists(path("run/helper.sock")); });
    }
    ~RunningSupervisor() {
        kill(pid_, SIGTERM);
        testing::waitFor(pid_);
    }

    std::string path(const std::string& name) const { return (folder_.path() / name).string(); }

    /// Ends the running instance, if any, and waits until its restore ran and the socket is
    /// listened on again.
    void stopInstance() {
        const auto lines = supervisorLog();
        if (instances(lines).size() == ends(lines)) return;
        kill(instances(lines).back(), SIGTERM);
        const auto ended = ends(lines) + 1;
        waitFor([&] { return ends(supervisorLog()) >= ended; });
        // The supervisor listens again right after it logs the end of the after-end command.
        std::this_thread::sleep_for(5ms);
    }
    /// Starts an instance when none runs, or one that has run long enough to leave soon.
    void freshInstance() {
        const auto lines = supervisorLog();
        if (instances(lines).size() > ends(lines) && Clock::now() - started_ < 7s) return;
        stopInstance();
        helloRoundTrip();
        started_ = Clock::now();
    }

    /// Connects to the helper's socket, sends hello and reads its answer.
    void helloRoundTrip() const {
        static const auto hello =
            messageFrame(FanHelperRequest(FanHelperCommand::hello()).toMessage()).value();
        const int fd = testing::connectTo(path("run/helper.sock"));
        if (fd < 0 ||
            send(fd, hello.data(), hello.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(hello.size()))
            std::abort();
        MessageFrameReader reader;
        while (!reader.next()) {
            std::uint8_t buffer[1024];
            const auto count = recv(fd, buffer, sizeof buffer, 0);
            if (count <= 0) std::abort();
            reader.append(std::span(buffer, static_cast<std::size_t>(count)));
        }
        close(fd);
    }

private:
    std::vector<std::string> supervisorLog() const {
        std::ifstream file(path("supervisor.log"));
        std::vector<std::string> lines;
        for (std::string line; std::getline(file, line);)
            lines.push_back(line);
        return lines;
    }
    static std::vector<pid_t> instances(const std::vector<std::string>& lines) {
        std::vector<pid_t> pids;
        const std::string marker = std::string(fanService) + " started (pid ";
        for (const auto& line : lines)
            if (const auto at = line.find(marker); at != std::string::npos)
                pids.push_back(std::stoi(line.substr(at + marker.size())));
        return pids;
    }
    static std::size_t ends(const std::vector<std::string>& lines) {
        std::size_t count = 0;
        for (const auto& line : lines)
            count += line.find(" after-end command ended: ") != std::string::npos ? 1 : 0;
        return count;
    }
    template <class Condition>
    static void waitFor(Condition condition) {
        const auto end = Clock::now() + 20s;
        while (!condition()) {
            if (Clock::now() > end) std::abort();
            std::this_thread::sleep_for(1ms);
        }
    }

    testing::TemporaryFolder folder_;
    pid_t pid_ = -1;
    Clock::time_point started_;
};

RunningSupervisor& supervisor() {
    static RunningSupervisor running;
    return running;
}

void measure(benchmark::State& state, void (*prepare)(RunningSupervisor&)) {
    auto& running = supervisor();
    for (auto _ : state) {
        prepare(running);
        const auto start = Clock::now();
        running.helloRoundTrip();
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    }
}

void BM_FirstConnectionStartsTheHelper(benchmark::State& state) {
    measure(state, [](RunningSupervisor& running) { running.stopInstance(); });
}
BENCHMARK(BM_FirstConnectionStartsTheHelper)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_FirstConnectionToARunningHelper(benchmark::State& state) {
    measure(state, [](RunningSupervisor& running) { running.freshInstance(); });
}
BENCHMARK(BM_FirstConnectionToARunningHelper)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(200);

}  // namespace service_supervisor_benchmarks
}  // namespace varnel

BENCHMARK_MAIN();
