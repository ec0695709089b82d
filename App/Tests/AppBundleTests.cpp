/*
 * Checks how the package record is read from JSON text and from a file. A table of cases goes
 * through AppBundle::fromJSON and compares the whole record, whether hasUsableUpdateFeed holds,
 * and whether an error text was filled. A fixture writes the record into a temporary folder and
 * checks what load returns and which diagnostic lines it leaves for a missing, broken or good
 * file. A last test checks where the record is looked for.
 */
#include "App/AppBundle.h"

#include <gtest/gtest.h>

#include <unistd.h>
#include <filesystem>

#include <fstream>
#include <string>
#include <vector>

namespace varnel {
namespace app_bundle_tests {

// Traced through the cases, a usable feed needs a lower-case https scheme together with a
// non-empty key. Values of the wrong JSON type are dropped as if absent, without an error. Only
// text that is not a JSON object, or not JSON at all, fills the error.
TEST(AppBundleTests, RecordKeysAndTheUsableUpdateFeed) {
    struct Case {
        std::string name;
        std::string json;
        // Initialized positionally in AppBundle's member order: identifier, short version, feed,
        // key, contact, build, credit, product page and Spanish page, as the first case shows.
        AppBundle expected;
        bool usable;
        // Whether fromJSON is expected to write a message through its error pointer.
        bool error;
    };
    const std::vector<Case> cases{
        {"all keys",
         R"({"identifier": "com.ostrand.VarnelZuvuz", "shortVersion": "1.2", "updateFeed": "https://u.test/a.xml",
             "updatePublicKey": "k", "contact": "weather@varnel.test", "build": "340", "credit": "A · B",
             "productPage": "https://p.test/v", "spanishPage": "https://p.test/es/v"})",
         {"com.ostrand.VarnelZuvuz", "1.2", "https://u.test/a.xml", "k", "weather@varnel.test", "340",
          "A · B", "https://p.test/v", "https://p.test/es/v"},
         true,
         false},
        {"plain web feed",
         R"({"updateFeed": "http://u.test/a.xml", "updatePublicKey": "k"})",
         {std::nullopt, "", "http://u.test/a.xml", "k", {}, {}, {}, {}, {}},
         false,
         false},
        {"scheme in capitals",
         R"({"updateFeed": "HTTPS://u.test/a.xml", "updatePublicKey": "k"})",
         {std::nullopt, "", "HTTPS://u.test/a.xml", "k", {}, {}, {}, {}, {}},
         false,
         false},
        {"empty key",
         R"({"updateFeed": "https://u.test/a.xml", "updatePublicKey": ""})",
         {std::nullopt, "", "https://u.test/a.xml", "", {}, {}, {}, {}, {}},
         false,
         false},
        {"no key",
         R"({"updateFeed": "https://u.test/a.xml"})",
         {std::nullopt, "", "https://u.test/a.xml", {}, {}, {}, {}, {}, {}},
         false,
         false},
        {"values of other types count as absent",
         R"({"identifier": 7, "shortVersion": 1.5, "updateFeed": ["https://u.test"], "updatePublicKey": true,
             "contact": 3, "build": 340, "credit": null, "productPage": {}, "spanishPage": false})",
         {},
         false,
         false},
        {"empty object", "{}", {}, false, false},
        {"not an object", R"(["https://u.test"])", {}, false, true},
        {"not JSON", R"({"identifier": "com.ostrand.VarnelZuvuz",)", {}, false, true},
        {"empty text", "", {}, false, true},
    };
    // Each case runs through the same steps; the expectation order does not matter, since none
    // depends on another.
    for (const Case& c : cases) {
        // Names the case in the output of every expectation that fails inside this pass.
        SCOPED_TRACE(c.name);
        // Declared inside the loop, so each case starts from an empty message and none is carried
        // over from the case before.
        std::string error;
        const AppBundle bundle = AppBundle::fromJSON(c.json, &error);
        EXPECT_EQ(bundle, c.expected);
        EXPECT_EQ(bundle.hasUsableUpdateFeed(), c.usable);
        // Streaming the message shows the parser's text when a case that should parse reports an
        // error.
        EXPECT_EQ(!error.empty(), c.error) << error;
    }
}

// The folder name carries the process id, so test processes running at the same time do not share
// one folder.
struct BundleFolder : ::testing::Test {
    std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("varnel-bundle-" + std::to_string(::getpid()));
    DiagnosticsRecorder recorder;
    // Declared after recorder, so it is built from an already constructed recorder; member order
    // decides this.
    Diagnostics diagnostic = recorder.diagnostics();

    void SetUp() override { std::filesystem::create_directories(folder); }
    void TearDown() override { std::filesystem::remove_all(folder); }
    // The stream is a temporary destroyed at the end of the statement, so the file is closed and
    // complete before load reads it.
    void write(const std::string& text) { std::ofstream(folder / AppBundle::fileName) << text; }
};

TEST_F(BundleFolder, MissingFileMeansNoKeysAndNoLine) {
    // A missing file gives the default record and writes no line: its absence is not reported.
    EXPECT_EQ(AppBundle::load(folder / AppBundle::fileName, diagnostic), AppBundle{});
    EXPECT_TRUE(recorder.lines().empty());
}

TEST_F(BundleFolder, BadRecordGivesNoKeysAndOneLineNamingTheFile) {
    write(R"({"identifier": "com.ostrand.VarnelZuvuz")");
    EXPECT_EQ(AppBundle::load(folder / AppBundle::fileName, diagnostic), AppBundle{});
    // Exactly one line, starting with the file's full path, so a broken record is named by where
    // it lies.
    EXPECT_EQ(recorder.messages(), std::vector<std::string>{(folder / AppBundle::fileName).string() +
                                                            ": not valid JSON; running without its keys"});
}

TEST_F(BundleFolder, GoodRecordIsRead) {
    write(R"({"identifier": "com.ostrand.VarnelZuvuz.probe", "shortVersion": "0.1.0"})");
    const AppBundle bundle = AppBundle::load(folder / AppBundle::fileName, diagnostic);
    EXPECT_EQ(bundle.identifier, "com.ostrand.VarnelZuvuz.probe");
    EXPECT_EQ(bundle.shortVersion, "0.1.0");
    // A record without updateFeed has no usable feed.
    EXPECT_FALSE(bundle.hasUsableUpdateFeed());
    EXPECT_TRUE(recorder.lines().empty());
}

TEST(AppBundleTests, RecordIsLookedForBesideTheRunningProgram) {
    const std::optional<std::filesystem::path> file = AppBundle::besideExecutable();
    ASSERT_TRUE(file.has_value());
    EXPECT_EQ(file->filename(), "Info.json");
    // Compared with the directory of the running executable as resolved through /proc/self/exe, so
    // a symbolic link to the test binary is followed.
    EXPECT_EQ(file->parent_path(), std::filesystem::canonical("/proc/self/exe").parent_path());
}

}  // namespace app_bundle_tests
}  // namespace varnel
