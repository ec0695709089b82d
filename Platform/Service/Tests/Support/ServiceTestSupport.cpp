#include "Platform/Service/Tests/Support/ServiceTestSupport.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>

namespace varnel::testing {

TemporaryFolder::TemporaryFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "varnel-service-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
    std::filesystem::permissions(path_, std::filesystem::perms(0755));
}

TemporaryFolder::~TemporaryFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::string python3Path() { return std::filesystem::canonical("/usr/bin/python3").string(); }

pid_t spawn(const std::string& program, const std::vector<std::string>& arguments, uid_t uid) {
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const auto& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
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
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

pid_t startSocketActivated(const std::string& program, const std::vector<std::string>& arguments,
                           int listener, int log, const std::string& bus) {
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const auto& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    const std::string busVariable = "DBUS_SYSTEM_BUS_ADDRESS=" + bus;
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
    for (pid_t rest = getpid(); rest > 0; rest /= 10)
        digits[count++] = static_cast<char>('0' + rest % 10);
    char* end = listenPid + 11;
    while (count > 0)
        *end++ = digits[--count];
    *end = '\0';
    char* environment[] = {listenPid, const_cast<char*>("LISTEN_FDS=1"),
                           const_cast<char*>(busVariable.c_str()), nullptr};
    execve(argv[0], argv.data(), environment);
    _exit(127);
}

int connectTo(const std::string& path) {
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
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
        hex.push_back("0123456789abcdef"[byte >> 4]);
        hex.push_back("0123456789abcdef"[byte & 15]);
    }
    const std::string script =
        "import socket,sys\ns=socket.socket(socket.AF_UNIX)\ns.connect(sys.argv[1])\ntry:\n"
        "    s.sendall(bytes.fromhex(sys.argv[2]))\n    sys.exit(min(len(s.recv(65536)), 100))\n"
        "except (ConnectionResetError, BrokenPipeError):\n    sys.exit(0)\n";
    const int status = waitFor(spawn("/usr/bin/python3", {"-c", script, path, hex}));
    return status < 128 ? status : -1;
}

}  // namespace varnel::testing
