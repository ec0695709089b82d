/*
 * Tests LinuxNetworkFlowSource::findOwners, which maps socket inodes to a holding process by
 * reading fd links of the form socket:[inode] under proc, in a fixture tree or the real /proc.
 * Names come from comm, with the trailing newline dropped and invalid UTF-8 replaced. A process
 * without comm gets an empty name. One source is reused across calls to show that later lookups
 * see processes and sockets that changed since the last one, even in fd slots whose folder looks
 * unchanged. A deadline already past makes a call return false before reading anything.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "Platform/Linux/LinuxNetworkFlowSource.h"
#include "Platform/Linux/Tests/Support/FixtureTree.h"

namespace varnel {
namespace linux_network_flow_source_tests {

namespace fs = std::filesystem;

/// A process folder with a name and file links ("fd number" → link target).
void addProcess(const test::FixtureTree& tree, const std::string& pid, std::string_view comm,
                const std::vector<std::pair<std::string, std::string>>& links) {
    // An empty comm leaves the file out, so that process has no name to read.
    if (!comm.empty()) tree.write("proc/" + pid + "/comm", comm);
    const fs::path fds = fs::path(tree.root()) / "proc" / pid / "fd";
    fs::create_directories(fds);
    // Each link is a symlink named by fd number; only its target text is used, and the target need
    // not exist.
    for (const auto& [fd, target] : links)
        fs::create_symlink(target, fds / fd);
}

// Inodes 999 and 0 match no link and are left out, and the duplicate 555 yields one entry. The
// entries self and abc, which are not pids, and the pid with no fd folder do not disturb the scan.
TEST(LinuxNetworkFlowSourceTests, FindsTheLowestProcessHoldingEachSocketWithItsName) {
    test::FixtureTree tree;
    addProcess(tree, "300", "nginx\n", {{"0", "/dev/null"}, {"3", "socket:[555]"}, {"4", "socket:[666]"}});
    // sshd's pipe:[555] is not a socket link; its fd 9 is what makes pid 25 a holder of 555.
    addProcess(tree, "25", "sshd\n", {{"1", "pipe:[555]"}, {"9", "socket:[555]"}});
    addProcess(tree, "4000", "bad\xff\n", {{"7", "socket:[777]"}});
    addProcess(tree, "41", "", {{"5", "socket:[888]"}});  // no comm file: empty name
    addProcess(tree, "5", "init\n", {});
    tree.write("proc/self/comm", "self\n");
    tree.write("proc/abc/comm", "abc\n");
    tree.write("proc/6/comm", "no-fd-folder\n");

    LinuxNetworkFlowSource source(tree.root());
    std::map<std::uint64_t, SocketOwner> owners;
    const std::vector<std::uint64_t> inodes{777, 555, 666, 999, 888, 0, 555};
    // True means the scan finished before the deadline.
    EXPECT_TRUE(source.findOwners(inodes, owners, ContinuousInstant::max()));
    ASSERT_EQ(owners.size(), 4U);
    EXPECT_EQ(owners.at(555).pid, 25);
    EXPECT_EQ(owners.at(555).name, "sshd");
    EXPECT_EQ(owners.at(666).pid, 300);
    EXPECT_EQ(owners.at(666).name, "nginx");
    EXPECT_EQ(owners.at(777).pid, 4000);
    EXPECT_EQ(owners.at(777).name, "bad\xEF\xBF\xBD");
    EXPECT_EQ(owners.at(888).pid, 41);
    EXPECT_EQ(owners.at(888).name, "");

    std::map<std::uint64_t, SocketOwner> none;
    // An empty inode list is a successful call that adds nothing.
    EXPECT_TRUE(source.findOwners({}, none, ContinuousInstant::max()));
    EXPECT_TRUE(none.empty());
    // A root with no proc folder finds no owner; the return value is not checked here.
    LinuxNetworkFlowSource missing(tree.root() + "/nowhere");
    missing.findOwners(inodes, none, ContinuousInstant::max());
    EXPECT_TRUE(none.empty());
}

TEST(LinuxNetworkFlowSourceTests, LaterLookupsSeeSocketsOpenedClosedAndHandedOverSinceAndStopAtTheDeadline) {
    test::FixtureTree tree;
    addProcess(tree, "300", "nginx\n", {{"3", "socket:[555]"}});
    addProcess(tree, "400", "curl\n", {{"3", "socket:[666]"}});
    LinuxNetworkFlowSource source(tree.root());

    std::map<std::uint64_t, SocketOwner> owners;
    const std::vector<std::uint64_t> first{555};
    // ContinuousInstant::min() is already past, so nothing is read and owners stays empty.
    EXPECT_FALSE(source.findOwners(first, owners, ContinuousInstant::min()))
        << "nothing read before the deadline";
    EXPECT_TRUE(owners.empty());
    EXPECT_TRUE(source.findOwners(first, owners, ContinuousInstant::max()));
    EXPECT_EQ(owners.at(555).pid, 300);

    // 300 opens 777; 400 ends and a new process 20 holds 666 (lower id) and 888.
    fs::create_symlink("socket:[777]", fs::path(tree.root()) / "proc/300/fd/4");
    fs::remove_all(fs::path(tree.root()) / "proc/400");
    addProcess(tree, "20", "sshd\n", {{"5", "socket:[666]"}, {"6", "socket:[888]"}});
    owners.clear();
    const std::vector<std::uint64_t> next{555, 666, 777, 888, 999};
    EXPECT_TRUE(source.findOwners(next, owners, ContinuousInstant::max()));
    ASSERT_EQ(owners.size(), 4U) << "999 is held by nobody";
    EXPECT_EQ(owners.at(555).pid, 300);
    EXPECT_EQ(owners.at(666).pid, 20);
    EXPECT_EQ(owners.at(666).name, "sshd");
    EXPECT_EQ(owners.at(777).pid, 300);
    EXPECT_EQ(owners.at(888).pid, 20);
}

TEST(LinuxNetworkFlowSourceTests, FindsSocketsOpenedWhereTheFdFolderLooksUnchanged) {
    // A process that closes a socket and opens another in its slot leaves its fd folder's size
    // and time as they were; the lookup reads the processes that held sockets first, then the rest.
    test::FixtureTree tree;
    addProcess(tree, "20", "cat\n", {{"3", "/dev/null"}});
    addProcess(tree, "300", "nginx\n", {{"3", "socket:[555]"}});
    addProcess(tree, "400", "curl\n", {{"3", "/dev/zero"}});
    LinuxNetworkFlowSource source(tree.root());
    std::map<std::uint64_t, SocketOwner> owners;
    const std::vector<std::uint64_t> first{555};
    // This first full scan records which processes held sockets, so that the next lookup can read
    // them first.
    ASSERT_TRUE(source.findOwners(first, owners, ContinuousInstant::max()));

    // Swaps the target of fd 3, then restores the folder's modification time.
    const auto replaceLink = [&](const std::string& pid, const std::string& target) {
        const fs::path folder = fs::path(tree.root()) / "proc" / pid / "fd";
        const fs::file_time_type modified = fs::last_write_time(folder);
        fs::remove(folder / "3");
        fs::create_symlink(target, folder / "3");
        fs::last_write_time(folder, modified);
    };
    replaceLink("300", "socket:[556]");
    replaceLink("400", "socket:[557]");
    replaceLink("20", "socket:[556]");  // shared with 300 (passed over a socket)
    owners.clear();
    const std::vector<std::uint64_t> next{556, 557};
    EXPECT_TRUE(source.findOwners(next, owners, ContinuousInstant::max()));
    ASSERT_EQ(owners.size(), 2U);
    EXPECT_EQ(owners.at(556).pid, 300) << "the earlier socket holder is read first";
    EXPECT_EQ(owners.at(556).name, "nginx");
    EXPECT_EQ(owners.at(557).pid, 400);
    EXPECT_EQ(owners.at(557).name, "curl");

    owners.clear();
    // An inode nobody holds gives false when the deadline has passed, and true with no owner
    // otherwise.
    EXPECT_FALSE(source.findOwners(std::vector<std::uint64_t>{999}, owners, ContinuousInstant::min()));
    EXPECT_TRUE(source.findOwners(std::vector<std::uint64_t>{999}, owners, ContinuousInstant::max()));
    EXPECT_TRUE(owners.empty());
}

// Uses the real /proc and this process's own sockets: dup3 puts a new socket into the same fd
// number, so the descriptor count stays the same while the inode changes.
TEST(LinuxNetworkFlowSourceTests, FindsThisProcessesSocketOpenedInTheSlotOfAClosedOne) {
    // Returns the inode behind fd, or 0 when fstat fails.
    const auto inodeOf = [](int fd) {
        struct stat file {};
        return ::fstat(fd, &file) == 0 ? static_cast<std::uint64_t>(file.st_ino) : 0;
    };
    const int slot = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(slot, 0);
    LinuxNetworkFlowSource source;
    std::map<std::uint64_t, SocketOwner> owners;
    const std::vector<std::uint64_t> first{inodeOf(slot)};
    ASSERT_TRUE(source.findOwners(first, owners, ContinuousInstant::max()));
    ASSERT_EQ(owners.size(), 1U);
    EXPECT_EQ(owners.begin()->second.pid, ::getpid());

    // The same number of descriptors, the slot now holding another socket.
    const int other = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(other, 0);
    ASSERT_EQ(::dup3(other, slot, O_CLOEXEC), slot);
    ::close(other);
    const std::vector<std::uint64_t> next{inodeOf(slot)};
    ASSERT_NE(next[0], first[0]);
    owners.clear();
    EXPECT_TRUE(source.findOwners(next, owners, ContinuousInstant::max()));
    ASSERT_EQ(owners.size(), 1U);
    EXPECT_EQ(owners.begin()->second.pid, ::getpid());
    ::close(slot);
}

}  // namespace linux_network_flow_source_tests
}  // namespace varnel
