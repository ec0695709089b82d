// The fan helper daemon as a real root process over the applesmc fixture tree, this program its
// application: a hello round trip on one session (p50 and p99 of 1,000), and connect, the peer
// check and hello on a new session each time.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "FanHelperProtocol/FanHelperRequest.h"
#include "Foundation/ManualExecutor.h"
#include "Foundation/MessageFrames.h"
#include "Platform/Service/HelperSession.h"
#include "Platform/Service/ListeningSocket.h"
#include "Platform/Service/Tests/Support/ServiceTestSupport.h"

namespace varnel {
namespace helper_daemon_benchmarks {

namespace fs = std::filesystem;

/// The helper, started by socket activation in a temporary folder; killed at the end.
class RunningHelper {
public:
    // mkdtemp creates the folder with mode 0700, and it is widened to 0755 here. The fixture tree
    // is copied with symlinks kept as links.
    RunningHelper() {
        char pattern[] = "/tmp/varnel-helper-bench-XXXXXX";
        folder_ = ::mkdtemp(pattern);
        fs::permissions(folder_, fs::perms(0755));
        fs::copy(fs::path(VARNEL_LINUX_FIXTURES) / "sensors-intel-mac", folder_ / "root",
                 fs::copy_options::recursive | fs::copy_options::copy_symlinks);
        // The application path is this benchmark's own executable, resolved through
        // /proc/self/exe. sysfsRoot points the helper at the copied fixture tree rather than the
        // real one.
        std::ofstream(folder_ / "helper.json")
            << R"({"application": ")" << fs::canonical("/proc/self/exe").string() << R"(", "sysfsRoot": ")"
            << (folder_ / "root").string() << R"(", "allowList": ")" << VARNEL_FAN_ALLOW_LIST
            << R"(", "lock": ")" << (folder_ / "helper.lock").string() << R"("})";
        socket_ = (folder_ / "helper.sock").string();
        // value() throws if the socket cannot be made. The listener and the /dev/null descriptor
        // are handed to the socket-activated start and closed here afterwards.
        const int listener = listeningSocket(socket_).value();
        const std::string configuration = (folder_ / "helper.json").string();
        const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
        pid_ = testing::startSocketActivated(VARNEL_HELPER_EXECUTABLE, {configuration}, listener, null,
                                             "unix:path=" + (folder_ / "no-bus").string());
        close(listener);
        close(null);
    }
    // SIGKILL is followed by waitpid so the child is reaped before its folder is removed.
    ~RunningHelper() {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        fs::remove_all(folder_);
    }
    const std::string& socketPath() const { return socket_; }
    pid_t pid() const { return pid_; }

private:
    fs::path folder_;
    std::string socket_;
    pid_t pid_ = -1;
};

// The hello request is framed once, at static initialisation, and the same bytes are reused for
// every round trip.
const std::vector<std::uint8_t> hello =
    messageFrame(FanHelperRequest(FanHelperCommand::hello()).toMessage()).value();

