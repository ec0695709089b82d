// The public-address lookup over real UDP sockets, against small DNS responders of this test on
// the loopback interface (never a real resolver). Bounds are one-sided and generous.
#include "Platform/Linux/LinuxUDPConnection.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Core/Network/PublicAddressResolver.h"
#include "Core/Network/Tests/Support/DNSResponses.h"
#include "Foundation/RunLoop.h"
#include "Foundation/TaskHandle.h"

namespace varnel {
namespace linux_udp_connection_real_time_tests {

using namespace std::chrono_literals;
using namespace PublicAddressResolver;
using DNSMessage::Question;
using DNSMessage::RecordClass;
using DNSMessage::RecordType;
using Bytes = std::vector<std::uint8_t>;

using testing::responseTo;

Bytes txt(std::string_view text) {
    Bytes data(text.size() + 1);
    data[0] = static_cast<std::uint8_t>(text.size());
    std::ranges::copy(text, data.begin() + 1);
    return data;
}

// A DNS responder on a loopback UDP port chosen by the kernel. Each query it receives takes the
// next reply of its script (none left: it stays silent): after the reply's delay it sends the
// reply's datagrams, made from the query, back to the asker, from its own socket or from another.
class LoopbackResponder {
public:
    // What the responder does for one query: the datagrams to send (built from the received
    // query), how long to wait first, and whether to send them from a separate socket on another
    // port.
    struct Reply {
        std::function<std::vector<Bytes>(const Bytes& query)> datagrams;
        Duration delay = 0s;
        bool fromOtherSocket = false;
    };

    // The serving thread starts only when the socket bound, so a responder that failed to bind has
    // no thread and isListening reports false.
    explicit LoopbackResponder(std::vector<Reply> script, int family = AF_INET) : script_(std::move(script)) {
        socket_ = bound(family, port_);
        if (socket_ >= 0) thread_ = std::thread([this] { serve(); });
    }
    // stop_ is set before the join, and the serving loop checks it between 20 ms polls and 5 ms
    // sleeps, so destruction does not hang on a receive; the socket closes only after the thread
    // has ended.
    ~LoopbackResponder() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        if (socket_ >= 0) close(socket_);
    }

    bool isListening() const { return socket_ >= 0; }
    std::uint16_t port() const { return port_; }
    int queries() const { return queries_.load(); }

