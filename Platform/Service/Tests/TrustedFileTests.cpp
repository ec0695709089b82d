#include "Platform/Service/TrustedFile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "Platform/Service/Tests/Support/ServiceTestSupport.h"

namespace varnel {
namespace trusted_file_tests {

namespace fs = std::filesystem;

struct TrustCase {
    const char* name;
    mode_t folderMode;
    mode_t fileMode;
    uid_t fileOwner;
    uid_t folderOwner;
    bool trusted;
};

TEST(TrustedFileTests, JudgesOwnerAndModesOfTheFileAndEveryFolderAbove) {
    const TrustCase cases[] = {
        {"root file in a root folder", 0755, 0644, 0, 0, true},
        {"executable root file", 0755, 0755, 0, 0, true},
        {"file writable by its group", 0755, 0664, 0, 0, false},
        {"file writable by others", 0755, 0646, 0, 0, false},
        {"file of another user", 0755, 0644, 65534, 0, false},
        {"folder writable by others", 0777, 0644, 0, 0, false},
        {"sticky folder writable by others", 01777, 0644, 0, 0, true},
        {"folder writable by its group only", 0775, 0644, 0, 0, true},
        {"folder of another user", 0755, 0644, 0, 65534, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testing::TemporaryFolder temporary;
        const auto folder = temporary.path() / "inner";
        fs::create_directory(folder);
        const auto file = folder / "file";
        std::ofstream(file) << "x";
        ASSERT_EQ(chmod(file.c_str(), c.fileMode), 0);
        ASSERT_EQ(chown(file.c_str(), c.fileOwner, 0), 0);
        ASSERT_EQ(chmod(folder.c_str(), c.folderMode), 0);
        ASSERT_EQ(chown(folder.c_str(), c.folderOwner, 0), 0);
        EXPECT_EQ(isTrustedFile(file.string()), c.trusted) << untrustedFileReason(file.string());
    }
}

TEST(TrustedFileTests, RefusesMissingFilesFoldersAndLinksToUntrustedFiles) {
    testing::TemporaryFolder temporary;
    EXPECT_FALSE(isTrustedFile((temporary.path() / "missing").string()));
    EXPECT_FALSE(isTrustedFile(temporary.path().string()));

    const auto open = temporary.path() / "open";
    fs::create_directory(open);
    chmod(open.c_str(), 0777);
    std::ofstream(open / "file") << "x";
    chmod((open / "file").c_str(), 0644);
    const auto link = temporary.path() / "link";
    fs::create_symlink(open / "file", link);
    EXPECT_NE(untrustedFileReason(link.string()).find("writable by others"), std::string::npos);

    EXPECT_TRUE(isTrustedFile("/usr/bin/python3"));
}

}  // namespace trusted_file_tests
}  // namespace varnel