/// Sends hello and reads its whole reply frame; whether one came.
bool helloRoundTrip(int fd) {
    // MSG_NOSIGNAL turns a closed peer into an error return instead of SIGPIPE. A short send also
    // counts as a failure.
    if (send(fd, hello.data(), hello.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(hello.size()))
        return false;
    std::uint8_t buffer[512];
    std::size_t got = 0;
    // A reply is a 4-byte little-endian length followed by that many bytes. For example, a header
    // of 0x20 0 0 0 makes needed 36. The top byte is widened to size_t before the shift so that it
    // cannot overflow int.
    std::size_t needed = 4;
    while (got < needed) {
        const auto count = recv(fd, buffer + got, sizeof buffer - got, 0);
        if (count <= 0) return false;
        got += static_cast<std::size_t>(count);
        if (got >= 4)
            needed = 4 + (buffer[0] | buffer[1] << 8 | buffer[2] << 16 | std::size_t{buffer[3]} << 24);
    }
    return true;
}

// The helper leaves 10 s after its start when no fan is manual: one helper per benchmark run.
void BM_HelloRoundTripOnOneSession(benchmark::State& state) {
    RunningHelper helper;
    int fd = -1;
    // The helper needs time to start, so connecting is retried up to 200 times at 10 ms intervals,
    // about 2 s. If every attempt fails, fd stays -1 and the first round trip reports "no reply".
    for (int attempt = 0; attempt < 200 && fd < 0; ++attempt) {
        fd = testing::connectTo(helper.socketPath());
        if (fd < 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // The single iteration collects 1000 samples. Index 499 of the sorted list is the median, and
    // index 989 is the 990th value, the 99th percentile. Both are reported only if all 1000 round
    // trips succeeded.
    std::vector<double> microseconds;
    for (auto _ : state) {
        microseconds.clear();
        for (int i = 0; i < 1000; ++i) {
            const auto start = std::chrono::steady_clock::now();
            if (!helloRoundTrip(fd)) {
                state.SkipWithError("no reply");
                break;
            }
            microseconds.push_back(
                std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
        }
    }
    close(fd);
    if (microseconds.size() == 1000) {
        std::sort(microseconds.begin(), microseconds.end());
        state.counters["p50_us"] = microseconds[499];
        state.counters["p99_us"] = microseconds[989];
    }
}
BENCHMARK(BM_HelloRoundTripOnOneSession)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_ConnectPeerCheckAndHelloOnANewSession(benchmark::State& state) {
    RunningHelper helper;
    // A fixed 300 ms wait gives the helper time to start, since this benchmark does not retry the
    // connect.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // Each iteration opens a new connection, so the connect, the peer check and the first hello
    // are all timed every time.
    for (auto _ : state) {
        const int fd = testing::connectTo(helper.socketPath());
        if (fd < 0 || !helloRoundTrip(fd)) {
            state.SkipWithError("no reply");
            break;
        }
        close(fd);
    }
}
BENCHMARK(BM_ConnectPeerCheckAndHelloOnANewSession)->Iterations(500)->Unit(benchmark::kMicrosecond);

// This is the unframed request, passed to sendAndWait. The hello above is raw frame bytes, written
// straight to the socket.
const MessageTree helloRequest = FanHelperRequest(FanHelperCommand::hello()).toMessage();

// The application's side: a session connected, its helper end checked (root's folder, socket and
// listener) and its first reply back, through sendAndWait.
void BM_SessionConnectChecksAndFirstReply(benchmark::State& state) {
    RunningHelper helper;
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ManualExecutor main;
    HelperConnector connector(main, helper.socketPath(), Diagnostics::discarding());
    for (auto _ : state) {
        auto session = connector.connect({});
        if (!session || !(*session)->sendAndWait(helloRequest)) {
            state.SkipWithError("no reply");
            break;
        }
        (*session)->close();
    }
}
BENCHMARK(BM_SessionConnectChecksAndFirstReply)->Iterations(500)->Unit(benchmark::kMicrosecond);

// sendAndWait against a stopped helper: how far past its 1 s deadline it gives up.
void BM_SendAndWaitDeadlineError(benchmark::State& state) {
    RunningHelper helper;
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ManualExecutor main;
    HelperConnector connector(main, helper.socketPath(), Diagnostics::discarding());
    // One hello is sent while the helper still runs, so a later failure can only come from the
    // stop.
    auto session = connector.connect({});
    if (!session || !(*session)->sendAndWait(helloRequest)) {
        state.SkipWithError("no session");
        return;
    }
    // SIGSTOP freezes the helper without closing its socket, so the request is sent but no reply
    // comes and sendAndWait must give up on its deadline. For example, a wait of 1003.2 ms is
    // recorded as an error of 3.2.
    kill(helper.pid(), SIGSTOP);
    std::vector<double> errors;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const auto reply = (*session)->sendAndWait(helloRequest);
        const auto waited =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start);
        if (reply) {
            state.SkipWithError("a reply from a stopped helper");
            break;
        }
        errors.push_back(waited.count() - 1000.0);
    }
    kill(helper.pid(), SIGCONT);
    if (!errors.empty()) {
        std::sort(errors.begin(), errors.end());
        // The median is taken at index size/2, which is index 2 for the five iterations.
        state.counters["median_error_ms"] = errors[errors.size() / 2];
        state.counters["max_error_ms"] = errors.back();
    }
}
BENCHMARK(BM_SendAndWaitDeadlineError)->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace helper_daemon_benchmarks
}  // namespace varnel

BENCHMARK_MAIN();