    // A socket of `family` bound to the loopback address on a free port, or -1.
    static int bound(int family, std::uint16_t& port) {
        const int fd = socket(family, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        if (fd < 0) return -1;
        sockaddr_storage address{};
        socklen_t length = 0;
        if (family == AF_INET) {
            auto* ipv4 = reinterpret_cast<sockaddr_in*>(&address);
            ipv4->sin_family = AF_INET;
            ipv4->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            length = sizeof(sockaddr_in);
        } else {
            auto* ipv6 = reinterpret_cast<sockaddr_in6*>(&address);
            ipv6->sin6_family = AF_INET6;
            ipv6->sin6_addr = in6addr_loopback;
            length = sizeof(sockaddr_in6);
        }
        if (bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            close(fd);
            return -1;
        }
        port = ntohs(family == AF_INET ? reinterpret_cast<sockaddr_in*>(&address)->sin_port
                                       : reinterpret_cast<sockaddr_in6*>(&address)->sin6_port);
        return fd;
    }

private:
    // Polls with a 20 ms timeout so that stop_ is noticed. Every received query is counted, even
    // after the script is used up, which is how a silent responder shows it was asked.
    void serve() {
        std::size_t next = 0;
        while (!stop_) {
            pollfd fd{socket_, POLLIN, 0};
            if (poll(&fd, 1, 20) <= 0) continue;
            // A 1500-byte buffer; a longer query would be cut to that length.
            Bytes query(1500);
            sockaddr_storage from{};
            socklen_t fromLength = sizeof from;
            const ssize_t n = recvfrom(socket_, query.data(), query.size(), 0,
                                       reinterpret_cast<sockaddr*>(&from), &fromLength);
            if (n <= 0) continue;
            query.resize(static_cast<std::size_t>(n));
            ++queries_;
            if (next >= script_.size()) continue;
            const Reply& reply = script_[next++];
            // The delay passes in 5 ms sleeps, so a stop during a long delay ends it without
            // sending.
            const auto until = std::chrono::steady_clock::now() + reply.delay;
            while (!stop_ && std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(5ms);
            std::uint16_t otherPort = 0;
            // An off-path reply uses a fresh socket of the asker's family on a new port; if that
            // bind fails, the sender is -1 and nothing reaches the asker.
            const int sender = reply.fromOtherSocket ? bound(from.ss_family, otherPort) : socket_;
            for (const Bytes& datagram : reply.datagrams(query)) {
                sendto(sender, datagram.data(), datagram.size(), 0, reinterpret_cast<sockaddr*>(&from),
                       fromLength);
            }
            // Only the extra socket is closed; the responder's own socket stays open for further
            // queries.
            if (sender != socket_ && sender >= 0) close(sender);
        }
    }

    std::vector<Reply> script_;
    int socket_ = -1;
    std::uint16_t port_ = 0;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<int> queries_{0};
};

// One reply datagram: the response to the received query, carrying `data` as its record data.
LoopbackResponder::Reply answer(Bytes data) {
    return {[data](const Bytes& query) { return std::vector<Bytes>{responseTo(query, data)}; }};
}
// `garbage` two-byte datagrams that cannot be a DNS response, then the real answer, so
// garbageThenAnswer(2, …) sends three datagrams in all.
LoopbackResponder::Reply garbageThenAnswer(int garbage, Bytes data) {
    return {[garbage, data](const Bytes& query) {
        std::vector<Bytes> datagrams(static_cast<std::size_t>(garbage), Bytes{0xDE, 0xAD});
        datagrams.push_back(responseTo(query, data));
        return datagrams;
    }};
}

// The loopback addresses the exchanges are tried on: 127.0.0.1 always, [::1] when this machine
// has IPv6 loopback (a test that finds it missing says so by skipping after its IPv4 cases).
struct Loopback {
    int family;
    const char* host;
};

// IPv6 loopback counts as present when a UDP socket binds to ::1.
bool hasIPv6Loopback() {
    std::uint16_t port = 0;
    const int fd = LoopbackResponder::bound(AF_INET6, port);
    if (fd < 0) return false;
    close(fd);
    return true;
}

std::vector<Loopback> loopbacks() {
    std::vector<Loopback> list = {{AF_INET, "127.0.0.1"}};
    if (hasIPv6Loopback()) list.push_back({AF_INET6, "::1"});
    return list;
}

// Used at the end of a test, after every IPv4 case has run, so a missing IPv6 loopback marks the
// test skipped without losing those checks.
#define SKIP_UNLESS_IPV6_LOOPBACK() \
    if (!hasIPv6Loopback()) GTEST_SKIP() << "no IPv6 loopback here: checked on 127.0.0.1 only"

// A dnsmasq of this test on a free loopback port, in the foreground, without configuration files,
// upstream servers or hosts file; it answers A and AAAA questions for the names given with
// --address. Killed and reaped by its destructor.
class DnsmasqPeer {
public:
    // Picks the first executable dnsmasq among the usual paths. Then, up to three times, it takes
    // a port the kernel just reported free, starts dnsmasq on it and waits for an answer, stopping
    // a process that never answers. why_ names the reason when none started.
    DnsmasqPeer(const Loopback& loopback, const std::vector<std::string>& addresses) {
        const char* const candidates[] = {"/usr/sbin/dnsmasq", "/usr/bin/dnsmasq", "/sbin/dnsmasq"};
        std::string program;
        for (const char* candidate : candidates) {
            if (program.empty() && access(candidate, X_OK) == 0) program = candidate;
        }
        if (program.empty()) {
            why_ = "dnsmasq is not installed (package dnsmasq-base)";
            return;
        }
        // A port that was free a moment ago; another process may take it first, so try a few.
        for (int attempt = 0; attempt < 3 && pid_ < 0; ++attempt) {
            const int fd = LoopbackResponder::bound(loopback.family, port_);
            if (fd < 0) break;
            close(fd);
            spawn(program, loopback, addresses);
            if (pid_ >= 0 && !awaitAnswer(loopback)) stop();
        }
        if (pid_ < 0) why_ = "dnsmasq did not start on " + std::string(loopback.host);
    }
    ~DnsmasqPeer() { stop(); }
    DnsmasqPeer(const DnsmasqPeer&) = delete;
    DnsmasqPeer& operator=(const DnsmasqPeer&) = delete;

    bool isRunning() const { return pid_ >= 0; }
    const std::string& why() const { return why_; }
    std::uint16_t port() const { return port_; }

private:
    // Builds a null-terminated argv pointing into `arguments`, which stay alive through the spawn.
    // The child's standard streams go to /dev/null, and pid_ is set only when posix_spawn
    // succeeds.
    void spawn(const std::string& program, const Loopback& loopback,
               const std::vector<std::string>& addresses) {
        const passwd* user = getpwuid(geteuid());
        std::vector<std::string> arguments = {program,
                                              "--no-daemon",
                                              "--no-resolv",
                                              "--no-hosts",
                                              "--conf-file=/dev/null",
                                              "--pid-file",
                                              "--bind-interfaces",
                                              "--listen-address=" + std::string(loopback.host),
                                              "--port=" + std::to_string(port_)};
        // getpwuid can fail, and then no --user option is passed.
        if (user != nullptr) arguments.push_back("--user=" + std::string(user->pw_name));
        for (const std::string& address : addresses)
            arguments.push_back("--address=" + address);
        std::vector<char*> argv;
        for (std::string& argument : arguments)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        pid_t pid = -1;
        if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ) == 0) pid_ = pid;
        posix_spawn_file_actions_destroy(&actions);
    }

