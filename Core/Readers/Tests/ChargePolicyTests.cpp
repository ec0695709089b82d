#include "Core/Readers/ChargePolicy.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>
#include <vector>

#include "Core/Readers/ChargePolicyFile.h"

// Fixtures: Core/Readers/Tests/Fixtures/ChargePolicy, written by Python's plistlib
// (Tests/Support/charge_policies.py): each case as NAME.bplist (binary throughout) and NAME.xml
// (XML throughout).

namespace varnel {
namespace charge_policy_tests {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

const fs::path fixtures = fs::path(VARNEL_FIXTURES) / "ChargePolicy";

Bytes fixture(const std::string& name) {
    std::ifstream in(fixtures / name, std::ios::binary);
    EXPECT_TRUE(in) << name;
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

const std::string manual(ChargePolicy::manualChargeLimitReason);

TEST(ChargePolicyTests, DecodesThePolicyOfEachArchiveInBothForms) {
    const struct {
        const char* name;
        std::optional<ChargePolicy> expected;
    } cases[] = {
        {"manual-limit", ChargePolicy(manual, 80)},
        {"terminated-first", ChargePolicy("scheduledHold", 90)},
        {"only-terminated", std::nullopt},
        {"soclimit-0", ChargePolicy(manual, std::nullopt)},
        {"soclimit-101", ChargePolicy(manual, std::nullopt)},
        {"soclimit-text", ChargePolicy(manual, std::nullopt)},
        {"no-soclimit", ChargePolicy(manual, std::nullopt)},
        {"no-reason", ChargePolicy(std::nullopt, 75)},
        {"null-reason", ChargePolicy(std::nullopt, 80)},
        {"no-terminated", ChargePolicy(manual, 80)},
        // A number stands for a boolean: 1 ended the first record, 0 leaves the second in force.
        {"terminated-number", ChargePolicy("scheduledHold", 80)},
        {"empty-array", std::nullopt},
        // An unarchiver limited to arrays and policy records refuses the whole archive.
        {"other-class", std::nullopt},
        {"mutable-array", ChargePolicy(manual, 80)},
        {"root-record", std::nullopt},
        {"other-archiver", std::nullopt},
        {"dangling-reference", std::nullopt},
        {"no-policies", std::nullopt},
        {"policies-text", std::nullopt},
        {"benchmark", ChargePolicy(manual, 80)},
    };
    for (const auto& c : cases) {
        for (const char* form : {".bplist", ".xml"}) {
            const std::string name = std::string(c.name) + form;
            const Bytes file = fixture(name);
            ASSERT_FALSE(file.empty()) << name;
            EXPECT_EQ(ChargePolicy::decode(file), c.expected) << name;
        }
    }
    // The archive in the other form than the file.
    EXPECT_EQ(ChargePolicy::decode(fixture("binary-archive.xml")), ChargePolicy(manual, 80));
    EXPECT_FALSE(ChargePolicy::decode({}));
    const std::string_view text = "policies = 80";
    EXPECT_FALSE(ChargePolicy::decode(Bytes(text.begin(), text.end())));
}

/// A private temporary folder for files the policy loader looks at, removed afterwards.
class Folder {
public:
    Folder() {
        std::string pattern = (fs::temp_directory_path() / "varnel-charge-XXXXXX").string();
        if (mkdtemp(pattern.data())) path_ = pattern;
    }
    ~Folder() {
        std::error_code ignored;
        if (!path_.empty()) fs::remove_all(path_, ignored);
    }
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;

    std::string operator/(const std::string& name) const { return (path_ / name).string(); }
    bool ok() const { return !path_.empty(); }

private:
    fs::path path_;
};

void writeFile(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

/// Sets the modification time of `path` (and its access time) to `seconds` + `nanoseconds`.
void setModified(const std::string& path, std::int64_t seconds, long nanoseconds) {
    const timespec times[2] = {{seconds, nanoseconds}, {seconds, nanoseconds}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

TEST(ChargePolicyTests, LoadsOnlyARegularFileOfAtMost64KiB) {
    Folder folder;
    ASSERT_TRUE(folder.ok());
    const std::string policy = folder / "charging.plist";
    writeFile(policy, fixture("manual-limit.bplist"));
    EXPECT_EQ(ChargePolicy::load(policy), ChargePolicy(manual, 80));

    const std::string link = folder / "link.plist";
    ASSERT_EQ(symlink(policy.c_str(), link.c_str()), 0);
    EXPECT_FALSE(ChargePolicy::load(link));

    const std::string fifo = folder / "fifo.plist";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_FALSE(ChargePolicy::load(fifo));  // returns at once: nobody writes to it

    EXPECT_FALSE(ChargePolicy::load(folder / ""));
    EXPECT_FALSE(ChargePolicy::load(folder / "missing.plist"));

    // Padding after the trailer is never looked at: 65,536 bytes still load, one more do not.
    Bytes padded = fixture("manual-limit.xml");
    padded.resize(ChargePolicyFile::largestBytes, '\n');
    const std::string largest = folder / "largest.plist";
    writeFile(largest, padded);
    EXPECT_EQ(ChargePolicy::load(largest), ChargePolicy(manual, 80));
    padded.push_back('\n');
    const std::string tooLarge = folder / "too-large.plist";
    writeFile(tooLarge, padded);
    EXPECT_FALSE(ChargePolicy::load(tooLarge));
}

TEST(ChargePolicyTests, AFileReplacedAfterItWasLookedAtIsNotRead) {
    Folder folder;
    ASSERT_TRUE(folder.ok());
    const std::string path = folder / "charging.plist";
    const Bytes bytes = fixture("manual-limit.bplist");
    writeFile(path, bytes);
    const std::optional<ChargePolicyFile> file = ChargePolicyFile::at(path);
    ASSERT_TRUE(file);
    EXPECT_EQ(file->read(path), bytes);

    // Another file of the same size renamed over it.
    const std::string other = folder / "other.plist";
    writeFile(other, fixture("soclimit-0.bplist"));
    ASSERT_EQ(fs::file_size(other), bytes.size());
    ASSERT_EQ(rename(other.c_str(), path.c_str()), 0);
    EXPECT_FALSE(file->read(path));

    // The same file grown since.
    const std::optional<ChargePolicyFile> again = ChargePolicyFile::at(path);
    ASSERT_TRUE(again);
    std::ofstream(path, std::ios::app) << '\n';
    EXPECT_FALSE(again->read(path));

    // A symbolic link, and a FIFO (opened without blocking, then refused), in its place.
    const std::optional<ChargePolicyFile> last = ChargePolicyFile::at(path);
    ASSERT_TRUE(last);
    ASSERT_EQ(rename(path.c_str(), (folder / "moved.plist").c_str()), 0);
    ASSERT_EQ(symlink((folder / "moved.plist").c_str(), path.c_str()), 0);
    EXPECT_FALSE(last->read(path));
    ASSERT_EQ(unlink(path.c_str()), 0);
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    EXPECT_FALSE(last->read(path));
}

TEST(ChargePolicyTests, TheCacheFollowsTheModificationTimeToTheNanosecond) {
    Folder folder;
    ASSERT_TRUE(folder.ok());
    const std::string path = folder / "charging.plist";
    writeFile(path, fixture("manual-limit.bplist"));
    setModified(path, 1'700'000'000, 5);
    EXPECT_EQ(ChargePolicy::load(path), ChargePolicy(manual, 80));

    // New content under the same time is not read: the kept policy comes back.
    writeFile(path, fixture("no-reason.bplist"));
    setModified(path, 1'700'000'000, 5);
    EXPECT_EQ(ChargePolicy::load(path), ChargePolicy(manual, 80));

    // One nanosecond later it is (a time kept as a double would lose that nanosecond).
    setModified(path, 1'700'000'000, 6);
    EXPECT_EQ(ChargePolicy::load(path), ChargePolicy(std::nullopt, 75));

    // A file without a policy is kept as such too, and a policy comes when the file changes.
    writeFile(path, fixture("only-terminated.xml"));
    setModified(path, 1'700'000'100, 0);
    EXPECT_FALSE(ChargePolicy::load(path));
    writeFile(path, fixture("terminated-first.xml"));
    setModified(path, 1'700'000'100, 0);
    EXPECT_FALSE(ChargePolicy::load(path));
    setModified(path, 1'700'000'200, 0);
    EXPECT_EQ(ChargePolicy::load(path), ChargePolicy("scheduledHold", 90));

    // A file gone, or a link in its place, leaves the cache untouched for when it comes back.
    const std::string kept = folder / "kept.plist";
    ASSERT_EQ(rename(path.c_str(), kept.c_str()), 0);
    EXPECT_FALSE(ChargePolicy::load(path));
    ASSERT_EQ(symlink(kept.c_str(), path.c_str()), 0);
    EXPECT_FALSE(ChargePolicy::load(path));
    ASSERT_EQ(unlink(path.c_str()), 0);
    ASSERT_EQ(rename(kept.c_str(), path.c_str()), 0);
    EXPECT_EQ(ChargePolicy::load(path), ChargePolicy("scheduledHold", 90));
}

TEST(ChargePolicyTests, LoadsFromManyThreadsWhileTheFileChanges) {
    Folder folder;
    ASSERT_TRUE(folder.ok());
    const std::string path = folder / "charging.plist";
    const Bytes first = fixture("manual-limit.bplist");
    const Bytes second = fixture("no-reason.bplist");
    writeFile(path, first);
    std::atomic<bool> unexpected = false;
    std::vector<std::thread> loaders;
    for (int t = 0; t < 4; ++t) {
        loaders.emplace_back([&] {
            for (int i = 0; i < 200; ++i) {
                const std::optional<ChargePolicy> p = ChargePolicy::load(path);
                // A load that looked at one file and opened the next finds none; never another one.
                if (p && *p != ChargePolicy(manual, 80) && *p != ChargePolicy(std::nullopt, 75))
                    unexpected = true;
            }
        });
    }
    for (int i = 0; i < 50; ++i) {
        const std::string next = folder / "next.plist";
        writeFile(next, i % 2 ? first : second);
        setModified(next, 1'700'000'000 + i, 0);
        ASSERT_EQ(rename(next.c_str(), path.c_str()), 0);
    }
    for (std::thread& loader : loaders)
        loader.join();
    EXPECT_FALSE(unexpected);
    EXPECT_EQ(ChargePolicy::load(path), ChargePolicy(manual, 80));
}

}  // namespace charge_policy_tests
}  // namespace varnel
