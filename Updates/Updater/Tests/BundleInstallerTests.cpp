// Installing a staged update over a real bundle folder: a crash at any step leaves one whole
// bundle, the next start tidies up, and a relaunch runs the new build.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "Updates/Updater/BundleInstaller.h"

namespace varnel {
namespace bundle_installer_tests {

constexpr const char* identifier = "com.ostrand.VarnelZuvuz";

class BundleInstallerTest : public ::testing::Test {
protected:
    void SetUp() override {
        allowInstallingAsRootForTests();
        std::string name = (std::filesystem::temp_directory_path() / "varnel-install-XXXXXX").string();
        ASSERT_NE(::mkdtemp(name.data()), nullptr);
        root = name;
        applications = root / "Applications";
        bundle = applications / "VarnelZuvuz";
        makeBundle(bundle, "100");
    }
    void TearDown() override {
        std::error_code ignored;
        std::filesystem::remove_all(root, ignored);
    }

    // A bundle of the test program, several files deep, whose Info.json names `build`.
    static void makeBundle(const std::filesystem::path& folder, const std::string& build) {
        std::filesystem::create_directories(folder / "Resources" / "Texts");
        std::filesystem::copy_file(VARNEL_TEST_BUNDLE_PROGRAM, folder / "VarnelZuvuz",
                                   std::filesystem::copy_options::overwrite_existing);
        ::chmod((folder / "VarnelZuvuz").c_str(), 0755);
        std::ofstream(folder / "Info.json")
            << nlohmann::json{{"identifier", identifier}, {"build", build}}.dump();
        for (int i = 0; i < 20; ++i)
            std::ofstream(folder / "Resources" / "Texts" / ("t" + std::to_string(i))) << build;
    }

    // What running `program` with `arguments` prints, its standard output's first line.
    static std::string run(const std::function<void()>& inChild) {
        int output[2];
        if (::pipe(output) != 0) return {};
        const pid_t child = ::fork();
        if (child == 0) {
            ::dup2(output[1], STDOUT_FILENO);
            ::close(output[0]);
            inChild();
            ::_exit(120);
        }
        ::close(output[1]);
        std::string text;
        char c;
        while (::read(output[0], &c, 1) == 1 && c != '\n')
            text.push_back(c);
        ::close(output[0]);
        int status = 0;
        ::waitpid(child, &status, 0);
        return text;
    }

    // The build of the bundle at `folder` when it is whole: its program runs and says the build
    // its record names, and every resource holds that build.
    static std::string wholeBuild(const std::filesystem::path& folder) {
        const std::string program = (folder / "VarnelZuvuz").string();
        const std::string said = run([&] { ::execl(program.c_str(), program.c_str(), nullptr); });
        if (!said.starts_with("build ")) return "broken: " + said;
        const std::string build = said.substr(6, said.find(' ', 6) - 6);
        for (int i = 0; i < 20; ++i) {
            std::string text;
            std::ifstream(folder / "Resources" / "Texts" / ("t" + std::to_string(i))) >> text;
            if (text != build) return "mixed";
        }
        return build;
    }

    std::vector<std::string> besideBundle() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(applications))
            if (entry.path() != bundle) names.push_back(entry.path().filename().string());
        return names;
    }

    std::filesystem::path root, applications, bundle;
};

TEST_F(BundleInstallerTest, AStagedUpdateIsValidatedThenSwappedIn) {
    const BundleInstaller installer(bundle, identifier);
    const auto staging = installer.makeStaging();
    ASSERT_TRUE(staging);
    makeBundle(*staging, "200");
    EXPECT_FALSE(installer.validate(*staging, "201"));
    ASSERT_TRUE(installer.validate(*staging, "200"));
    ASSERT_TRUE(installer.install(*staging));
    EXPECT_EQ(wholeBuild(bundle), "200");
    EXPECT_TRUE(besideBundle().empty());
}

TEST_F(BundleInstallerTest, AKillAtEachStepLeavesOneWholeBundleAndTheNextStartTidiesUp) {
    using Step = BundleInstaller::Step;
    struct Case {
        std::optional<Step> killAfter;  // none: killed while staging
        const char* expected;
    };
    // With the exchange, and with two renames where the file system refuses it.
    for (const Case& c :
         {Case{std::nullopt, "100"}, Case{Step::exchanged, "200"}, Case{Step::removedOld, "200"},
          Case{Step::movedAside, "100"}, Case{Step::movedIn, "200"}}) {
        const bool twoRenames = c.killAfter == Step::movedAside || c.killAfter == Step::movedIn;
        refuseExchangeForTests(twoRenames);
        std::filesystem::remove_all(bundle);
        makeBundle(bundle, "100");
        const BundleInstaller installer(bundle, identifier);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            const auto staging = installer.makeStaging();
            if (!staging) ::_exit(1);
            makeBundle(*staging, "200");
            if (!c.killAfter) ::raise(SIGKILL);
            (void)installer.install(*staging, [&](Step step) {
                if (step == *c.killAfter) ::raise(SIGKILL);
            });
            ::_exit(2);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        refuseExchangeForTests(false);
        ASSERT_TRUE(WIFSIGNALED(status));
        // Between the two renames no bundle stands at its place, until the next start puts it back.
        if (c.killAfter != Step::movedAside) {
            EXPECT_EQ(wholeBuild(bundle), c.expected);
        }
        installer.removeLeftovers();
        EXPECT_EQ(wholeBuild(bundle), c.expected);
        EXPECT_TRUE(besideBundle().empty());
    }
}

