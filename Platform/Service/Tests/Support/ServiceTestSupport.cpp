/*
 * Test helpers that start processes and act as socket clients of a service under test, each client
 * a forked child that can first drop to a given uid. Argument vectors, socket addresses and
 * environment strings are built before fork, so the child side makes only system calls.
 * IdleConnections talks to its child over two pipes: the constructor blocks on the ready pipe
 * until the child has connected, and ends() reads a four-number report the child writes once every
 * connection has ended or 30 s have passed. The other client helpers report their results as exit
 * codes that waitFor reads back.
 */
#include "Platform/Service/Tests/Support/ServiceTestSupport.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <poll.h>
#include <signal.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <stdexcept>

namespace varnel::testing {

TemporaryFolder::TemporaryFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "varnel-service-XXXXXX").string();
    // mkdtemp replaces the trailing XXXXXX in place, so pattern holds the created name afterwards.
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
    // mkdtemp creates the folder as 0700; 0755 lets a child that dropped to another uid reach
    // paths inside it.
    std::filesystem::permissions(path_, std::filesystem::perms(0755));
}

TemporaryFolder::~TemporaryFolder() {
    std::error_code ignored;
    // The error_code overload keeps the destructor from throwing.
    std::filesystem::remove_all(path_, ignored);
}

std::string python3Path() { return std::filesystem::canonical("/usr/bin/python3").string(); }

pid_t spawn(const std::string& program, const std::vector<std::string>& arguments, uid_t uid) {
    std::vector<char*> argv;
    // Pointers into the caller's strings, gathered before fork so the child allocates nothing.
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const auto& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        // The group is dropped before the uid, since afterwards the process could no longer change
        // its gid; 126 tells a failed drop apart from a failed exec (127), and uid 0 keeps the
        // current identity.
        if (uid != 0 && (setresgid(uid, uid, uid) != 0 || setresuid(uid, uid, uid) != 0)) _exit(126);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    return pid;
}

pid_t spawnWithStandardError(const std::string& program, const std::vector<std::string>& arguments,
                             int standardError) {
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const auto& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        // dup2 clears close-on-exec on descriptor 2, so the program keeps it.
        dup2(standardError, 2);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    return pid;
}

int waitFor(pid_t pid) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
    }
    // A child killed by SIGKILL (9), for example, gives 137.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

void closeInheritedDescriptors(std::initializer_list<int> keep) {
    // The kept descriptors in rising order (each put in its place as it comes: nothing is allocated
    // between fork and exec), then the ranges between them closed.
    std::array<unsigned, 8> kept{};
    std::size_t count = 0;
    for (const int fd : keep) {
        if (fd <= 2 || count == kept.size()) continue;
        std::size_t at = count++;
        // An insertion sort; keep {7, 4} leaves kept as [4, 7].
        for (; at > 0 && kept[at - 1] > static_cast<unsigned>(fd); --at)
            kept[at] = kept[at - 1];
        kept[at] = static_cast<unsigned>(fd);
    }
    unsigned from = 3;
    for (std::size_t i = 0; i < count; ++i) {
        // With kept [4, 7] this closes 3, then 5 to 6, and the call after the loop closes 8
        // upward; neighbours such as 4 and 5 close nothing between them.
        if (kept[i] > from) close_range(from, kept[i] - 1, 0);
        from = kept[i] + 1;
    }
    close_range(from, ~0U, 0);
}

pid_t startSocketActivated(const std::string& program, const std::vector<std::string>& arguments,
                           int listener, int log, const std::string& bus) {
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const auto& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    const std::string busVariable = "DBUS_SYSTEM_BUS_ADDRESS=" + bus;
    // Room for the 11-character prefix plus the digits the child writes in.
    char listenPid[32] = "LISTEN_PID=";
    const pid_t pid = fork();
    if (pid != 0) return pid;
    // dup2 onto itself would keep close-on-exec.
    if (listener == 3)
        fcntl(3, F_SETFD, 0);
    else
        dup2(listener, 3);
    dup2(log, 2);
    // The child's own pid in decimal, without allocating.
    char digits[16];
    int count = 0;
    // Digits come out least significant first and are copied back reversed: 1234 gives "4321",
    // then "LISTEN_PID=1234".
    for (pid_t rest = getpid(); rest > 0; rest /= 10)
        digits[count++] = static_cast<char>('0' + rest % 10);
    char* end = listenPid + 11;
    while (count > 0)
        *end++ = digits[--count];
    *end = '\0';
    char* environment[] = {listenPid, const_cast<char*>("LISTEN_FDS=1"),
                           const_cast<char*>(busVariable.c_str()), nullptr};
    // Only these three variables reach the service; nothing of the test's environment does.
    execve(argv[0], argv.data(), environment);
    _exit(127);
}

