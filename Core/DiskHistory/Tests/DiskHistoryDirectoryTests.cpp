/*
 * Exercises DiskHistoryDirectory against a fresh temporary folder for each test. The tests cover
 * creating and repairing the private History folder, refusing links, plain files and folders of
 * another owner, listing and naming parts, exclusive creation, appending to a part, decoding a
 * range of days, and trimming old days. Parts are built with DiskHistoryFormat from one fraction
 * column and a fixed span, so the sizes in the expectations follow from recordSize(1) = 20 and a
 * 28-byte header.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Core/DiskHistory/DiskHistoryDirectory.h"
#include "Foundation/ApplicationSupport.h"

namespace varnel {
namespace disk_history_directory_tests {

namespace fs = std::filesystem;
namespace F = DiskHistoryFormat;
using Bytes = std::vector<std::uint8_t>;
using Availability = DiskHistoryDirectory::Availability;
using Failure = DiskHistoryDirectory::Failure;
using Refusal = DiskHistoryDirectory::Refusal;

// Records of this day carry minutes from 20,000 × 1440 = 28,800,000 on.
constexpr std::int64_t day = 20'000;
const std::vector<F::Column> columns{{HistorySeriesID("cpu.user"), HistoryUnit::fraction}};

// `count` consecutive quarter hours starting at quarter `firstQuarter`: quarter 2 gives minute
// 28,800,030.
Bytes records(std::uint32_t firstQuarter, int count) {
    Bytes bytes;
    for (int i = 0; i < count; ++i)
        F::encodeRecord(static_cast<std::uint32_t>(day * 1440 + 15 * (firstQuarter + i)),
                        std::vector<std::optional<F::Span>>{F::Span{0.5, 0.75, 0.25}}, bytes);
    return bytes;
}

// Parts of any other day get a header only, so they decode with no records.
Bytes partWith(int count, std::int64_t ofDay = day) {
    Bytes bytes = F::encodeHeader(ofDay, columns);
    if (ofDay == day) {
        const Bytes r = records(0, count);
        bytes.insert(bytes.end(), r.begin(), r.end());
    }
    return bytes;
}

Bytes contents(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Fails the test on a Failure but still returns nullopt, so the caller's comparison goes on.
std::optional<std::int64_t> appended(const std::expected<std::optional<std::int64_t>, Failure>& result) {
    EXPECT_TRUE(result.has_value());
    return result ? *result : std::nullopt;
}

void write(const fs::path& file, const Bytes& bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

class DiskHistoryDirectoryTests : public ::testing::Test {
protected:
    // mkdtemp makes a unique folder; the History folder sits two levels below it and does not
    // exist until something prepares it.
    void SetUp() override {
        char pattern[] = "/tmp/varnel-history-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        root = pattern;
        folder = root / "app" / "History";
    }
    // Restores owner permissions first, because a test may leave the folder at 0755 or 0500, and
    // remove_all needs write access to empty it.
    void TearDown() override {
        std::error_code ignored;
        fs::permissions(folder, fs::perms::owner_all, ignored);
        fs::remove_all(root, ignored);
    }
    DiskHistoryDirectory directory() const { return DiskHistoryDirectory(folder); }
    DiskHistoryDirectory prepared() const {
        const DiskHistoryDirectory d = directory();
        EXPECT_TRUE(d.prepare().has_value());
        return d;
    }

    fs::path root;
    fs::path folder;
};

// standard puts History under the application id inside the given base. XDG_DATA_HOME is honoured
// only when absolute; a relative value falls back to a folder named share. The variable is
// restored afterwards so later tests see the old environment.
TEST_F(DiskHistoryDirectoryTests, StandardFolderLivesInTheDataHome) {
    EXPECT_EQ(DiskHistoryDirectory::standard("com.ostrand.VarnelZuvuz", "/data").url(),
              fs::path("/data/com.ostrand.VarnelZuvuz/History"));
    const char* saved = std::getenv("XDG_DATA_HOME");
    const std::string before = saved ? saved : "";
    ::setenv("XDG_DATA_HOME", "/xdg/data", 1);
    EXPECT_EQ(applicationSupportFolder(), fs::path("/xdg/data"));
    ::setenv("XDG_DATA_HOME", "relative/ignored", 1);
    EXPECT_EQ(applicationSupportFolder().filename(), "share");
    if (saved)
        ::setenv("XDG_DATA_HOME", before.c_str(), 1);
    else
        ::unsetenv("XDG_DATA_HOME");
}

// Every query on an absent folder answers empty or zero, and create fails with ENOENT rather than
// making the folder.
TEST_F(DiskHistoryDirectoryTests, MissingFolderAnswersEmptyAndCreatesNothing) {
    const DiskHistoryDirectory d = directory();
    EXPECT_EQ(d.availability(), Availability::missing);
    EXPECT_TRUE(d.entries().empty());
    EXPECT_EQ(d.totalBytes(), 0);
    EXPECT_TRUE(d.removeAll());
    EXPECT_EQ(d.trim(0, day), 0);
    EXPECT_EQ(d.deleteDays(day), 0);
    EXPECT_EQ(d.nextPart(day), 1);
    EXPECT_TRUE(d.decodedDays(0, day).empty());
    EXPECT_EQ(d.create(F::fileName(day, 1), partWith(1)), std::unexpected(Failure::io(ENOENT)));
    EXPECT_FALSE(fs::exists(folder));
}

// A 0277 umask would strip the owner's write and search bits, yet prepare still ends at 0700. The
// old umask is restored before the assertions so that a failure cannot leave it set.
TEST_F(DiskHistoryDirectoryTests, PrepareMakesAPrivateFolderEvenUnderARestrictiveUmask) {
    const mode_t old = ::umask(0277);
    const auto prepared = directory().prepare();
    ::umask(old);
    ASSERT_TRUE(prepared.has_value());
    EXPECT_EQ(fs::status(folder).permissions(), fs::perms::owner_all);
    EXPECT_EQ(directory().availability(), Availability::usable);
    EXPECT_TRUE(directory().prepare().has_value());  // a second call finds it usable
}

// Each mode other than 0700, including the owner-unwritable 0500, is refused as notPrivate.
// prepare reports the mode it found through `repaired` and sets 0700.
TEST_F(DiskHistoryDirectoryTests, TheUsersOwnFolderWithAnotherModeIsMadePrivate) {
    for (const unsigned mode : {0755u, 0500u, 0777u, 0600u}) {
        SCOPED_TRACE(mode);
        fs::remove_all(root / "app");
        fs::create_directories(folder);
        ASSERT_EQ(::chmod(folder.c_str(), mode), 0);
        EXPECT_EQ(directory().availability(), Availability::unusable);
        EXPECT_EQ(directory().refusal(), Refusal::notPrivate);
        std::optional<unsigned> repaired;
        EXPECT_TRUE(directory().prepare(&repaired).has_value());
        EXPECT_EQ(repaired, mode);
        EXPECT_EQ(fs::status(folder).permissions(), fs::perms::owner_all);
        EXPECT_EQ(directory().refusal(), std::nullopt);
        EXPECT_EQ(directory().repairMode(), std::nullopt);  // nothing left to repair
    }
}

// Each refused kind of entry is left exactly as found: prepare and create report notAFolder, and
// removeAll fails. symlink_status inspects the link itself, not its target.
TEST_F(DiskHistoryDirectoryTests, LinkedFileAndForeignFoldersAreNeverChanged) {
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> make;
        Refusal refusal;
    };
    const std::vector<Case> cases{
        {"symbolic link to a good folder",
         [](const fs::path& p) {
             fs::create_directories(p.parent_path() / "real");
             fs::permissions(p.parent_path() / "real", fs::perms(0700));
             fs::create_directory_symlink(p.parent_path() / "real", p);
         },
         Refusal::symbolicLink},
        {"regular file", [](const fs::path& p) { fs::create_directories(p.parent_path()), write(p, {1}); },
         Refusal::notAFolder},
        {"another owner, mode 0755",
         [](const fs::path& p) {
             fs::create_directories(p), fs::permissions(p, fs::perms(0755));
             if (::getuid() == 0) {
                 ASSERT_EQ(::chown(p.c_str(), 65534, 65534), 0);
             }
         },
         Refusal::otherOwner},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Giving a folder to another user needs chown, so this case runs only as root.
        if (std::string(c.name).starts_with("another owner") && ::getuid() != 0) continue;  // needs root
        fs::remove_all(root / "app");
        c.make(folder);
        const auto before = fs::symlink_status(folder);
        EXPECT_EQ(directory().availability(), Availability::unusable);
        EXPECT_EQ(directory().refusal(), c.refusal);
        EXPECT_EQ(directory().repairMode(), std::nullopt);
        EXPECT_EQ(directory().prepare(), std::unexpected(Failure::notAFolder()));
        EXPECT_FALSE(directory().removeAll());
        EXPECT_EQ(directory().create(F::fileName(day, 1), partWith(1)),
                  std::unexpected(Failure::notAFolder()));
        EXPECT_EQ(fs::symlink_status(folder).permissions(), before.permissions());
        EXPECT_EQ(fs::symlink_status(folder).type(), before.type());
    }
}

// The damaged part is listed because its name parses. notes.txt, a name whose part has a leading
// zero, the folder and the symbolic link are not. Entries come out ordered by day, then part, with
// sizes in allocated 512-byte blocks.
TEST_F(DiskHistoryDirectoryTests, ListingTakesOnlyRegularDayFilesWithAllocatedSizes) {
    const DiskHistoryDirectory d = prepared();
    ASSERT_TRUE(d.create(F::fileName(day, 2), partWith(1)));
    ASSERT_TRUE(d.create(F::fileName(day, 1), partWith(1)));
    ASSERT_TRUE(d.create(F::fileName(day - 1, 1), Bytes{0xde, 0xad}));  // damaged, still listed
    write(folder / "notes.txt", {1, 2});
    write(folder / "20241004-01.vnh", {1});
    fs::create_directory(folder / F::fileName(day, 5));
    fs::create_symlink(folder / F::fileName(day, 1), folder / F::fileName(day, 6));

    const auto entries = d.entries();
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].day, day - 1);
    EXPECT_EQ((std::pair{entries[1].day, entries[1].part}), (std::pair{day, std::int64_t{1}}));
    EXPECT_EQ((std::pair{entries[2].day, entries[2].part}), (std::pair{day, std::int64_t{2}}));
    for (const auto& entry : entries) {
        EXPECT_GE(entry.size, 512);  // a file of a few bytes takes a whole block
        EXPECT_EQ(entry.size % 512, 0);
    }
    // The folder and the symbolic link are not listed, but their names are taken.
    EXPECT_EQ(d.nextPart(day), 7);
    // A day with no entries starts at part 1.
    EXPECT_EQ(d.nextPart(day + 1), 1);
    EXPECT_EQ(d.totalBytes(), entries[0].size + entries[1].size + entries[2].size);
    // No temporary of the atomic write is left behind.
    int names = 0;
    for ([[maybe_unused]] const auto& item : fs::directory_iterator(folder))
        ++names;
    // Three parts, notes.txt, the badly named file, the folder and the link make seven.
    EXPECT_EQ(names, 7);
}

// Each foreign kind of entry sits at part 2, so nextPart skips to 3 and, once part 3 exists, to 4.
// The entry itself is never touched.
TEST_F(DiskHistoryDirectoryTests, NextPartStepsOverEveryEntryNamedLikeAPartAndLeavesItAlone) {
    struct Case {
        const char* what;
        void (*make)(const fs::path& at);
    };
    const Case cases[] = {
        {"folder", [](const fs::path& at) { fs::create_directory(at); }},
        {"fifo", [](const fs::path& at) { ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0); }},
        {"symbolic link", [](const fs::path& at) { fs::create_symlink(at.parent_path() / "elsewhere", at); }},
        {"link to a part",
         [](const fs::path& at) { fs::create_symlink(at.parent_path() / F::fileName(day, 1), at); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const DiskHistoryDirectory d = prepared();
        ASSERT_TRUE(d.removeAll());
        ASSERT_TRUE(d.create(F::fileName(day, 1), partWith(1)));
        const fs::path foreign = folder / F::fileName(day, 2);
        c.make(foreign);
        const auto type = fs::symlink_status(foreign).type();

        EXPECT_EQ(d.nextPart(day), 3);
        EXPECT_EQ(d.nextPart(day - 1), 1);
        EXPECT_TRUE(d.create(F::fileName(day, d.nextPart(day)), partWith(2)));
        EXPECT_EQ(d.nextPart(day), 4);
        EXPECT_EQ(fs::symlink_status(foreign).type(), type) << "the foreign entry stays as it was";
        fs::remove(foreign);
    }
    fs::permissions(folder, fs::perms(0755));
    // At 0755 the folder is not private, so nothing is listed and nextPart falls back to 1.
    EXPECT_EQ(directory().nextPart(day), 1) << "an unusable folder is not listed";
}

// create makes the file 0600 and never overwrites, so EEXIST keeps the first contents. Names
// parseFileName refuses fail with EINVAL: history.vnh is too short, and a four-digit part makes
// the name 17 characters.
TEST_F(DiskHistoryDirectoryTests, CreateIsExclusiveAndRefusesForeignNames) {
    const DiskHistoryDirectory d = prepared();
    const std::string name = F::fileName(day, 1);
    ASSERT_TRUE(d.create(name, partWith(2)));
    EXPECT_EQ(fs::status(folder / name).permissions(), fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(d.create(name, partWith(5)), std::unexpected(Failure::io(EEXIST)));
    EXPECT_EQ(contents(folder / name), partWith(2));
    EXPECT_EQ(d.create("history.vnh", partWith(1)), std::unexpected(Failure::io(EINVAL)));
    EXPECT_EQ(d.create("20241004-1000.vnh", partWith(1)), std::unexpected(Failure::io(EINVAL)));
    EXPECT_FALSE(fs::exists(folder / "history.vnh"));
}

// append returns the number of bytes added, 20 for one record. It appends only when the file on
// disk starts with the expected header.
TEST_F(DiskHistoryDirectoryTests, AppendExtendsOnlyThePartTheWriterMade) {
    const DiskHistoryDirectory d = prepared();
    const std::string name = F::fileName(day, 1);
    const Bytes header = F::encodeHeader(day, columns);
    const std::size_t size = F::recordSize(1);
    ASSERT_TRUE(d.create(name, partWith(2)));

    EXPECT_EQ(appended(d.append(records(2, 1), name, header, size)), std::optional<std::int64_t>(size));
    EXPECT_EQ(d.decodedDays(day, day).at(0).records.size(), 3u);

    // A torn tail is cut back to whole records before the new ones go on.
    Bytes torn = contents(folder / name);
    torn.resize(torn.size() + 5, 0xAB);
    write(folder / name, torn);
    // The five stray bytes are cut off first, so the file ends as header + 4 × 20 bytes: two
    // created records and two appended.
    EXPECT_EQ(appended(d.append(records(3, 1), name, header, size)), std::optional<std::int64_t>(size));
    EXPECT_EQ(contents(folder / name).size(), header.size() + 4 * size);
    EXPECT_EQ(d.decodedDays(day, day).at(0).records.size(), 4u);

    struct Case {
        const char* name;
        std::function<void(const fs::path&)> change;
    };
    const std::vector<Case> notAppendable{
        {"header differs in one byte",
         [](const fs::path& p) {
             Bytes b = contents(p);
             // Byte 20 lies inside the id text of the column table (bytes 15 to 22).
             b[20] ^= 1;
             write(p, b);
         }},
        {"replaced by a symbolic link",
         [&](const fs::path& p) {
             fs::remove(p);
             write(folder / "elsewhere", partWith(1));
             fs::create_symlink(folder / "elsewhere", p);
         }},
        {"removed", [](const fs::path& p) { fs::remove(p); }},
        {"shorter than its header",
         [&](const fs::path& p) { write(p, Bytes(header.begin(), header.end() - 1)); }},
        {"longer than the largest day file",
         [](const fs::path& p) {
             Bytes b = contents(p);
             b.resize(F::largestFileBytes + 1);
             write(p, b);
         }},
    };
    for (const Case& c : notAppendable) {
        SCOPED_TRACE(c.name);
        fs::remove(folder / name);
        fs::remove(folder / "elsewhere");
        write(folder / name, partWith(2));
        c.change(folder / name);
        // Reads contents only when an entry exists; symlink_status does not follow the link.
        const auto before = fs::exists(fs::symlink_status(folder / name)) ? contents(folder / name) : Bytes{};
        // Each case is a refusal, not a failure: nullopt with no Failure, and the file stays
        // unchanged.
        EXPECT_EQ(appended(d.append(records(2, 1), name, header, size)), std::optional<std::int64_t>{});
        if (fs::exists(fs::symlink_status(folder / name))) {
            EXPECT_EQ(contents(folder / name), before);
        }
    }
}

TEST_F(DiskHistoryDirectoryTests, AppendNeverGrowsAPartPastTheLargestDayFile) {
    const DiskHistoryDirectory d = prepared();
    const std::string name = F::fileName(day, 1);
    const Bytes header = F::encodeHeader(day, columns);
    const std::size_t size = F::recordSize(1);
    // (312,594 − 28) / 20 = 15,628 records fit; one more would take the file to 312,608 bytes,
    // past largestFileBytes.
    const std::size_t fit = (F::largestFileBytes - header.size()) / size;
    Bytes full = header;
    for (std::size_t i = 0; i < fit; ++i) {
        const Bytes one = records(static_cast<std::uint32_t>(i % 96), 1);
        full.insert(full.end(), one.begin(), one.end());
    }
    ASSERT_TRUE(d.create(name, full));
    EXPECT_EQ(appended(d.append(records(0, 1), name, header, size)), std::optional<std::int64_t>{});
    EXPECT_EQ(d.decodedDays(day, day).size(), 1u);  // still readable
}

TEST_F(DiskHistoryDirectoryTests, AppendToAnUnusableFolderFails) {
    const DiskHistoryDirectory d = prepared();
    const std::string name = F::fileName(day, 1);
    ASSERT_TRUE(d.create(name, partWith(1)));
    // At 0755 the folder is no longer private, so append fails instead of writing.
    fs::permissions(folder, fs::perms(0755));
    EXPECT_EQ(d.append(records(1, 1), name, F::encodeHeader(day, columns), F::recordSize(1)),
              std::unexpected(Failure::notAFolder()));
}

TEST_F(DiskHistoryDirectoryTests, DecodedDaysKeepsTheRangeAndSkipsDamagedFiles) {
    const DiskHistoryDirectory d = prepared();
    ASSERT_TRUE(d.create(F::fileName(day - 2, 1), partWith(0, day - 2)));
    ASSERT_TRUE(d.create(F::fileName(day, 1), partWith(3)));
    ASSERT_TRUE(d.create(F::fileName(day, 2), Bytes{'V', 'N', 'H', 'L', 0}));
    ASSERT_TRUE(d.create(F::fileName(day, 3), partWith(1, day - 1)));  // header of another day
    ASSERT_TRUE(d.create(F::fileName(day + 1, 1), partWith(0, day + 1)));
    // Only part 1 of `day` qualifies: part 2 is a truncated header, part 3's header names another
    // day, and the other days lie outside the range.
    const auto decoded = d.decodedDays(day - 1, day);
    ASSERT_EQ(decoded.size(), 1u);
    EXPECT_EQ(decoded[0].records.size(), 3u);
    // The header-only parts of day − 2 and day + 1 still decode, with zero records.
    EXPECT_EQ(d.decodedDays(day - 2, day + 1).size(), 3u);
}

TEST_F(DiskHistoryDirectoryTests, TrimDeletesWholeOldDaysButNeverTheKeptOnes) {
    const DiskHistoryDirectory d = prepared();
    for (std::int64_t offset : {3, 2, 1, 0}) {
        ASSERT_TRUE(d.create(F::fileName(day - offset, 1), partWith(0, day - offset)));
        ASSERT_TRUE(d.create(F::fileName(day - offset, 2), partWith(0, day - offset)));
    }
    write(folder / "keep.me", {1});
    // totalBytes counts only listed parts, so keep.me does not skew the per-day figure.
    const std::int64_t perDay = d.totalBytes() / 4;
    EXPECT_EQ(d.trim(0, day - 3), 0);           // the oldest day is the kept one
    // Dropping one day still leaves 3 × perDay, above the cap, so two days and their four parts
    // go.
    EXPECT_EQ(d.trim(3 * perDay - 1, day), 4);  // two whole days go, falling well below the cap
    EXPECT_EQ(d.entries().front().day, day - 1);
    EXPECT_EQ(d.trim(0, day), 2);
    EXPECT_EQ(d.entries().size(), 2u);
    // By these counts deleteDays removes parts of days before its argument: none remain before
    // `day`, and `day + 1` takes day's two parts.
    EXPECT_EQ(d.deleteDays(day), 0);
    EXPECT_EQ(d.deleteDays(day + 1), 2);
    ASSERT_TRUE(d.create(F::fileName(day, 1), partWith(0)));
    EXPECT_TRUE(d.removeAll());
    EXPECT_TRUE(d.entries().empty());
    // removeAll deletes parts only and leaves other files in the folder.
    EXPECT_TRUE(fs::exists(folder / "keep.me"));
}

}  // namespace disk_history_directory_tests
}  // namespace varnel