TEST_F(BundleInstallerTest, TwoRenamesInstallAsTheExchangeDoes) {
    refuseExchangeForTests(true);
    const BundleInstaller installer(bundle, identifier);
    const auto staging = installer.makeStaging();
    ASSERT_TRUE(staging);
    makeBundle(*staging, "200");
    const auto installed = installer.install(*staging);
    refuseExchangeForTests(false);
    ASSERT_TRUE(installed);
    EXPECT_EQ(wholeBuild(bundle), "200");
    EXPECT_TRUE(besideBundle().empty());
}

TEST_F(BundleInstallerTest, ABundleLeftAsideBetweenTwoRenamesIsPutBack) {
    // Where the exchange is refused, the bundle moves aside before the update moves in; a crash
    // between the two leaves only the aside copy.
    const BundleInstaller installer(bundle, identifier);
    const auto aside = applications / ".VarnelZuvuz.previous";
    std::filesystem::rename(bundle, aside);
    installer.removeLeftovers();
    EXPECT_EQ(wholeBuild(bundle), "100");
    EXPECT_TRUE(besideBundle().empty());
}

TEST_F(BundleInstallerTest, BundlesThatAreLinksOrNotOursAreRefused) {
    const BundleInstaller installer(bundle, identifier);
    ASSERT_TRUE(installer.checkInstallable());

    const auto real = root / "elsewhere";
    std::filesystem::rename(bundle, real);
    std::filesystem::create_directory_symlink(real, bundle);
    EXPECT_FALSE(installer.checkInstallable());
    std::filesystem::remove(bundle);
    std::filesystem::rename(real, bundle);

    const auto linkedApplications = root / "Linked";
    std::filesystem::create_directory_symlink(applications, linkedApplications);
    EXPECT_FALSE(BundleInstaller(linkedApplications / "VarnelZuvuz", identifier).checkInstallable());

    ASSERT_EQ(::chown(bundle.c_str(), 65534, 65534), 0);
    EXPECT_FALSE(installer.checkInstallable());
}

TEST_F(BundleInstallerTest, ARelaunchRunsTheNewBuildWithTheSameArguments) {
    const BundleInstaller installer(bundle, identifier);
    const auto staging = installer.makeStaging();
    ASSERT_TRUE(staging);
    makeBundle(*staging, "200");
    const std::string said = run([&] {
        // Blocked signals must not reach the new program blocked.
        sigset_t blocked;
        sigemptyset(&blocked);
        sigaddset(&blocked, SIGTERM);
        ::sigprocmask(SIG_BLOCK, &blocked, nullptr);
        if (installer.install(*staging))
            relaunch(installer.executable(), {installer.executable().string(), "--from", "update"});
    });
    EXPECT_EQ(said, "build 200 blocked 0000000000000000 --from update");
}

TEST_F(BundleInstallerTest, DownloadsGoIntoAFolderOnlyTheUserCanRead) {
    // The settings as they were, put back at the end.
    const auto saved = [](const char* name) {
        const char* value = std::getenv(name);
        return value != nullptr ? std::optional<std::string>(value) : std::nullopt;
    };
    const auto cache = saved("XDG_CACHE_HOME"), home = saved("HOME");
    ::setenv("XDG_CACHE_HOME", (root / "cache").c_str(), 1);
    ::umask(022);
    const auto folder = updateDownloadsFolder();
    EXPECT_EQ(folder, root / "cache" / "com.ostrand.VarnelZuvuz" / "updates");
    struct stat status {};
    ASSERT_EQ(::stat(folder.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0700u);
    // A relative setting is not a place: the home's cache serves.
    ::setenv("XDG_CACHE_HOME", "relative/cache", 1);
    ::setenv("HOME", root.c_str(), 1);
    EXPECT_EQ(updateDownloadsFolder(), root / ".cache" / "com.ostrand.VarnelZuvuz" / "updates");
    for (const auto& [name, value] : {std::pair{"XDG_CACHE_HOME", cache}, std::pair{"HOME", home}})
        value ? ::setenv(name, value->c_str(), 1) : ::unsetenv(name);
}

}  // namespace bundle_installer_tests
}  // namespace varnel
