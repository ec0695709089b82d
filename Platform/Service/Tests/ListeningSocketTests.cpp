#include "Platform/Service/ListeningSocket.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <fstream>
#include <thread>
#include <vector>

#include "Platform/Service/Tests/Support/ServiceTestSupport.h"

namespace varnel {
namespace listening_socket_tests {

namespace fs = std::filesystem;

/// Connects to `path`: 0 when taken, else the error.
int connectionError(const std::string& path) {
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    path.copy(address.sun_path, sizeof address.sun_path - 1);
    const int error =
        connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 ? 0 : errno;
    close(fd);
    return error;
}

TEST(ListeningSocket, ReplacesAStaleFileAndLeavesOnlyTheSocketOpenToEveryone) {
    testing::TemporaryFolder folder;
    const auto path = (folder.path() / "helper.sock").string();
    std::ofstream(path) << "left by a crash";
    const auto listener = listeningSocket(path);
    ASSERT_TRUE(listener) << listener.error();
    struct stat status {};
    ASSERT_EQ(stat(path.c_str(), &status), 0);
    EXPECT_TRUE(S_ISSOCK(status.st_mode));
    EXPECT_EQ(status.st_mode & 07777, 0666u);
    EXPECT_EQ(connectionError(path), 0);
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.path()), fs::directory_iterator()), 1);
    close(*listener);
}

TEST(ListeningSocket, APathThatExistsIsAlreadyListening) {
    // A client that waits for the path to exist and connects at once is never refused: the socket
    // appears under its name only once it listens. Each round has a path of its own and starts
    // once the client has tried the last one.
    testing::TemporaryFolder folder;
    constexpr int rounds = 1000;
    const auto path = [&](int round) { return (folder.path() / (std::to_string(round) + ".sock")).string(); };
    std::atomic<int> tried = 0;
    std::vector<int> errors(rounds, -1);
    std::thread client([&] {
        for (int round = 0; round < rounds; ++round) {
            const auto name = path(round);
            while (access(name.c_str(), F_OK) != 0) {
            }
            errors[static_cast<std::size_t>(round)] = connectionError(name);
            tried = round + 1;
        }
    });
    std::vector<int> listeners;
    for (int round = 0; round < rounds; ++round) {
        const auto listener = listeningSocket(path(round));
        if (!listener) {
            ADD_FAILURE() << listener.error();
            std::ofstream(path(round)) << "";  // the client goes on
        }
        listeners.push_back(listener.value_or(-1));
        while (tried <= round && listener) {
        }
    }
    client.join();
    for (const int listener : listeners)
        close(listener);
    EXPECT_EQ(std::count(errors.begin(), errors.end(), 0), rounds);
}

/// The pid the kernel names as the writer of the next piece read from `fd` (0: none named).
pid_t writerOfNextPiece(int fd) {
    char byte = 0;
    iovec vector{.iov_base = &byte, .iov_len = 1};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(ucred))] = {};
    msghdr message{};
    message.msg_iov = &vector;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    if (recvmsg(fd, &message, 0) != 1) return -1;
    for (auto* header = CMSG_FIRSTHDR(&message); header != nullptr; header = CMSG_NXTHDR(&message, header))
        if (header->cmsg_level == SOL_SOCKET && header->cmsg_type == SCM_CREDENTIALS) {
            ucred credentials{};
            std::memcpy(&credentials, CMSG_DATA(header), sizeof credentials);
            return credentials.pid;
        }
    return 0;
}

TEST(ListeningSocket, EveryPieceOfAConnectionNamesItsWriterFromItsFirstByte) {
    // A client connects before the server took up the socket (as the application does while the
    // helper starts), and writes before its accept, between the accept and the server's request
    // for the writers, or after it: each piece names the client.
    testing::TemporaryFolder folder;
    const auto path = (folder.path() / "helper.sock").string();
    const auto listener = listeningSocket(path);
    ASSERT_TRUE(listener) << listener.error();
    for (const int writtenAt : {0, 1, 2}) {
        const int client = testing::connectTo(path);
        ASSERT_GE(client, 0);
        const auto write = [&](int step) {
            if (step == writtenAt) ASSERT_EQ(send(client, "r", 1, MSG_NOSIGNAL), 1);
        };
        write(0);
        const int accepted = accept4(*listener, nullptr, nullptr, SOCK_CLOEXEC);
        ASSERT_GE(accepted, 0);
        write(1);
        const int on = 1;
        ASSERT_EQ(setsockopt(accepted, SOL_SOCKET, SO_PASSCRED, &on, sizeof on), 0);
        write(2);
        EXPECT_EQ(writerOfNextPiece(accepted), getpid()) << "written at step " << writtenAt;
        close(accepted);
        close(client);
    }
    close(*listener);
}

TEST(ListeningSocket, AFailureNamesThePathAndLeavesNothing) {
    testing::TemporaryFolder folder;
    const auto missing = (folder.path() / "gone" / "helper.sock").string();
    const auto result = listeningSocket(missing);
    ASSERT_FALSE(result);
    EXPECT_NE(result.error().find(missing), std::string::npos) << result.error();
    EXPECT_FALSE(listeningSocket(std::string(200, 'x')));
    EXPECT_FALSE(listeningSocket(""));
    EXPECT_TRUE(fs::is_empty(folder.path()));
}

}  // namespace listening_socket_tests
}  // namespace varnel