int connectTo(const std::string& path) {
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // Copies one byte less than sun_path holds, so the zeroed last byte ends the name; longer
    // paths are cut.
    path.copy(address.sun_path, sizeof address.sun_path - 1);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

int bytesAnotherExecutableGets(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::string hex;
    for (const auto byte : bytes) {
        // High nibble first, so 0xA7 becomes "a7" for bytes.fromhex in the script.
        hex.push_back("0123456789abcdef"[byte >> 4]);
        hex.push_back("0123456789abcdef"[byte & 15]);
    }
    // The exit code is the received byte count capped at 100 to fit a status; a reset or broken
    // pipe counts as 0 bytes.
    const std::string script =
        "import socket,sys\ns=socket.socket(socket.AF_UNIX)\ns.connect(sys.argv[1])\ntry:\n"
        "    s.sendall(bytes.fromhex(sys.argv[2]))\n    sys.exit(min(len(s.recv(65536)), 100))\n"
        "except (ConnectionResetError, BrokenPipeError):\n    sys.exit(0)\n";
    const int status = waitFor(spawn("/usr/bin/python3", {"-c", script, path, hex}));
    // Statuses of 128 and up mean a signal ended python, per waitFor.
    return status < 128 ? status : -1;
}

namespace {

// Bounds both the requested count and the child's static pollfd array.
constexpr int maximumIdleConnections = 512;

sockaddr_un addressOf(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    path.copy(address.sun_path, std::min(path.size(), sizeof address.sun_path - 1));
    return address;
}

long long millisecondsNow() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1'000'000;
}

}  // namespace

IdleConnections::IdleConnections(const std::string& path, uid_t uid, int count) {
    count = std::min(count, maximumIdleConnections);
    const auto address = addressOf(path);
    int ready[2];
    int report[2];
    // On failure pid_ and report_ stay -1, and ends() then returns an empty Ends.
    if (pipe2(ready, O_CLOEXEC) != 0 || pipe2(report, O_CLOEXEC) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
        // Only the two write ends survive, so no copy of a server's socket keeps a connection
        // alive.
        closeInheritedDescriptors({ready[1], report[1]});
        // Static storage, so the child allocates nothing for it.
        static std::array<pollfd, maximumIdleConnections> fds{};
        if (uid != 0 && (setresgid(uid, uid, uid) != 0 || setresuid(uid, uid, uid) != 0)) _exit(2);
        int connected = 0;
        // Failed connects are not counted, so connected can be less than count.
        for (int i = 0; i < count; ++i) {
            const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            if (fd >= 0 && connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
                fds[static_cast<std::size_t>(connected++)] = pollfd{.fd = fd, .events = POLLIN, .revents = 0};
            } else if (fd >= 0) {
                close(fd);
            }
        }
        // Taken after the last connect: last and closedAtOnce are measured from here.
        const long long start = millisecondsNow();
        (void)!write(ready[1], &connected, sizeof connected);
        int open = connected;
        int closedAtOnce = 0;
        long long last = -1;
        long long lastAt = -1;
        while (open > 0 && millisecondsNow() - start < 30'000) {
            // The 200 ms timeout rechecks the 30 s limit even when nothing happens.
            if (poll(fds.data(), static_cast<nfds_t>(connected), 200) <= 0) continue;
            for (int i = 0; i < connected; ++i) {
                auto& entry = fds[static_cast<std::size_t>(i)];
                if (entry.fd < 0 || entry.revents == 0) continue;
                char byte = 0;
                // A received byte is data, not an end; only end-of-stream or an error counts as a
                // close.
                if (recv(entry.fd, &byte, 1, MSG_DONTWAIT) > 0) continue;
                close(entry.fd);
                entry.fd = -1;
                --open;
                lastAt = millisecondsNow();
                last = lastAt - start;
                if (last <= 2000) ++closedAtOnce;
            }
        }
        // -1 marks last and lastAt as unknown when some connection was still open.
        const long long result[4] = {connected, closedAtOnce, open == 0 ? last : -1, open == 0 ? lastAt : -1};
        (void)!write(report[1], result, sizeof result);
        // Waits for the destructor's SIGKILL.
        pause();
        _exit(0);
    }
    // Without the child's write ends open here, a read gets end-of-file if the child dies before
    // writing.
    close(ready[1]);
    close(report[1]);
    int connected = 0;
    (void)!read(ready[0], &connected, sizeof connected);
    close(ready[0]);
    report_ = report[0];
}