    // Whether the peer answers a query within a few seconds (it is listening once it does).
    bool awaitAnswer(const Loopback& loopback) {
        std::uint16_t unused = 0;
        const int fd = LoopbackResponder::bound(loopback.family, unused);
        if (fd < 0) return false;
        sockaddr_storage peer{};
        socklen_t length = 0;
        if (loopback.family == AF_INET) {
            auto* ipv4 = reinterpret_cast<sockaddr_in*>(&peer);
            *ipv4 = {};
            ipv4->sin_family = AF_INET;
            ipv4->sin_port = htons(port_);
            ipv4->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            length = sizeof(sockaddr_in);
        } else {
            auto* ipv6 = reinterpret_cast<sockaddr_in6*>(&peer);
            ipv6->sin6_family = AF_INET6;
            ipv6->sin6_port = htons(port_);
            ipv6->sin6_addr = in6addr_loopback;
            length = sizeof(sockaddr_in6);
        }
        const auto probe = DNSMessage::query(1, {"probe.test", RecordType::a, RecordClass::internet});
        bool answered = false;
        for (int attempt = 0; attempt < 100 && !answered; ++attempt) {
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {  // exited: the port was taken
                pid_ = -1;
                break;
            }
            sendto(fd, probe->data(), probe->size(), 0, reinterpret_cast<sockaddr*>(&peer), length);
            pollfd poll_fd{fd, POLLIN, 0};
            answered = poll(&poll_fd, 1, 50) > 0;
        }
        close(fd);
        return answered;
    }

    // SIGTERM, then a blocking wait reaps the child; resetting pid_ makes a second call, such as
    // the destructor's after a failed start, do nothing.
    void stop() {
        if (pid_ < 0) return;
        kill(pid_, SIGTERM);
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = -1;
    }

    pid_t pid_ = -1;
    std::uint16_t port_ = 0;
    std::string why_;
};

// The TXT question is asked in the chaos class and the A question in the internet class; each
// server names the one it is asked.
const Question txtQuestion{"whoami.test", RecordType::txt, RecordClass::chaos};
const Question aQuestion{"myip.test", RecordType::a, RecordClass::internet};

// Runs `task` to its end on a run loop on this thread and returns its result; `onStart` may
// schedule work on the loop (such as cancelling the task).
template <typename T>
struct Runner {
    RunLoop loop;
    TaskHandle handle;
    std::optional<T> result;

