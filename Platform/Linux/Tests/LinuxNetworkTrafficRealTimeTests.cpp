#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "Core/Network/NetworkTrafficMonitor.h"
#include "Platform/Linux/LinuxNetworkFlowSource.h"
#include "Platform/Linux/LinuxReaders.h"

extern char** environ;

namespace varnel {
namespace linux_network_traffic_real_time_tests {

using namespace std::chrono_literals;

/// Runs a program found on PATH with its output discarded; true when it exits with 0.
bool run(std::vector<std::string> arguments) {
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t child = 0;
    const int spawned = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return false;
    int status = 0;
    return waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::string ownName() {
    std::ifstream comm("/proc/self/comm");
    std::string name;
    std::getline(comm, name);
    return name;
}

sockaddr_in address(std::uint32_t host, std::uint16_t port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(host);
    a.sin_port = htons(port);
    return a;
}

constexpr std::uint32_t localhost = 0x7F00'0001;  // 127.0.0.1
constexpr std::uint32_t nearEnd = 0xC612'0001;    // 198.18.0.1, on the veth end in the test's namespace
constexpr std::uint32_t farEnd = 0xC612'0002;     // 198.18.0.2, on the end in the peer's namespace
constexpr std::uint16_t farPort = 4000;

/// A listening socket on `host` and a free port; -1 on failure.
int listenOn(std::uint32_t host, std::uint16_t& port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a = address(host, 0);
    socklen_t length = sizeof a;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd, 4) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &length) != 0) {
        if (fd >= 0) ::close(fd);
        return -1;
    }
    port = ntohs(a.sin_port);
    return fd;
}

