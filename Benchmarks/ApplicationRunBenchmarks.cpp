// The real application, offscreen, with five status items at a 2 s bar interval: its CPU time per
// minute (goal: at most 60 ms) and how often its main thread wakes per batch (goal: once), over a
// window after a warm-up, read from /proc: utime + stime of /proc/<pid>/stat for the whole process
// (threads that ended included), the run time of each thread from /proc/<pid>/task/*/schedstat, and
// the main thread's context switches (each voluntary one is a sleep that ended in a wake-up) from
// /proc/<pid>/task/<pid>/status.
//
// The window is 60 s; `--run_seconds=N` makes it shorter (or longer) for a quick look. The run
// starts the program from the build (VARNEL_APP_EXECUTABLE) with its own empty config folder.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace varnel {
namespace application_run_benchmarks {

using namespace std::chrono_literals;

double runSeconds = 60;
constexpr double barInterval = 2;
constexpr auto warmUp = 8s;

std::string readFile(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

struct Figures {
    double cpuSeconds = 0;                    ///< utime + stime of the process
    double threadSeconds = 0;                 ///< run time of the living threads (schedstat)
    long mainVoluntary = 0;                   ///< the main thread's voluntary context switches
    long mainInvoluntary = 0;                 ///< and the others
    std::map<std::string, long> threadWakes;  ///< voluntary switches by thread name
};

/// The figures of the running program `pid`; none when it has ended.
std::optional<Figures> read(pid_t pid) {
    Figures figures;
    const std::filesystem::path proc = "/proc/" + std::to_string(pid);
    // Fields 14 and 15 (utime, stime) come after the command name, which ends at the last ')'.
    const std::string stat = readFile(proc / "stat");
    const std::size_t nameEnd = stat.rfind(')');
    if (nameEnd == std::string::npos || nameEnd + 2 > stat.size()) return std::nullopt;
    std::istringstream fields(stat.substr(nameEnd + 2));
    std::string field;
    unsigned long long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14) utime = std::stoull(field);
        if (i == 15) stime = std::stoull(field);
    }
    figures.cpuSeconds = static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
    std::error_code failed;
    for (const auto& task : std::filesystem::directory_iterator(proc / "task", failed)) {
        std::istringstream schedstat(readFile(task.path() / "schedstat"));
        unsigned long long ran = 0;
        schedstat >> ran;
        figures.threadSeconds += static_cast<double>(ran) / 1e9;
        std::istringstream status(readFile(task.path() / "status"));
        std::string line, name;
        long voluntary = 0, involuntary = 0;
        while (std::getline(status, line)) {
            if (line.starts_with("Name:")) name = line.substr(line.find_first_not_of(" \t", 5));
            if (line.starts_with("voluntary_ctxt_switches:")) voluntary = std::stol(line.substr(24));
            if (line.starts_with("nonvoluntary_ctxt_switches:")) involuntary = std::stol(line.substr(27));
        }
        const bool isMain = task.path().filename() == std::to_string(pid);
        if (isMain) {
            figures.mainVoluntary = voluntary;
            figures.mainInvoluntary = involuntary;
            name = "(main) " + name;
        }
        figures.threadWakes[name] += voluntary;
    }
    return figures;
}

void BM_OffscreenRunFiveItems(benchmark::State& state) {
    char pattern[] = "/tmp/varnel-run-XXXXXX";
    if (mkdtemp(pattern) == nullptr) {
        state.SkipWithError("cannot make a scratch home folder");
        return;
    }
    const std::string home = pattern;
    std::vector<std::string> env{"QT_QPA_PLATFORM=offscreen", "HOME=" + home, "XDG_CONFIG_HOME=" + home};
    std::vector<std::string> args{VARNEL_APP_EXECUTABLE, "-modules", "cpu,memory,network,disks,sensors",
                                  "-samplingInterval", "2"};
    std::vector<char*> envp, argv;
    for (std::string& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    for (auto _ : state) {
        pid_t pid = 0;
        if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), envp.data()) != 0) {
            state.SkipWithError("cannot start the application");
            break;
        }
        std::this_thread::sleep_for(warmUp);
        const std::optional<Figures> first = read(pid);
        const auto start = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(std::chrono::duration<double>(runSeconds));
        const std::optional<Figures> last = read(pid);
        const double window = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        kill(pid, SIGTERM);
        int status = 0;
        // A program that does not end within 10 s of SIGTERM is killed (and reported by exit_ok).
        for (int waited = 0; waitpid(pid, &status, WNOHANG) == 0; ++waited) {
            if (waited == 100) {
                kill(pid, SIGKILL);
                waitpid(pid, &status, 0);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        state.SetIterationTime(window);
        if (!first || !last) {
            state.SkipWithError("the application ended during the run");
            break;
        }
        const Figures& before = *first;
        const Figures& after = *last;

        const double minutes = window / 60;
        const double batches = window / barInterval;
        state.counters["cpu_ms/min"] = (after.cpuSeconds - before.cpuSeconds) * 1000 / minutes;
        state.counters["threads_cpu_ms/min"] = (after.threadSeconds - before.threadSeconds) * 1000 / minutes;
        state.counters["main_wakes/batch"] =
            static_cast<double>(after.mainVoluntary - before.mainVoluntary) / batches;
        state.counters["main_preempted/batch"] =
            static_cast<double>(after.mainInvoluntary - before.mainInvoluntary) / batches;
        state.counters["batches"] = batches;
        state.counters["exit_ok"] = WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 1 : 0;
        for (const auto& [name, wakes] : after.threadWakes) {
            const auto earlier = before.threadWakes.find(name);
            const long was = earlier != before.threadWakes.end() ? earlier->second : 0;
            state.counters["wakes/batch " + name] = static_cast<double>(wakes - was) / batches;
        }
    }
    std::error_code ignored;
    std::filesystem::remove_all(home, ignored);
}
BENCHMARK(BM_OffscreenRunFiveItems)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace application_run_benchmarks
}  // namespace varnel

int main(int argc, char** argv) {
    using namespace varnel::application_run_benchmarks;
    // --run_seconds=N: the measured window (after the warm-up).
    std::vector<char*> rest;
    for (int i = 0; i < argc; ++i) {
        if (std::strncmp(argv[i], "--run_seconds=", 14) == 0)
            runSeconds = std::atof(argv[i] + 14);
        else
            rest.push_back(argv[i]);
    }
    int count = static_cast<int>(rest.size());
    benchmark::Initialize(&count, rest.data());
    if (benchmark::ReportUnrecognizedArguments(count, rest.data())) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
