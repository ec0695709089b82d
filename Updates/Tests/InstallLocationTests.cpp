/*
 * Table tests of the install location and of path standardisation; each row holds an input and its
 * expected answer, and the text streamed after each check names the failing row.
 */
#include "Updates/InstallLocation.h"

#include <gtest/gtest.h>

namespace varnel {
namespace install_location_tests {

TEST(InstallLocation, ByPathAndHome) {
    struct Case {
        const char* bundle;
        const char* home;
        InstallLocation expected;
    };
    // The rows probe the edges: the same bundle with another home is elsewhere; "/ApplicationsOld"
    // and "/home/ab" fail because both prefixes end in a slash; translocation wins even inside
    // /Applications; a relative path matches nothing; "/Applications" alone has no component after
    // the folder; and an empty path stays empty and is elsewhere.
    const Case cases[] = {
        {"/Applications/App.app", "/Users/a", InstallLocation::applications},
        {"/Users/a/Applications/App.app", "/Users/a", InstallLocation::applications},
        {"/Users/a/Applications/App.app", "/Users/b", InstallLocation::elsewhere},
        {"/Users/a/Downloads/App.app", "/Users/a", InstallLocation::elsewhere},
        {"/ApplicationsOld/App.app", "/Users/a", InstallLocation::elsewhere},
        {"/private/var/folders/x/AppTranslocation/1234/d/App.app", "/Users/a", InstallLocation::translocated},
        {"/Applications/AppTranslocation/App.app", "/Users/a", InstallLocation::translocated},
        // This system's own installs: the self-updating one in the home's Applications folder, with
        // or without a trailing slash on the home; a packaged one under /usr.
        {"/home/a/Applications/VarnelZuvuz", "/home/a", InstallLocation::applications},
        {"/home/a/Applications/VarnelZuvuz", "/home/a/", InstallLocation::applications},
        {"/home/a/Applications/VarnelZuvuz/", "/home/a//", InstallLocation::applications},
        {"/usr/lib/varnel-zuvuz", "/home/a", InstallLocation::elsewhere},
        {"/home/ab/Applications/VarnelZuvuz", "/home/a", InstallLocation::elsewhere},
        // Standardised first: tilde, ".", doubled slashes and ".." of absolute paths.
        {"~/Applications/VarnelZuvuz", "/home/a", InstallLocation::applications},
        {"//Applications/./VarnelZuvuz", "/home/a", InstallLocation::applications},
        {"/home/a/Downloads/../Applications/VarnelZuvuz", "/home/a", InstallLocation::applications},
        {"/home/a/Applications/../Downloads/VarnelZuvuz", "/home/a", InstallLocation::elsewhere},
        {"/../Applications/VarnelZuvuz", "/home/a", InstallLocation::applications},
        {"Applications/VarnelZuvuz", "/home/a", InstallLocation::elsewhere},
        {"/Applications", "/home/a", InstallLocation::elsewhere},
        {"", "/home/a", InstallLocation::elsewhere},
    };
    // Every row is checked even after a failure, since EXPECT_EQ does not stop the test.
    for (const Case& c : cases)
        EXPECT_EQ(installLocation(c.bundle, c.home), c.expected) << c.bundle << " with home " << c.home;
    // Only the applications location may update itself.
    EXPECT_TRUE(canUpdate(InstallLocation::applications));
    EXPECT_FALSE(canUpdate(InstallLocation::translocated));
    EXPECT_FALSE(canUpdate(InstallLocation::elsewhere));
}

TEST(InstallLocation, StandardizedPathNeverTouchesTheFileSystem) {
    struct Case {
        const char* path;
        const char* expected;
    };
    // "/a/b/../../.." stays at the root; "~other/x" is not expanded; "a/../b" keeps its ".."
    // because it is relative; "./a/" becomes "a" while "." alone stays "." by the empty-result
    // rule; "/tmp/link/.." becomes "/tmp" by text alone.
    const Case cases[] = {
        {"/", "/"},
        {"//", "/"},
        {"/a//b/./c/", "/a/b/c"},
        {"/a/b/../../..", "/"},
        {"/a/../b/..", "/"},
        {"~", "/home/u"},
        {"~/x/..", "/home/u"},
        {"~other/x", "~other/x"},
        {"a/../b", "a/../b"},
        {"./a/", "a"},
        {".", "."},
        {"/tmp/link/..", "/tmp"},  // the link is not followed
    };
    // All rows share the home "/home/u", which the "~" rows expand to.
    for (const Case& c : cases)
        EXPECT_EQ(standardizedPath(c.path, "/home/u"), c.expected) << c.path;
}

}  // namespace install_location_tests
}  // namespace varnel
