/*
 * Tests checkPeer by spawning a Python client that connects to a socket in a temporary folder and
 * waits until the server closes its end. The fixture accepts that connection and passes it to
 * checkPeer with the expected application path, and it requires any result to carry the client's
 * pid. A result is expected only when the client runs the configured executable from a trustworthy
 * place. Copies of the interpreter in folders with chosen permissions, and one copy removed while
 * it runs, supply the refused cases.
 */
#include "Platform/Service/PeerCheck.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>

#include "Platform/Service/ListeningSocket.h"
#include "Platform/Service/Tests/Support/ServiceTestSupport.h"

namespace varnel {
namespace peer_check_tests {

namespace fs = std::filesystem;

// Connects to the socket at argv[1] and waits until the other end closes.
constexpr const char* clientScript =
    "import socket,sys\ns=socket.socket(socket.AF_UNIX)\ns.connect(sys.argv[1])\ns.recv(1)\n";

class PeerCheckTests : public ::testing::Test {
protected:
    void SetUp() override {
        // A copy of the interpreter outside /usr finds its library there.
        setenv("PYTHONHOME", "/usr", 1);
        socketPath_ = (folder_.path() / "helper.sock").string();
        auto listener = listeningSocket(socketPath_);
        ASSERT_TRUE(listener) << listener.error();
        listener_ = *listener;
    }
    void TearDown() override { close(listener_); }

    /// Runs `program` as a client with `uid`, checks the connection against `applicationPath`.
    std::optional<PeerCredentials> check(const std::string& program, const std::string& applicationPath,
                                         uid_t uid = 0, const fs::path& removeAfterStart = {}) {
        // The script goes in as the -c argument with the socket path after it. A uid of 0 runs the
        // client as root.
        const pid_t pid = testing::spawn(program, {"-c", clientScript, socketPath_}, uid);
        pollfd entry{.fd = listener_, .events = POLLIN, .revents = 0};
        // This waits at most 10 s for the client's connection to arrive.
        EXPECT_EQ(poll(&entry, 1, 10'000), 1);
        const int connection = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        EXPECT_GE(connection, 0);
        // The executable is deleted after the client started but before the check, which is the
        // case that refuses a removed executable.
        if (!removeAfterStart.empty()) fs::remove(removeAfterStart);
        auto result = checkPeer(connection, applicationPath);
        // Closing the connection ends the client's recv, so waitFor can collect an exit status of
        // 0.
        close(connection);
        EXPECT_EQ(testing::waitFor(pid), 0);
        if (result) {
            EXPECT_EQ(result->pid, pid);
        }
        return result;
    }

    fs::path copyOfPython(mode_t folderMode, const char* name) {
        const auto folder = folder_.path() / name;
        fs::create_directory(folder);
        // The folder's mode decides whether others may write where the copy lives; 0777 lets them.
        fs::permissions(folder, fs::perms(folderMode));
        const auto copy = folder / "python3";
        fs::copy_file(testing::python3Path(), copy);
        return copy;
    }

    testing::TemporaryFolder folder_;
    std::string socketPath_;
    int listener_ = -1;
};

TEST_F(PeerCheckTests, AcceptsTheApplicationWhateverItsUid) {
    const auto python = testing::python3Path();
    const auto root = check(python, python);
    ASSERT_TRUE(root);
    EXPECT_EQ(root->uid, 0u);
    const auto nobody = check(python, python, 65534);
    ASSERT_TRUE(nobody);
    EXPECT_EQ(nobody->uid, 65534u);
    EXPECT_EQ(nobody->gid, 65534u);
}

TEST_F(PeerCheckTests, RefusesAnotherExecutableAnUntrustedCopyAndARemovedOne) {
    const auto python = testing::python3Path();
    EXPECT_FALSE(check(python, fs::canonical("/proc/self/exe").string())) << "another executable";

    const auto trusted = copyOfPython(0755, "trusted");
    EXPECT_TRUE(check(trusted.string(), trusted.string())) << "a trusted copy";
    // The original interpreter is the one running, but the configured path names the copy, so the
    // two differ.
    EXPECT_FALSE(check(python, trusted.string())) << "the original, not the configured copy";

    const auto open = copyOfPython(0777, "open");
    EXPECT_FALSE(check(open.string(), open.string())) << "a copy in a folder writable by others";

    const auto removed = copyOfPython(0755, "removed");
    EXPECT_FALSE(check(removed.string(), removed.string(), 0, removed)) << "an executable removed";
}

}  // namespace peer_check_tests
}  // namespace varnel