int connectTo(std::uint32_t host, std::uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_in a = address(host, port);
    if (fd >= 0 && ::connect(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0) return fd;
    if (fd >= 0) ::close(fd);
    return -1;
}

bool sendBytes(int fd, std::size_t count) {
    char chunk[4096] = {};
    while (count > 0) {
        const ssize_t sent = ::send(fd, chunk, std::min(count, sizeof chunk), MSG_NOSIGNAL);
        if (sent <= 0) return false;
        count -= static_cast<std::size_t>(sent);
    }
    return true;
}

bool receiveBytes(int fd, std::size_t count) {
    char chunk[4096];
    while (count > 0) {
        const ssize_t received = ::recv(fd, chunk, std::min(count, sizeof chunk), 0);
        if (received <= 0) return false;
        count -= static_cast<std::size_t>(received);
    }
    return true;
}

/// A connection between two sockets of this process: `sent` bytes one way, `received` back.
struct Pair {
    int client = -1;
    int server = -1;
    ~Pair() {
        if (client >= 0) ::close(client);
        if (server >= 0) ::close(server);
    }
};

/// Connects two sockets of this process over `host`.
bool connectLocally(std::uint32_t host, Pair& pair) {
    std::uint16_t port = 0;
    const int listener = listenOn(host, port);
    if (listener < 0) return false;
    pair.client = connectTo(host, port);
    pair.server = pair.client < 0 ? -1 : ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    ::close(listener);
    return pair.server >= 0;
}

bool exchangeLocally(std::uint32_t host, Pair& pair, std::size_t sent, std::size_t received) {
    return connectLocally(host, pair) && sendBytes(pair.client, sent) && receiveBytes(pair.server, sent) &&
           sendBytes(pair.server, received) && receiveBytes(pair.client, received);
}

TEST(LinuxNetworkTrafficRealTime, LoopbackConnectionIsReadWithItsCountersAndHolder) {
    LinuxNetworkFlowSource source;
    if (!source.open()) GTEST_SKIP() << "no TCP socket diagnostics on this kernel";
    Pair pair;
    ASSERT_TRUE(exchangeLocally(localhost, pair, 3000, 1000));
    struct stat file {};
    struct stat serverFile {};
    ASSERT_EQ(::fstat(pair.client, &file), 0);
    ASSERT_EQ(::fstat(pair.server, &serverFile), 0);

    // The acknowledgement of the last bytes may come a moment later.
    std::vector<SocketCounters> sockets;
    std::optional<SocketCounters> client;
    std::optional<SocketCounters> server;
    for (const auto deadline = std::chrono::steady_clock::now() + 10s;
         std::chrono::steady_clock::now() < deadline; std::this_thread::sleep_for(10ms)) {
        ASSERT_TRUE(source.readSockets(sockets));
        client.reset();
        server.reset();
        for (const SocketCounters& socket : sockets) {
            if (socket.inode == file.st_ino) client = socket;
            if (socket.inode == serverFile.st_ino) server = socket;
        }
        if (client && server && client->sent >= 3000 && server->sent >= 1000) break;
    }
    ASSERT_TRUE(client) << "the client socket is listed";
    ASSERT_TRUE(server) << "the server socket is listed";
    EXPECT_EQ(client->sent, 3000U) << "payload only, without the handshake";
    EXPECT_EQ(client->received, 1000U);
    EXPECT_EQ(server->sent, 1000U);
    EXPECT_EQ(server->received, 3000U);
    EXPECT_TRUE(client->isLoopback);
    EXPECT_TRUE(server->isLoopback);
    EXPECT_NE(client->identity, 0U);
    EXPECT_NE(client->identity, server->identity);

    // The client's FIN is not payload.
    ASSERT_EQ(::shutdown(pair.client, SHUT_WR), 0);
    char end = 0;
    ASSERT_EQ(::recv(pair.server, &end, 1, 0), 0);
    ASSERT_TRUE(source.readSockets(sockets));
    const auto closing = std::ranges::find(sockets, server->identity, &SocketCounters::identity);
    ASSERT_NE(closing, sockets.end());
    EXPECT_EQ(closing->received, 3000U);

    std::map<std::uint64_t, SocketOwner> owners;
    const std::uint64_t inode = file.st_ino;
    source.findOwners(std::span(&inode, 1), owners, ContinuousInstant::max());
    ASSERT_EQ(owners.count(inode), 1U);
    EXPECT_EQ(owners.at(inode).pid, ::getpid());
    EXPECT_EQ(owners.at(inode).name, ownName());
    source.close();
    EXPECT_FALSE(source.readSockets(sockets));
}

/// What a read tells of each socket, ordered by identity.
std::vector<std::tuple<std::uint64_t, std::uint64_t, std::uint64_t, std::uint64_t, bool>> byIdentity(
    const std::vector<SocketCounters>& sockets) {
    std::vector<std::tuple<std::uint64_t, std::uint64_t, std::uint64_t, std::uint64_t, bool>> told;
    for (const SocketCounters& socket : sockets)
        told.emplace_back(socket.identity, socket.inode, socket.received, socket.sent, socket.isLoopback);
    std::ranges::sort(told);
    return told;
}

TEST(LinuxNetworkTrafficRealTime, ReadsWithoutANewConnectionGiveWhatAListingOfAllGives) {
    std::string skipped;
    std::thread inNamespace([&] {
        // A namespace of its own: no connection opens there but the test's.
        if (::unshare(CLONE_NEWNET) != 0) {
            skipped = "cannot make a network namespace";
            return;
        }
        if (!run({"ip", "link", "set", "lo", "up"})) {
            skipped = "cannot bring up the loopback interface (ip)";
            return;
        }
        LinuxNetworkFlowSource source;
        ASSERT_TRUE(source.open());
        Pair plain;
        Pair closing;
        Pair ended;
        ASSERT_TRUE(exchangeLocally(localhost, plain, 3000, 1000));
        ASSERT_TRUE(exchangeLocally(localhost, closing, 500, 200));
        ASSERT_TRUE(exchangeLocally(localhost, ended, 100, 100));
        // Over a dual-stack listener: an IPv4 client with an IPv4-mapped IPv6 server, and a pair
        // over ::1.
        Pair mapped;
        Pair six;
        {
            sockaddr_in6 a{};
            a.sin6_family = AF_INET6;
            socklen_t length = sizeof a;
            const int listener = ::socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
            const int no = 0;
            if (listener < 0 || ::setsockopt(listener, IPPROTO_IPV6, IPV6_V6ONLY, &no, sizeof no) != 0 ||
                ::bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
                ::listen(listener, 4) != 0 ||
                ::getsockname(listener, reinterpret_cast<sockaddr*>(&a), &length) != 0) {
                if (listener >= 0) ::close(listener);
                skipped = "no IPv6";
                return;
            }
            mapped.client = connectTo(localhost, ntohs(a.sin6_port));
            mapped.server = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
            a.sin6_addr = in6addr_loopback;
            six.client = ::socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
            ASSERT_EQ(::connect(six.client, reinterpret_cast<const sockaddr*>(&a), sizeof a), 0);
            six.server = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
            ::close(listener);
            ASSERT_GE(mapped.server, 0);
            ASSERT_GE(six.server, 0);
        }
        std::vector<SocketCounters> sockets;
        ASSERT_TRUE(source.readSockets(sockets));
        EXPECT_EQ(source.listings(), 1U);
        EXPECT_EQ(sockets.size(), 10U);

        // Traffic on the known connections; one closed by one side, one ended by both.
        for (Pair* pair : {&plain, &mapped, &six}) {
            ASSERT_TRUE(sendBytes(pair->client, 7000) && receiveBytes(pair->server, 7000));
            ASSERT_TRUE(sendBytes(pair->server, 300) && receiveBytes(pair->client, 300));
        }
        ASSERT_EQ(::shutdown(closing.client, SHUT_WR), 0);
        char end = 0;
        ASSERT_EQ(::recv(closing.server, &end, 1, 0), 0);
        ::close(std::exchange(ended.client, -1));
        ::close(std::exchange(ended.server, -1));

        // Acknowledgements and the end of the closed connections may come a moment later.
        std::vector<SocketCounters> listing;
        for (const auto deadline = std::chrono::steady_clock::now() + 10s;
             std::chrono::steady_clock::now() < deadline; std::this_thread::sleep_for(10ms)) {
            ASSERT_TRUE(source.readSockets(sockets));
            LinuxNetworkFlowSource lister;
            ASSERT_TRUE(lister.open());
            ASSERT_TRUE(lister.readSockets(listing));
            if (byIdentity(sockets) == byIdentity(listing)) break;
        }
        EXPECT_EQ(source.listings(), 1U) << "no connection opened: the known ones were asked for";
        EXPECT_EQ(byIdentity(sockets), byIdentity(listing));
        EXPECT_EQ(sockets.size(), 8U) << "the ended connection is gone from both";

        // A new connection is listed at the next read.
        Pair fresh;
        ASSERT_TRUE(exchangeLocally(localhost, fresh, 10, 10));
        struct stat file {};
        ASSERT_EQ(::fstat(fresh.client, &file), 0);
        ASSERT_TRUE(source.readSockets(sockets));
        EXPECT_EQ(source.listings(), 2U);
        EXPECT_NE(std::ranges::find(sockets, static_cast<std::uint64_t>(file.st_ino), &SocketCounters::inode),
                  sockets.end());
    });
    inNamespace.join();
    if (!skipped.empty()) GTEST_SKIP() << skipped;
}

TEST(LinuxNetworkTrafficRealTime, IPv6LoopbackConnectionIsListedAsLoopback) {
    LinuxNetworkFlowSource source;
    if (!source.open()) GTEST_SKIP() << "no TCP socket diagnostics on this kernel";
    sockaddr_in6 a{};
    a.sin6_family = AF_INET6;
    a.sin6_addr = in6addr_loopback;
    socklen_t length = sizeof a;
    const int listener = ::socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        if (listener >= 0) ::close(listener);
        GTEST_SKIP() << "no IPv6 loopback address";
    }
    Pair pair;
    ASSERT_EQ(::listen(listener, 1), 0);
    ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&a), &length), 0);
    pair.client = ::socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_EQ(::connect(pair.client, reinterpret_cast<const sockaddr*>(&a), sizeof a), 0);
    pair.server = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    ::close(listener);
    ASSERT_GE(pair.server, 0);
    ASSERT_TRUE(sendBytes(pair.client, 500));
    ASSERT_TRUE(receiveBytes(pair.server, 500));

    struct stat file {};
    ASSERT_EQ(::fstat(pair.client, &file), 0);
    std::vector<SocketCounters> sockets;
    ASSERT_TRUE(source.readSockets(sockets));
    const auto client =
        std::ranges::find(sockets, static_cast<std::uint64_t>(file.st_ino), &SocketCounters::inode);
    ASSERT_NE(client, sockets.end());
    EXPECT_EQ(client->sent, 500U);
    EXPECT_TRUE(client->isLoopback);
}

