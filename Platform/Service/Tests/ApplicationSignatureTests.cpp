/*
 * Checks isDeveloperIDSigned on copies of /bin/true made in a temporary folder with chosen modes
 * and owners. Only the root-owned copy that neither its group nor others can write counts as
 * signed, both directly and through a symlink. A missing path is not signed. With no argument, the
 * answer matches isTrustedFile on the running program's canonical path.
 */
#include "Platform/Service/ApplicationSignature.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "Platform/Service/Tests/Support/ServiceTestSupport.h"
#include "Platform/Service/TrustedFile.h"

namespace varnel {
namespace application_signature_tests {

namespace fs = std::filesystem;

TEST(ApplicationSignatureTests, AnExecutableRootAloneCanChangeIsTheSignedOne) {
    struct Case {
        const char* name;
        mode_t mode;
        uid_t owner;
        bool signedBuild;
    };
    // Mode 0757 lets others write and 0775 lets the group write. Owner 65534 with 0755 stands for
    // a copy that a user installed.
    const Case cases[] = {
        {"installed by root", 0755, 0, true},
        {"writable by others", 0757, 0, false},
        {"writable by its group", 0775, 0, false},
        {"a user's copy", 0755, 65534, false},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.name);
        testing::TemporaryFolder folder;
        const auto executable = folder.path() / "VarnelZuvuz";
        fs::copy_file("/bin/true", executable);
        ASSERT_EQ(chmod(executable.c_str(), entry.mode), 0);
        // The group is set to 0 in every case. Giving the file to another uid requires the test to
        // run as root.
        ASSERT_EQ(chown(executable.c_str(), entry.owner, 0), 0);
        EXPECT_EQ(isDeveloperIDSigned(executable.string()), entry.signedBuild);
        // Reached through a link, the file it leads to is judged.
        fs::create_symlink(executable, folder.path() / "link");
        EXPECT_EQ(isDeveloperIDSigned((folder.path() / "link").string()), entry.signedBuild);
    }
    EXPECT_FALSE(isDeveloperIDSigned("/nonexistent/VarnelZuvuz"));
    // The running program is asked about by default.
    EXPECT_EQ(isDeveloperIDSigned(), isTrustedFile(fs::canonical("/proc/self/exe").string()));
}

}  // namespace application_signature_tests
}  // namespace varnel