IdleConnections::~IdleConnections() {
    if (pid_ > 0) {
        // SIGKILL because the child sits in pause; waitFor then reaps it.
        kill(pid_, SIGKILL);
        waitFor(pid_);
    }
    if (report_ >= 0) close(report_);
}

IdleConnections::Ends IdleConnections::ends() {
    long long result[4] = {0, 0, -1, -1};
    // Blocks until the child reports; a short read gives a default Ends with connected 0.
    if (report_ < 0 || read(report_, result, sizeof result) != static_cast<ssize_t>(sizeof result)) return {};
    Ends ends;
    ends.connected = static_cast<int>(result[0]);
    ends.closedAtOnce = static_cast<int>(result[1]);
    if (result[2] >= 0) ends.last = std::chrono::milliseconds(result[2]);
    // The same clock as steady_clock's, in whole milliseconds: never later than the close.
    if (result[3] >= 0)
        ends.lastAt = std::chrono::steady_clock::time_point(std::chrono::milliseconds(result[3]));
    return ends;
}

pid_t exchangeAs(const std::string& path, uid_t uid, const std::vector<Exchange>& exchanges, int ready) {
    const auto address = addressOf(path);
    const pid_t pid = fork();
    if (pid != 0) return pid;
    closeInheritedDescriptors({ready});
    if (uid != 0 && (setresgid(uid, uid, uid) != 0 || setresuid(uid, uid, uid) != 0)) _exit(2);
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // A failed socket (-1) also fails connect here, giving exit 3.
    if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) _exit(3);
    static std::uint8_t buffer[65'536];
    for (const auto& exchange : exchanges) {
        if (exchange.pause.count() > 0) {
            // 1500 ms becomes 1 s and 500,000,000 ns.
            const timespec pause{.tv_sec = exchange.pause.count() / 1000,
                                 .tv_nsec = (exchange.pause.count() % 1000) * 1'000'000};
            nanosleep(&pause, nullptr);
        }
        // MSG_NOSIGNAL turns a closed peer into exit 4 instead of a SIGPIPE death.
        if (send(fd, exchange.request.data(), exchange.request.size(), MSG_NOSIGNAL) < 0) _exit(4);
        std::size_t got = 0;
        // A stream recv can return part of a reply, and asking for no more than the rest leaves
        // later bytes for the next exchange.
        while (got < exchange.reply.size() && got < sizeof buffer) {
            const auto count = recv(fd, buffer + got, exchange.reply.size() - got, 0);
            if (count <= 0) _exit(5);
            got += static_cast<std::size_t>(count);
        }
        if (got != exchange.reply.size() || std::memcmp(buffer, exchange.reply.data(), got) != 0) _exit(6);
    }
    if (ready < 0) _exit(0);
    const char byte = 1;
    (void)!write(ready, &byte, 1);
    // pause returns after any handled signal, so it is repeated.
    while (true)
        pause();
}

pid_t sendEachTimeAs(const std::string& path, uid_t uid, const std::vector<std::uint8_t>& bytes, int times) {
    const auto address = addressOf(path);
    const pid_t pid = fork();
    if (pid != 0) return pid;
    closeInheritedDescriptors();
    if (uid != 0 && (setresgid(uid, uid, uid) != 0 || setresuid(uid, uid, uid) != 0)) _exit(2);
    for (int i = 0; i < times; ++i) {
        const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) _exit(3);
        (void)!send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        std::uint8_t byte = 0;
        // End-of-stream (0) or an error passes; any byte exits 6.
        if (recv(fd, &byte, 1, 0) > 0) _exit(6);
        close(fd);
    }
    _exit(0);
}

}  // namespace varnel::testing