TEST(LinuxNetworkTrafficRealTime, AnEndedConnectionsFinalCountersAreHeardWhereTheProcessMay) {
    LinuxNetworkFlowSource source;
    if (!source.open()) GTEST_SKIP() << "no TCP socket diagnostics on this kernel";
    if (!source.hearsEnds()) GTEST_SKIP() << "this kernel does not let the process hear ended connections";
    std::vector<SocketCounters> ended;
    EXPECT_TRUE(source.readEnded(ended));

    Pair pair;
    ASSERT_TRUE(exchangeLocally(localhost, pair, 3000, 1000));
    struct stat clientFile {};
    struct stat serverFile {};
    ASSERT_EQ(::fstat(pair.client, &clientFile), 0);
    ASSERT_EQ(::fstat(pair.server, &serverFile), 0);
    std::vector<SocketCounters> sockets;
    ASSERT_TRUE(source.readSockets(sockets));
    const auto client =
        std::ranges::find(sockets, static_cast<std::uint64_t>(clientFile.st_ino), &SocketCounters::inode);
    const auto server =
        std::ranges::find(sockets, static_cast<std::uint64_t>(serverFile.st_ino), &SocketCounters::inode);
    ASSERT_NE(client, sockets.end());
    ASSERT_NE(server, sockets.end());
    const std::uint64_t clientID = client->identity;
    const std::uint64_t serverID = server->identity;

    // Bytes after that read, then both ends close (the client first, so both see a FIN). The client
    // only shuts its side until the server's FIN is in: a client closed at once would be orphaned,
    // and on a busy machine the server's delayed acknowledgement can end it before that FIN comes.
    ASSERT_TRUE(sendBytes(pair.client, 2000));
    ASSERT_TRUE(receiveBytes(pair.server, 2000));
    ASSERT_EQ(::shutdown(pair.client, SHUT_WR), 0);
    char end = 0;
    ASSERT_EQ(::recv(pair.server, &end, 1, 0), 0);
    ::close(std::exchange(pair.server, -1));
    ASSERT_EQ(::recv(pair.client, &end, 1, 0), 0);
    ::close(std::exchange(pair.client, -1));

    std::optional<SocketCounters> clientEnd;
    std::optional<SocketCounters> serverEnd;
    for (const auto deadline = std::chrono::steady_clock::now() + 10s;
         (!clientEnd || !serverEnd) && std::chrono::steady_clock::now() < deadline;
         std::this_thread::sleep_for(10ms)) {
        ASSERT_TRUE(source.readEnded(ended));
        for (const SocketCounters& socket : ended) {
            if (socket.identity == clientID) clientEnd = socket;
            if (socket.identity == serverID) serverEnd = socket;
        }
    }
    ASSERT_TRUE(clientEnd) << "the client's end is heard";
    ASSERT_TRUE(serverEnd) << "the server's end is heard";
    EXPECT_EQ(clientEnd->sent, 5000U);
    EXPECT_EQ(clientEnd->received, 1000U) << "the peer's FIN is not payload";
    EXPECT_EQ(serverEnd->sent, 1000U);
    EXPECT_EQ(serverEnd->received, 5000U);
    EXPECT_EQ(clientEnd->inode, 0U);
}