    // Awaits the task, stores its result and stops the loop, which is what lets run return.
    static Task<> into(Task<T> task, Runner* runner) {
        runner->result = co_await std::move(task);
        runner->loop.stop();
    }

    // Spawns the task on the loop and runs the loop on this thread. An optional timer cancels the
    // task after cancelAfter. A 60 s timer stops the loop, so a hung task fails the expectation
    // and yields T{} instead of blocking the test.
    T run(Task<T> task, Duration cancelAfter = Duration::max()) {
        handle = spawn(loop, into(std::move(task), this));
        if (cancelAfter != Duration::max()) {
            loop.scheduleAt(loop.now() + cancelAfter, 0s,
                            [this](bool) { loop.post([this] { handle.cancel(); }); });
        }
        loop.scheduleAt(loop.now() + 60s, 0s, [this](bool) { loop.post([this] { loop.stop(); }); });
        loop.run();
        EXPECT_TRUE(result) << "the task did not end within 60 s";
        return result.value_or(T{});
    }

    /// As run(), cancelling the task once `ready` holds (looked at every 10 ms).
    T runCancelledWhen(Task<T> task, std::function<bool()> ready) {
        // The predicate is stored before polling starts because every poll reads cancelWhen.
        cancelWhen = std::move(ready);
        pollCancelWhen();
        return run(std::move(task));
    }
    std::function<bool()> cancelWhen;
    // Every 10 ms it checks the predicate and either posts the cancel or schedules the next check;
    // a timer fired as cancelled ends the chain.
    void pollCancelWhen() {
        loop.scheduleAt(loop.now() + 10ms, 0s, [this](bool cancelled) {
            if (cancelled) return;
            if (cancelWhen()) {
                loop.post([this] { handle.cancel(); });
            } else {
                pollCancelWhen();
            }
        });
    }
};

// One query to one server, run to its end on a fresh Runner, with each connection made by
// LinuxUDPConnection::make.
Exchange exchangeWith(const Server& server, Duration deadline) {
    return Runner<Exchange>().run(query(server, deadline, LinuxUDPConnection::make));
}

Duration since(ContinuousInstant start) { return ContinuousClock::now() - start; }

// The names of this process's threads.
std::vector<std::string> threadNames() {
    std::vector<std::string> names;
    DIR* tasks = opendir("/proc/self/task");
    if (tasks == nullptr) return names;
    while (const dirent* entry = readdir(tasks)) {
        if (entry->d_name[0] == '.') continue;
        std::ifstream comm(std::string("/proc/self/task/") + entry->d_name + "/comm");
        std::string name;
        std::getline(comm, name);
        names.push_back(name);
    }
    closedir(tasks);
    return names;
}

TEST(LinuxUDPConnectionRealTime, ExchangeGetsTheAnswerAndLeavesNoThreadBehind) {
    LoopbackResponder responder({answer(txt("203.0.113.9"))});
    ASSERT_TRUE(responder.isListening());
    const Server server{"127.0.0.1", responder.port(), txtQuestion};
    const Exchange exchange = exchangeWith(server, 30s);
    // The query is a 12-byte header, the name whoami.test encoded as 1+6+1+4+1 = 13 bytes, and 4
    // bytes of type and class, 29 in all; the expected response is 29 + 2 + 10 + 12 = 53.
    const int queryLength = 12 + 13 + 4;
    // The response: the query, an answer pointer (2), its fixed fields (10) and 12 bytes of TXT data.
    EXPECT_EQ(exchange, (Exchange{server, queryLength, queryLength + 2 + 10 + 12, "203.0.113.9", 0}));
    EXPECT_EQ(responder.queries(), 1);
    // After the exchange has ended, no worker thread of the connection may still be alive under
    // either name.
    for (const std::string& name : threadNames()) {
        EXPECT_NE(name, queueThreadName);
        EXPECT_NE(name, "Varnel udp");
    }
}

TEST(LinuxUDPConnectionRealTime, InvalidDatagramsAreCountedUpToThree) {
    struct Case {
        const char* what;
        LoopbackResponder::Reply reply;
        std::optional<std::string> address;
        int invalid;
    };
    // Each case gives the address expected and how many datagrams count as invalid. Three invalid
    // datagrams end the exchange with no address, and a private address counts as invalid while
    // listening goes on.
    const Case cases[] = {
        {"two garbage datagrams, then the answer", garbageThenAnswer(2, {198, 51, 100, 7}), "198.51.100.7",
         2},
        {"three garbage datagrams end it", garbageThenAnswer(3, {198, 51, 100, 7}), std::nullopt, 3},
        {"a private address, then a public one",
         {[](const Bytes& q) {
             return std::vector<Bytes>{responseTo(q, {10, 0, 0, 1}), responseTo(q, {1, 2, 3, 4})};
         }},
         "1.2.3.4",
         1},
        {"600 bytes are counted, not parsed",
         {[](const Bytes& q) {
             return std::vector<Bytes>{Bytes(600, 0), responseTo(q, {1, 2, 3, 4})};
         }},
         "1.2.3.4",
         1},
    };
    // Every case runs on each available loopback, with a new responder per case so its script
    // starts from the first reply.
    for (const Loopback& loopback : loopbacks()) {
        for (const Case& c : cases) {
            LoopbackResponder responder({c.reply}, loopback.family);
            ASSERT_TRUE(responder.isListening());
            const ContinuousInstant start = ContinuousClock::now();
            const Exchange exchange = exchangeWith({loopback.host, responder.port(), aQuestion}, 30s);
            EXPECT_LT(since(start), 20s)
                << loopback.host << " " << c.what << ": ends on its datagrams, not at the deadline";
            EXPECT_EQ(exchange.address, c.address) << loopback.host << " " << c.what;
            EXPECT_EQ(exchange.invalidDatagrams, c.invalid) << loopback.host << " " << c.what;
        }
        LoopbackResponder oversized({{[](const Bytes& q) {
                                        return std::vector<Bytes>{Bytes(600, 0), responseTo(q, {1, 2, 3, 4})};
                                    }}},
                                    loopback.family);
        const Exchange exchange = exchangeWith({loopback.host, oversized.port(), aQuestion}, 30s);
        // The A query for myip.test is 12 + 11 + 4 = 27 bytes and its answer adds 2 + 10 + 4 = 16,
        // so the total is the 600-byte datagram plus the 43-byte answer: 643.
        EXPECT_EQ(exchange.bytesReceived, 600 + 27 + 16)
            << loopback.host << ": the whole length of the long datagram";
    }
    SKIP_UNLESS_IPV6_LOOPBACK();
}

TEST(LinuxUDPConnectionRealTime, SilentLateAndOffPathRespondersCostTheDeadline) {
    struct Case {
        const char* what;
        std::vector<LoopbackResponder::Reply> script;
    };
    // The late reply waits 800 ms, well past the 300 ms deadline, and the off-path one comes from
    // a port the exchange did not ask.
    LoopbackResponder::Reply late = answer({1, 2, 3, 4});
    late.delay = 800ms;
    LoopbackResponder::Reply offPath = answer({1, 2, 3, 4});
    offPath.fromOtherSocket = true;
    const Case cases[] = {{"silent", {}}, {"late", {late}}, {"answer from another port", {offPath}}};
    for (const Case& c : cases) {
        LoopbackResponder responder(c.script);
        ASSERT_TRUE(responder.isListening());
        const ContinuousInstant start = ContinuousClock::now();
        const Exchange exchange = exchangeWith({"127.0.0.1", responder.port(), aQuestion}, 300ms);
        // Each case must last the full deadline, receive no bytes (the off-path datagram is not
        // counted) and send its query only once.
        EXPECT_GE(since(start), 300ms) << c.what;
        EXPECT_EQ(exchange.address, std::nullopt) << c.what;
        EXPECT_EQ(exchange.bytesReceived, 0) << c.what;
        EXPECT_EQ(responder.queries(), 1) << c.what;
    }
}

TEST(LinuxUDPConnectionRealTime, UnreachablePeersEndTheExchangeEarly) {
    // Ports nobody listens on: the kernel's port-unreachable makes the receive fail.
    std::vector<Server> servers = {Server{"not-an-address", 53, aQuestion}};
    for (const Loopback& loopback : loopbacks()) {
        std::uint16_t closedPort = 0;
        const int fd = LoopbackResponder::bound(loopback.family, closedPort);
        ASSERT_GE(fd, 0);
        close(fd);
        servers.push_back({loopback.host, closedPort, aQuestion});
    }
    for (const Server& server : servers) {
        const ContinuousInstant start = ContinuousClock::now();
        const Exchange exchange = exchangeWith(server, 30s);
        EXPECT_LT(since(start), 20s) << server.host;
        EXPECT_EQ(exchange.address, std::nullopt) << server.host;
        EXPECT_EQ(exchange.bytesReceived, 0) << server.host;
    }
    SKIP_UNLESS_IPV6_LOOPBACK();
}

TEST(LinuxUDPConnectionRealTime, LookUpAsksTheSecondResponderAfterTheFirstGaveNothing) {
    LoopbackResponder privateOnly({answer(txt("192.168.1.20"))});
    LoopbackResponder answering({answer({198, 51, 100, 7})});
    ASSERT_TRUE(privateOnly.isListening() && answering.isListening());

    // A private answer: the first exchange keeps listening for better ones until its deadline.
    const ContinuousInstant start = ContinuousClock::now();
    // The first server's TXT answer is a private address, so its exchange waits out the resolver's
    // timeout before the second server is asked; the lookup then returns the second's public A
    // answer.
    const auto address = Runner<std::optional<std::string>>().run(
        lookUp({{"127.0.0.1", privateOnly.port(), txtQuestion}, {"127.0.0.1", answering.port(), aQuestion}},
               LinuxUDPConnection::make));
    EXPECT_EQ(address, "198.51.100.7");
    EXPECT_GE(since(start), timeout);
    EXPECT_EQ(privateOnly.queries(), 1);
    EXPECT_EQ(answering.queries(), 1);
}

TEST(LinuxUDPConnectionRealTime, CancelledLookUpEndsWithNothingAndAsksNoFurtherResponder) {
    for (const Loopback& loopback : loopbacks()) {
        LoopbackResponder silent({}, loopback.family);
        LoopbackResponder answering({answer({198, 51, 100, 7})}, loopback.family);
        ASSERT_TRUE(silent.isListening() && answering.isListening());
        const ContinuousInstant start = ContinuousClock::now();
        // Cancelled once the first responder heard its question, however slow the machine.
        const auto address = Runner<std::optional<std::string>>().runCancelledWhen(
            lookUp({{loopback.host, silent.port(), aQuestion}, {loopback.host, answering.port(), aQuestion}},
                   LinuxUDPConnection::make),
            [&] { return silent.queries() >= 1; });
        // Ending before timeout shows the cancellation stopped the silent exchange; zero queries
        // at the second responder show lookUp did not go on to it.
        EXPECT_LT(since(start), timeout) << loopback.host << ": ended by the cancellation, not the deadline";
        EXPECT_EQ(address, std::nullopt) << loopback.host;
        EXPECT_EQ(silent.queries(), 1) << loopback.host;
        EXPECT_EQ(answering.queries(), 0) << loopback.host;
    }
    SKIP_UNLESS_IPV6_LOOPBACK();
}

TEST(LinuxUDPConnectionRealTime, SilentPeerCostsTheWholeDeadline) {
    for (const Loopback& loopback : loopbacks()) {
        LoopbackResponder silent({}, loopback.family);
        ASSERT_TRUE(silent.isListening());
        const ContinuousInstant start = ContinuousClock::now();
        const auto address = Runner<std::optional<std::string>>().run(
            lookUp({{loopback.host, silent.port(), aQuestion}}, LinuxUDPConnection::make));
        // With one silent server, the lookup lasts at least the whole timeout and sends a single
        // datagram, with no resend.
        EXPECT_GE(since(start), timeout) << loopback.host;
        EXPECT_EQ(address, std::nullopt) << loopback.host;
        EXPECT_EQ(silent.queries(), 1) << loopback.host << ": one datagram sent";
    }
    SKIP_UNLESS_IPV6_LOOPBACK();
}

// dnsmasq, an independent DNS server, answering A and AAAA questions with its own encoding (name
// compression, flags, the question repeated in the asker's letter case).
TEST(LinuxUDPConnectionRealTime, DnsmasqAnswersAAndAAAAQuestions) {
    // dnsmasq --address entries of the form /name/address; the myip.test answers must come back as
    // addresses, while the private.test ones are rejected below.
    const std::vector<std::string> names = {"/myip.test/203.0.113.9", "/myip.test/2001:db8::9",
                                            "/private.test/192.168.1.10", "/private.test/fd00::1"};
    for (const Loopback& loopback : loopbacks()) {
        DnsmasqPeer dnsmasq(loopback, names);
        // A peer that could not start skips the whole test with its reason, on the IPv6 pass as
        // well.
        if (!dnsmasq.isRunning()) GTEST_SKIP() << dnsmasq.why();
        struct Case {
            Question question;
            std::optional<std::string> address;
            int dataSize;
        };
        // The second case asks in mixed case with a trailing dot and must still match; dataSize is
        // the record data length, 4 for A and 16 for AAAA.
        const Case answered[] = {
            {{"myip.test", RecordType::a, RecordClass::internet}, "203.0.113.9", 4},
            {{"MyIP.Test.", RecordType::a, RecordClass::internet}, "203.0.113.9", 4},
            {{"myip.test", RecordType::aaaa, RecordClass::internet}, "2001:db8::9", 16},
        };
        for (const Case& c : answered) {
            const Server server{loopback.host, dnsmasq.port(), c.question};
            const Exchange exchange = exchangeWith(server, 30s);
            EXPECT_EQ(exchange.address, c.address) << loopback.host << " " << c.question.name;
            // The answer: a pointer to the question's name, type, class, time to live, length, data.
            EXPECT_EQ(exchange.bytesReceived, exchange.bytesSent + 2 + 10 + c.dataSize) << loopback.host;
            EXPECT_EQ(exchange.invalidDatagrams, 0) << loopback.host;
            // The same server through lookUp must give the same address as the single exchange.
            const auto address =
                Runner<std::optional<std::string>>().run(lookUp({server}, LinuxUDPConnection::make));
            EXPECT_EQ(address, c.address) << loopback.host << " " << c.question.name;
        }
        // Answers that give no address count as invalid; the exchange then waits for its deadline.
        const Question refused[] = {
            {"private.test", RecordType::a, RecordClass::internet},     // a private address
            {"private.test", RecordType::aaaa, RecordClass::internet},  // a unique local address
            {"unknown.test", RecordType::a, RecordClass::internet},     // refused: response code 5
            {"version.bind", RecordType::txt, RecordClass::chaos},      // text that is no address
        };
        for (const Question& question : refused) {
            // A 300 ms deadline keeps the four deadline waits short. Exactly one invalid datagram
            // is counted, and since the response repeats the question, it is at least as long as
            // the query.
            const Exchange exchange = exchangeWith({loopback.host, dnsmasq.port(), question}, 300ms);
            EXPECT_EQ(exchange.address, std::nullopt) << loopback.host << " " << question.name;
            EXPECT_EQ(exchange.invalidDatagrams, 1) << loopback.host << " " << question.name;
            EXPECT_GE(exchange.bytesReceived, exchange.bytesSent) << loopback.host << " " << question.name;
        }
    }
    SKIP_UNLESS_IPV6_LOOPBACK();
}

TEST(LinuxUDPConnectionRealTime, LookUpOverIPv6Loopback) {
    // The 16 address bytes are the AAAA data the lookup must print as 2001:db8::9; a machine
    // without ::1 skips.
    LoopbackResponder responder({answer({0x20, 0x01, 0x0D, 0xB8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 9})},
                                AF_INET6);
    if (!responder.isListening()) GTEST_SKIP() << "no IPv6 loopback here";
    const auto address = Runner<std::optional<std::string>>().run(
        lookUp({{"::1", responder.port(), {"myip.test", RecordType::aaaa, RecordClass::internet}}},
               LinuxUDPConnection::make));
    EXPECT_EQ(address, "2001:db8::9");
}

}  // namespace linux_udp_connection_real_time_tests
}  // namespace varnel