TEST(LinuxNetworkTrafficRealTime, AnAddressAddedAfterTheFirstReadMakesConnectionsToItLoopback) {
    std::string skipped;
    std::thread inNamespace([&] {
        if (::unshare(CLONE_NEWNET) != 0) {
            skipped = "cannot make a network namespace";
            return;
        }
        if (!run({"ip", "link", "set", "lo", "up"}) ||
            !run({"ip", "link", "add", "vz-a", "type", "veth", "peer", "name", "vz-b"}) ||
            !run({"ip", "addr", "add", "198.18.8.1/24", "dev", "vz-a"}) ||
            !run({"ip", "link", "set", "vz-a", "up"}) || !run({"ip", "link", "set", "vz-b", "up"})) {
            skipped = "cannot set up a veth pair (ip)";
            return;
        }
        LinuxNetworkFlowSource source;
        ASSERT_TRUE(source.open());
        std::vector<SocketCounters> sockets;
        ASSERT_TRUE(source.readSockets(sockets));

        // From one of the namespace's addresses to one it gets after that read.
        ASSERT_TRUE(run({"ip", "addr", "add", "198.18.9.1/24", "dev", "vz-b"}));
        std::uint16_t port = 0;
        const int listener = listenOn(0xC612'0901, port);
        ASSERT_GE(listener, 0);
        Pair pair;
        pair.client = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const sockaddr_in from = address(0xC612'0801, 0);
        const sockaddr_in to = address(0xC612'0901, port);
        ASSERT_EQ(::bind(pair.client, reinterpret_cast<const sockaddr*>(&from), sizeof from), 0);
        ASSERT_EQ(::connect(pair.client, reinterpret_cast<const sockaddr*>(&to), sizeof to), 0);
        pair.server = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        ::close(listener);
        struct stat file {};
        ASSERT_EQ(::fstat(pair.client, &file), 0);
        ASSERT_TRUE(source.readSockets(sockets));
        const auto client =
            std::ranges::find(sockets, static_cast<std::uint64_t>(file.st_ino), &SocketCounters::inode);
        ASSERT_NE(client, sockets.end());
        EXPECT_TRUE(client->isLoopback) << "the new address is known to the read";
    });
    inNamespace.join();
    if (!skipped.empty()) GTEST_SKIP() << skipped;
}

/// A forked process that talks with the test over two pipes, one character at a time. Killed
/// when it still runs at the end.
class Child {
public:
    Child() = default;
    ~Child() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        for (int fd : {toChild_[0], toChild_[1], toParent_[0], toParent_[1]})
            if (fd >= 0) ::close(fd);
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    /// Forks a child that runs `body` and exits with 0 unless `body` exits first. The body may
    /// make only system calls: the parent has other threads.
    template <typename Body>
    bool start(Body&& body) {
        if (::pipe2(toChild_, O_CLOEXEC) != 0 || ::pipe2(toParent_, O_CLOEXEC) != 0) return false;
        pid_ = ::fork();
        if (pid_ == 0) {
            body();
            ::_exit(0);
        }
        return pid_ > 0;
    }
    pid_t pid() const { return pid_; }

    /// From the parent: sends `c` to the child, or waits for `c` from it.
    bool tell(char c) { return ::write(toChild_[1], &c, 1) == 1; }
    bool hear(char c) { return receive(toParent_[0]) == c; }
    /// From the child: sends `c` to the parent, or waits for a character from it.
    bool report(char c) { return ::write(toParent_[1], &c, 1) == 1; }
    bool await() { return receive(toChild_[0]) != 0; }
    /// From the child: the next character from the parent; 0 when the pipe ended.
    char order() { return receive(toChild_[0]); }

    /// Waits for the child's end and tells whether it exited with 0.
    bool finish() {
        int status = 0;
        const bool ended = ::waitpid(pid_, &status, 0) == pid_;
        pid_ = 0;
        return ended && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }

private:
    static char receive(int fd) {
        char c = 0;
        return ::read(fd, &c, 1) == 1 ? c : 0;
    }

    pid_t pid_ = 0;
    int toChild_[2] = {-1, -1};
    int toParent_[2] = {-1, -1};
};

/// A peer in a network namespace of its own, reached over a veth pair from a namespace the test
/// makes for one of its threads. The peer reads `sent` bytes, answers `received` bytes and waits
/// for the end of the connection; or, made with Downloads, serves `count` downloads one after
/// the other, each of `bytes` sent evenly over `length` and closed. A download stops halfway
/// until the test, told so, lets it go on: what it checks there sees the download under way
/// however slow the machine is.
class VethPeer {
public:
    VethPeer(std::size_t sent, std::size_t received) : sent_(sent), received_(received) {}
    struct Downloads {
        int count = 0;
        std::size_t bytes = 0;
        std::chrono::milliseconds length{0};
    };
    explicit VethPeer(Downloads downloads)
        : sent_(0),
          received_(downloads.bytes),
          downloads_(downloads.count),
          downloadLength_(downloads.length) {}

    /// Called on a thread that has a network namespace of its own; why it failed, or empty.
    std::string start() {
        if (!child_.start([this] { serve(); })) return "cannot fork";
        if (!child_.hear('r')) return "the peer cannot make a network namespace";
        const std::string peer = std::to_string(child_.pid());
        if (!run({"ip", "link", "set", "lo", "up"}) ||
            !run({"ip", "link", "add", "vz-near", "type", "veth", "peer", "name", "vz-far", "netns", peer}) ||
            !run({"ip", "addr", "add", "198.18.0.1/30", "dev", "vz-near"}) ||
            !run({"ip", "link", "set", "vz-near", "up"}) ||
            !run({"nsenter", "-t", peer, "-n", "ip", "addr", "add", "198.18.0.2/30", "dev", "vz-far"}) ||
            !run({"nsenter", "-t", peer, "-n", "ip", "link", "set", "vz-far", "up"})) {
            return "cannot set up a veth pair (ip, nsenter)";
        }
        if (!child_.tell('g') || !child_.hear('l')) return "the peer cannot listen";
        return {};
    }

    /// Waits until the current download sent its first half and stopped.
    bool waitUntilHalfway() { return child_.hear('h'); }
    /// Lets the current download send its second half and close.
    bool goOn() { return child_.tell('o'); }
    /// Ends the peer and tells whether it got and sent everything.
    bool finish() { return child_.finish(); }

private:
    void serve() {
        if (::unshare(CLONE_NEWNET) != 0) ::_exit(2);
        if (!child_.report('r') || !child_.await()) ::_exit(3);
        const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
        const sockaddr_in a = address(farEnd, farPort);
        if (listener < 0 || ::bind(listener, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0 ||
            ::listen(listener, 1) != 0 || !child_.report('l')) {
            ::_exit(4);
        }
        if (downloads_ > 0) serveDownloads(listener);
        const int connection = ::accept(listener, nullptr, nullptr);
        if (connection < 0 || !receiveBytes(connection, sent_) || !sendBytes(connection, received_))
            ::_exit(5);
        char rest[256];
        while (::recv(connection, rest, sizeof rest, 0) > 0) {
        }
    }

    [[noreturn]] void serveDownloads(int listener) {
        constexpr int steps = 30;
        const long pause = static_cast<long>(std::chrono::nanoseconds(downloadLength_).count() / steps);
        for (int download = 0; download < downloads_; ++download) {
            const int connection = ::accept(listener, nullptr, nullptr);
            if (connection < 0) ::_exit(6);
            for (int step = 0; step < steps; ++step) {
                if (step == steps / 2 && (!child_.report('h') || child_.order() != 'o')) ::_exit(8);
                const timespec wait{0, pause};
                if (!sendBytes(connection, received_ / steps)) ::_exit(7);
                ::nanosleep(&wait, nullptr);
            }
            ::close(connection);
        }
        ::_exit(0);
    }

    std::size_t sent_;
    std::size_t received_;
    int downloads_ = 0;
    std::chrono::milliseconds downloadLength_{0};
    Child child_;
};

SampleContext now() {
    SampleContext context;
    context.date = std::chrono::system_clock::now();
    context.instant = ContinuousClock::now();
    context.demand = Demand{Demand::detail, Demand::processes};
    context.maxBaselineAge = 60s;
    return context;
}

TEST(LinuxNetworkTrafficRealTime, TrafficOverAVethPairIsAttributedAndLoopbackTrafficIsNot) {
    constexpr std::size_t sent = 100'000;
    constexpr std::size_t received = 60'000;
    std::string skipped;
    // Everything runs on one thread that moves to a network namespace of its own; threads it
    // starts (the monitors' queues) and processes it spawns live there too.
    std::thread inNamespace([&] {
        if (::unshare(CLONE_NEWNET) != 0) {
            skipped = "cannot make a network namespace";
            return;
        }
        VethPeer peer(sent, received);
        skipped = peer.start();
        if (!skipped.empty()) return;

        std::unique_ptr<NetworkTrafficMonitor> monitor =
            NetworkTrafficMonitor::make(std::make_unique<LinuxNetworkFlowSource>());
        ASSERT_TRUE(monitor);
        std::unique_ptr<NetworkProcessProvider> reader = makeLinuxReaders().networkProcesses;
        reader->setAnswerTimeout(10s);
        const SampleContext baseline = now();
        reader->takeBaseline(baseline);
        ASSERT_TRUE(reader->hasMonitor());
        ASSERT_TRUE(monitor->query(10s));

        // Traffic that stays on this machine: over 127.0.0.1, and to the namespace's own address.
        Pair loopback;
        Pair ownAddress;
        ASSERT_TRUE(exchangeLocally(localhost, loopback, 20'000, 20'000));
        ASSERT_TRUE(exchangeLocally(nearEnd, ownAddress, 30'000, 30'000));

        // Traffic to the peer.
        int connection = -1;
        for (const auto deadline = std::chrono::steady_clock::now() + 10s;
             connection < 0 && std::chrono::steady_clock::now() < deadline;
             std::this_thread::sleep_for(50ms)) {
            connection = connectTo(farEnd, farPort);
        }
        ASSERT_GE(connection, 0);
        EXPECT_TRUE(sendBytes(connection, sent));
        EXPECT_TRUE(receiveBytes(connection, received));

        // Collect until the peer acknowledged everything.
        NetworkTrafficSource::TrafficByProcess total;
        for (const auto deadline = std::chrono::steady_clock::now() + 10s;
             std::chrono::steady_clock::now() < deadline; std::this_thread::sleep_for(20ms)) {
            const std::optional<NetworkTrafficSource::TrafficByProcess> traffic = monitor->query(10s);
            ASSERT_TRUE(traffic);
            for (const auto& [pid, bytes] : *traffic) {
                auto& entry = total[pid];
                if (entry.name.empty()) entry.name = bytes.name;
                entry.received += bytes.received;
                entry.sent += bytes.sent;
            }
            if (total[::getpid()].sent >= sent) break;
        }
        EXPECT_EQ(total, (NetworkTrafficSource::TrafficByProcess{
                             {::getpid(), NetworkTrafficLedger::Traffic{ownName(), received, sent}}}));

        // The reader's first sample sees the connection for the first time: its holder is looked
        // up before that answer, so its bytes, from its start, are in the window they flowed in,
        // and none are carried into the next.
        reader->setMinimumInterval(0s);
        std::this_thread::sleep_until(std::chrono::steady_clock::now() +
                                      (1100ms - (now().instant - baseline.instant)));
        const SampleContext first = now();
        const std::optional<sampling::NetworkProcessSample> sample = reader->sample(first);
        ASSERT_TRUE(sample);
        ASSERT_EQ(sample->top.size(), 1U);
        const double window = seconds(first.instant - baseline.instant);
        EXPECT_EQ(sample->top[0].id, ::getpid());
        EXPECT_EQ(sample->top[0].name, ownName());
        EXPECT_EQ(sample->top[0].processCount, 1);
        EXPECT_NEAR(sample->top[0].inRate * window, static_cast<double>(received), 1e-6);
        EXPECT_NEAR(sample->top[0].outRate * window, static_cast<double>(sent), 1e-6);
        EXPECT_DOUBLE_EQ(sample->attributedInRate, sample->top[0].inRate);
        std::this_thread::sleep_for(1100ms);
        const std::optional<sampling::NetworkProcessSample> next = reader->sample(now());
        ASSERT_TRUE(next);
        EXPECT_TRUE(next->top.empty());

        ::close(connection);
        EXPECT_TRUE(peer.finish());
    });
    inNamespace.join();
    if (!skipped.empty()) GTEST_SKIP() << skipped;
}

/// Moves `count` bytes from `from` to `to` in small steps, so neither side's buffers fill up.
bool relay(int from, int to, std::size_t count) {
    while (count > 0) {
        const std::size_t step = std::min<std::size_t>(count, 4096);
        if (!sendBytes(from, step) || !receiveBytes(to, step)) return false;
        count -= step;
    }
    return true;
}

/// A connection between two sockets of this process over `host`, with `count` bytes each way.
bool bounceLocally(std::uint32_t host, Pair& pair, std::size_t count) {
    return connectLocally(host, pair) && relay(pair.client, pair.server, count) &&
           relay(pair.server, pair.client, count);
}

/// A child process of the test, in the test's network namespace and named "vz-sender". Told to
/// go, it moves `loopback` bytes each way over 127.0.0.1 and over the namespace's own address,
/// sends `sent` bytes to the peer and reports; it keeps every connection open until told to end.
class Sender {
public:
    Sender(std::size_t loopback, std::size_t sent) : loopback_(loopback), sent_(sent) {}

    bool start() {
        return child_.start([this] { send(); });
    }
    pid_t pid() const { return child_.pid(); }
    bool go() { return child_.tell('g'); }
    /// Whether it sent everything (its last bytes may still wait in its socket's buffer).
    bool waitUntilSent() { return child_.hear('s'); }
    /// Ends the child and tells whether it exited cleanly.
    bool finish() { return child_.tell('e') && child_.finish(); }

private:
    void send() {
        ::prctl(PR_SET_NAME, "vz-sender", 0, 0, 0);
        if (!child_.await()) ::_exit(2);
        Pair loopback;
        Pair ownAddress;
        if (!bounceLocally(localhost, loopback, loopback_) || !bounceLocally(nearEnd, ownAddress, loopback_))
            ::_exit(3);
        int connection = -1;
        for (int attempt = 0; connection < 0 && attempt < 200; ++attempt) {
            connection = connectTo(farEnd, farPort);
            const timespec pause{0, 50'000'000};
            if (connection < 0) ::nanosleep(&pause, nullptr);
        }
        if (connection < 0 || !sendBytes(connection, sent_) || !child_.report('s')) ::_exit(4);
        if (!child_.await()) ::_exit(5);
    }

    std::size_t loopback_;
    std::size_t sent_;
    Child child_;
};

TEST(LinuxNetworkTrafficRealTime, AChildsTrafficToAnotherNamespaceIsListedUnderItAndItsLoopbackTrafficIsNot) {
    constexpr std::uint64_t sent = 8 << 20;
    constexpr std::size_t loopback = 256 << 10;  // counted, it would add 2 MiB
    std::string skipped;
    std::thread inNamespace([&] {
        if (::unshare(CLONE_NEWNET) != 0) {
            skipped = "cannot make a network namespace";
            return;
        }
        VethPeer peer(sent, 0);
        skipped = peer.start();
        if (!skipped.empty()) return;
        Sender sender(loopback, sent);
        ASSERT_TRUE(sender.start());
        const pid_t senderPID = sender.pid();

        std::unique_ptr<NetworkProcessProvider> reader = makeLinuxReaders().networkProcesses;
        reader->setAnswerTimeout(10s);
        reader->setMinimumInterval(0s);
        reader->setMinimumWindow(100ms);
        const SampleContext baseline = now();
        reader->takeBaseline(baseline);
        if (!reader->hasMonitor()) {
            skipped = "no TCP socket diagnostics on this kernel";
            return;
        }
        ASSERT_TRUE(sender.go());

        // Bytes per row name and all bytes attributed, summed over every sample since the baseline.
        std::map<std::string, std::uint64_t> byName;
        std::uint64_t attributed = 0;
        std::optional<std::int32_t> senderRow;
        ContinuousInstant lastRead = baseline.instant;
        const auto read = [&] {
            std::this_thread::sleep_for(150ms);
            const SampleContext context = now();
            const std::optional<sampling::NetworkProcessSample> sample = reader->sample(context);
            ASSERT_TRUE(sample);
            ASSERT_EQ(sample->timestamp, context.date) << "a fresh reading, not the cached one";
            const double window = seconds(context.instant - lastRead);
            lastRead = context.instant;
            for (const sampling::NetworkProcessUsage& row : sample->top) {
                byName[row.name] +=
                    static_cast<std::uint64_t>(std::llround((row.inRate + row.outRate) * window));
                if (row.name == "vz-sender") senderRow = row.id;
            }
            attributed += static_cast<std::uint64_t>(
                std::llround((sample->attributedInRate + sample->attributedOutRate) * window));
        };
        ASSERT_TRUE(sender.waitUntilSent());
        for (const auto deadline = std::chrono::steady_clock::now() + 20s;
             byName["vz-sender"] < sent && std::chrono::steady_clock::now() < deadline;) {
            read();
        }
        // A few more readings, and one after the child ended, add nothing.
        read();
        read();
        EXPECT_TRUE(sender.finish());
        read();

        EXPECT_EQ(senderRow, senderPID);
        EXPECT_GE(byName["vz-sender"], sent);
        EXPECT_LE(byName["vz-sender"], sent + sent / 10);
        EXPECT_EQ(attributed, byName["vz-sender"]) << "nothing else is attributed";
        EXPECT_TRUE(peer.finish());
    });
    inNamespace.join();
    if (!skipped.empty()) GTEST_SKIP() << skipped;
}

/// Bytes sent over `interface` of the calling thread's network namespace, from
/// /proc/thread-self/net/dev (headers included); nullopt when it is not listed.
std::optional<std::uint64_t> bytesSentOver(const std::string& interface) {
    std::ifstream dev("/proc/thread-self/net/dev");
    std::string line;
    while (std::getline(dev, line)) {
        const std::size_t colon = line.find(':');
        if (colon == std::string::npos) continue;
        const std::size_t start = line.find_first_not_of(' ');
        if (line.substr(start, colon - start) != interface) continue;
        std::istringstream fields(line.substr(colon + 1));
        std::uint64_t value = 0;
        for (int field = 0; field < 9 && fields >> value; ++field) {
        }
        return fields ? std::optional(value) : std::nullopt;  // the 9th: transmitted bytes
    }
    return std::nullopt;
}

TEST(LinuxNetworkTrafficRealTime, ATransferThatStartsMidRunIsAttributedInTheWindowsItFlowedIn) {
    constexpr int chunks = 160;  // 64 KiB every 10 ms: about 1.6 s at 6.5 MB/s
    constexpr std::size_t chunk = 64 << 10;
    std::string skipped;
    std::thread inNamespace([&] {
        if (::unshare(CLONE_NEWNET) != 0) {
            skipped = "cannot make a network namespace";
            return;
        }
        VethPeer peer(chunks * chunk, 0);
        skipped = peer.start();
        if (!skipped.empty()) return;
        Child sender;
        ASSERT_TRUE(sender.start([&] {
            ::prctl(PR_SET_NAME, "vz-paced", 0, 0, 0);
            if (!sender.await()) ::_exit(2);
            int connection = -1;
            for (int attempt = 0; connection < 0 && attempt < 200; ++attempt) {
                connection = connectTo(farEnd, farPort);
                const timespec pause{0, 50'000'000};
                if (connection < 0) ::nanosleep(&pause, nullptr);
            }
            if (connection < 0) ::_exit(3);
            for (int step = 0; step < chunks; ++step) {
                const timespec pause{0, 10'000'000};
                if (!sendBytes(connection, chunk)) ::_exit(4);
                ::nanosleep(&pause, nullptr);
            }
            if (!sender.report('s') || !sender.await()) ::_exit(5);
        }));

        std::unique_ptr<NetworkProcessProvider> reader = makeLinuxReaders().networkProcesses;
        reader->setAnswerTimeout(10s);
        reader->setMinimumInterval(0s);
        reader->setMinimumWindow(100ms);
        // The link's counter is read just before and just after each read of the connections: on
        // a busy machine the read may come a while after the first, with the transfer still going.
        std::optional<std::uint64_t> lastBefore = bytesSentOver("vz-near");
        ASSERT_TRUE(lastBefore);
        SampleContext last = now();
        reader->takeBaseline(last);
        ASSERT_TRUE(reader->hasMonitor());
        std::uint64_t lastAfter = bytesSentOver("vz-near").value_or(0);

        // The transfer starts 0.2 s into the first window; windows of 0.5 s until after its end.
        bool started = false;
        int window = 0;
        for (; window < 6; ++window) {
            if (window == 0) {
                std::this_thread::sleep_for(200ms);
                ASSERT_TRUE(sender.tell('g'));
                std::this_thread::sleep_for(300ms);
            } else {
                std::this_thread::sleep_for(500ms);
            }
            const std::uint64_t before = bytesSentOver("vz-near").value_or(0);
            const SampleContext context = now();
            const std::optional<sampling::NetworkProcessSample> sample = reader->sample(context);
            ASSERT_TRUE(sample);
            const std::uint64_t after = bytesSentOver("vz-near").value_or(0);
            const double length = seconds(context.instant - last.instant);
            double attributed = 0;
            for (const sampling::NetworkProcessUsage& row : sample->top)
                if (row.id == sender.pid()) attributed = row.outRate * length;
            // What the link surely carried in the window, and what it may have.
            const double atLeast = before > lastAfter ? static_cast<double>(before - lastAfter) : 0.0;
            const double atMost = static_cast<double>(after - *lastBefore);
            last = context;
            lastBefore = before;
            lastAfter = after;
            SCOPED_TRACE("window " + std::to_string(window) + ": " + std::to_string(attributed) +
                         " attributed, " + std::to_string(atLeast) + " to " + std::to_string(atMost) +
                         " sent over the veth pair");
            EXPECT_LE(attributed, atMost * 1.15) << "never more than the link carried";
            if (!started && atLeast > 100'000) {
                started = true;
                EXPECT_GE(attributed, atLeast * 0.85) << "the first window holds the bytes it carried";
            }
        }
        EXPECT_TRUE(started);
        EXPECT_TRUE(sender.hear('s'));
        EXPECT_TRUE(sender.tell('e'));
        EXPECT_TRUE(sender.finish());
        EXPECT_TRUE(peer.finish());
    });
    inNamespace.join();
    if (!skipped.empty()) GTEST_SKIP() << skipped;
}

/// A child process of the test, in the test's network namespace and named "vz-download": each
/// time it is told to go, it downloads from the peer until the peer closes, then closes too.
class Downloader {
public:
    bool start() {
        return child_.start([this] { download(); });
    }
    pid_t pid() const { return child_.pid(); }
    /// Starts the next download and waits until it is connected.
    bool go() { return child_.tell('g') && child_.hear('c'); }
    /// Waits until the download ended and its socket is closed.
    bool waitUntilDone() { return child_.hear('d'); }
    bool finish() { return child_.tell('e') && child_.finish(); }

private:
    void download() {
        ::prctl(PR_SET_NAME, "vz-download", 0, 0, 0);
        for (;;) {
            if (child_.order() != 'g') return;
            int connection = -1;
            for (int attempt = 0; connection < 0 && attempt < 200; ++attempt) {
                connection = connectTo(farEnd, farPort);
                const timespec pause{0, 50'000'000};
                if (connection < 0) ::nanosleep(&pause, nullptr);
            }
            if (connection < 0 || !child_.report('c')) ::_exit(3);
            char chunk[4096];
            while (::recv(connection, chunk, sizeof chunk, 0) > 0) {
            }
            ::close(connection);
            if (!child_.report('d')) ::_exit(4);
        }
    }
    Child child_;
};

TEST(LinuxNetworkTrafficRealTime, ShortDownloadsAreCountedWithTheirLastBytesWhereEndsAreHeard) {
    constexpr int downloads = 5;
    constexpr std::size_t bytes = 300 * 4096;  // 1.2 MB in 0.3 s each
    std::string skipped;
    std::thread inNamespace([&] {
        if (::unshare(CLONE_NEWNET) != 0) {
            skipped = "cannot make a network namespace";
            return;
        }
        {
            LinuxNetworkFlowSource probe;
            if (!probe.open() || !probe.hearsEnds()) {
                skipped = "this kernel does not let the process hear ended connections";
                return;
            }
        }
        VethPeer peer(VethPeer::Downloads{downloads, bytes, 300ms});
        skipped = peer.start();
        if (!skipped.empty()) return;
        Downloader downloader;
        ASSERT_TRUE(downloader.start());

        std::unique_ptr<NetworkProcessProvider> reader = makeLinuxReaders().networkProcesses;
        // A download's bytes go to the downloader only when the read in its middle finds the
        // holder; a lookup cut by the deadline leaves them nobody's. The first lookup reads every
        // process of the machine on a thread of lower priority, which a busy machine starves for
        // seconds, so the reads may take as long as that needs.
        reader->setAnswerTimeout(120s);
        reader->setMinimumInterval(0s);
        reader->setMinimumWindow(50ms);
        const SampleContext baseline = now();
        reader->takeBaseline(baseline);
        ASSERT_TRUE(reader->hasMonitor());

        std::uint64_t attributedToDownloader = 0;
        std::uint64_t attributed = 0;
        ContinuousInstant lastRead = baseline.instant;
        const auto read = [&] {
            const SampleContext context = now();
            const std::optional<sampling::NetworkProcessSample> sample = reader->sample(context);
            ASSERT_TRUE(sample);
            const double window = seconds(context.instant - lastRead);
            lastRead = context.instant;
            for (const sampling::NetworkProcessUsage& row : sample->top) {
                if (row.id == downloader.pid())
                    attributedToDownloader += static_cast<std::uint64_t>(std::llround(row.inRate * window));
            }
            attributed += static_cast<std::uint64_t>(std::llround(sample->attributedInRate * window));
        };
        // One read in the middle of each download: without the ends, the half after it is lost.
        for (int download = 0; download < downloads; ++download) {
            std::this_thread::sleep_for(60ms);
            ASSERT_TRUE(downloader.go());
            ASSERT_TRUE(peer.waitUntilHalfway());
            read();
            ASSERT_TRUE(peer.goOn());
            ASSERT_TRUE(downloader.waitUntilDone());
        }
        std::this_thread::sleep_for(100ms);
        read();
        std::this_thread::sleep_for(100ms);
        read();
        EXPECT_TRUE(downloader.finish());

        constexpr std::uint64_t total = downloads * bytes;
        EXPECT_GE(attributedToDownloader, total * 8 / 10) << "of " << total;
        EXPECT_LE(attributedToDownloader, total + total * 15 / 100) << "of " << total;
        EXPECT_EQ(attributed, attributedToDownloader) << "nothing else is attributed";
        EXPECT_TRUE(peer.finish());
    });
    inNamespace.join();
    if (!skipped.empty()) GTEST_SKIP() << skipped;
}

}  // namespace linux_network_traffic_real_time_tests
}  // namespace varnel
