// The strict reader of gzip'd ustar archives and the folder it writes into.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Updates/Updater/TarReader.h"
#include "Updates/Updater/Tests/Support/TarBuilder.h"

namespace varnel {
namespace tar_reader_tests {

using testing::TarBuilder;
using testing::TarMember;

// Keeps what the reader hands over: "file a 0644 3 abc", "folder b 0755".
struct RecordingSink : TarSink {
    // One line per entry, in the order the reader hands them over. `write` appends to the last
    // line, so the reader must call `begin` for an entry before any of its bytes.
    std::vector<std::string> members;
    // Records the kind, the path and the mode as four octal digits. A file also gets its declared
    // size and a trailing space for the bytes `write` appends, so an empty file ends in "0 ".
    std::expected<void, std::string> begin(const TarEntry& entry) override {
        // Eight bytes hold "%04o" of any mode up to 07777 plus its terminator; snprintf truncates
        // a wider one instead of overrunning.
        char mode[8];
        std::snprintf(mode, sizeof mode, "%04o", entry.mode);
        members.push_back(std::string(entry.kind == TarEntry::Kind::file ? "file " : "folder ") + entry.path +
                          " " + mode);
        if (entry.kind == TarEntry::Kind::file) members.back() += " " + std::to_string(entry.size) + " ";
        return {};
    }
    // Bytes land on the member that `begin` opened last, so a file's data follows its own header
    // in the text.
    std::expected<void, std::string> write(std::span<const std::uint8_t> bytes) override {
        members.back().append(bytes.begin(), bytes.end());
        return {};
    }
    // Nothing to finish: each line is complete once its bytes are appended.
    std::expected<void, std::string> end() override { return {}; }
};

// Runs the real gzip tar reader with default TarLimits unless a case passes tighter ones.
std::expected<TarSummary, std::string> read(const std::vector<std::uint8_t>& archive, RecordingSink& sink,
                                            const TarLimits& limits = {}) {
    return readGzipTar(archive, sink, limits);
}

TEST(TarReader, ReadsFilesAndFoldersInOrder) {
    // 70000 bytes is 136 full 512-byte blocks plus 368, so the reader must skip padding inside a
    // long member.
    const std::string big(70000, 'x');
    const auto archive = TarBuilder()
                             .folder("Resources/")
                             .file("Resources/a.txt", "abc")
                             .file("VarnelZuvuz", "program", "0000755")
                             .add({.name = "name.txt", .data = "long", .prefix = "Resources/Texts"})
                             .file("big", big)
                             .file("empty", "")
                             .end(9216)  // padded to a 10 KiB record, as tar writers do
                             .gzip();
    RecordingSink sink;
    const auto summary = read(archive, sink);
    ASSERT_TRUE(summary) << summary.error();
    EXPECT_EQ(summary->files, 5u);
    EXPECT_EQ(summary->folders, 1u);
    // Worked: 3 + 7 + 4 + 70000 = 70014. The empty file adds 0 and the folder adds no bytes,
    // though each is counted as an entry.
    EXPECT_EQ(summary->bytes, 3u + 7 + 4 + big.size());
    ASSERT_EQ(sink.members.size(), 6u);
    // The archive's "Resources/" reaches the sink without its trailing slash and with mode 0755.
    EXPECT_EQ(sink.members[0], "folder Resources 0755");
    EXPECT_EQ(sink.members[1], "file Resources/a.txt 0644 3 abc");
    EXPECT_EQ(sink.members[2], "file VarnelZuvuz 0755 7 program");
    // The ustar prefix and name are joined with one slash into the path the sink sees.
    EXPECT_EQ(sink.members[3], "file Resources/Texts/name.txt 0644 4 long");
    EXPECT_EQ(sink.members[4], "file big 0644 70000 " + big);
    // An empty file still gets `begin` with size 0, and no bytes.
    EXPECT_EQ(sink.members[5], "file empty 0644 0 ");
}

// Only the result is checked, not what the sink recorded before the refusal, so each case need
// only make the read fail somewhere.
TEST(TarReader, RefusesWhatIsNotAPlainStrictArchive) {
    const auto good = TarBuilder().file("a", "abc").end().tar();
    auto one = [](const TarMember& member) { return TarBuilder().add(member).end().gzip(); };
    // Two complete gzip members back to back, which a plain gunzip would concatenate into one
    // stream.
    std::vector<std::uint8_t> twoMembers = TarBuilder::gzipOf(good);
    const auto second = TarBuilder::gzipOf(good);
    twoMembers.insert(twoMembers.end(), second.begin(), second.end());
    std::vector<std::uint8_t> trailing = TarBuilder::gzipOf(good);
    trailing.push_back(0);
    std::vector<std::uint8_t> cut = TarBuilder::gzipOf(good);
    // Nine bytes is more than the 8-byte gzip trailer (CRC-32 then length), so the stream ends
    // inside the compressed data.
    cut.resize(cut.size() - 9);
    std::vector<std::uint8_t> badCRC = TarBuilder::gzipOf(good);
    // The trailer's last 8 bytes are the CRC-32 and then the length, so size − 6 flips a bit in
    // the CRC's third byte and leaves the length intact.
    badCRC[badCRC.size() - 6] ^= 1;

    // Each case breaks one rule. "half an end marker" has one zero block instead of two, "a member
    // cut short" has a header plus 2 of 3 data bytes, and "a mode without its end" fills the
    // 8-byte field with digits and no terminator.
    const std::vector<std::pair<const char*, std::vector<std::uint8_t>>> cases{
        {"not gzip", std::vector<std::uint8_t>(good.begin(), good.end())},
        {"empty", {}},
        {"a second gzip member", twoMembers},
        {"bytes after the gzip member", trailing},
        {"gzip cut short", cut},
        {"a wrong gzip checksum", badCRC},
        {"no end marker", TarBuilder::gzipOf(TarBuilder().file("a", "abc").tar())},
        {"half an end marker",
         TarBuilder::gzipOf(TarBuilder().file("a", "abc").raw(std::string(512, '\0')).tar())},
        {"data after the end marker", TarBuilder::gzipOf(good + "x")},
        {"a member cut short", TarBuilder::gzipOf(good.substr(0, 512 + 2))},
        {"a wrong header checksum", one({.name = "a", .data = "x", .checksum = std::string("0000000\0", 8)})},
        {"old GNU magic", one({.name = "a", .data = "x", .magic = std::string("ustar  \0", 8)})},
        {"no magic", one({.name = "a", .data = "x", .magic = std::string(8, '\0')})},
        {"a symbolic link", one({.name = "a", .type = '2', .mode = "0000777", .linkName = "/etc/passwd"})},
        {"a hard link", one({.name = "a", .type = '1', .linkName = "b"})},
        {"a character device", one({.name = "a", .type = '3'})},
        {"a fifo", one({.name = "a", .type = '6'})},
        {"an extended header", one({.name = "a", .data = "30 path=../../x\n", .type = 'x'})},
        {"a GNU long name", one({.name = "././@LongLink", .data = "x", .type = 'L'})},
        {"an absolute name", one({.name = "/etc/a", .data = "x"})},
        {"a parent component", one({.name = "a/../../x", .data = "x"})},
        {"a parent component in the prefix", one({.name = "x", .data = "x", .prefix = ".."})},
        {"a dot component", one({.name = "./a", .data = "x"})},
        {"an empty component", one({.name = "a//b", .data = "x"})},
        {"a file named with a slash at its end", one({.name = "a/", .data = "x"})},
        {"a control character", one({.name = "a\nb", .data = "x"})},
        {"an empty name", one({.name = "", .data = "x"})},
        {"a set-user-id program", one({.name = "a", .data = "x", .mode = "0004755"})},
        {"a world-writable file", one({.name = "a", .data = "x", .mode = "0000666"})},
        {"a folder of another mode", one({.name = "d", .type = '5', .mode = "0000700"})},
        {"a folder with a size", one({.name = "d", .data = "x", .type = '5', .mode = "0000755"})},
        {"a size that is not octal", one({.name = "a", .data = "x", .size = "0000000000 9"})},
        {"a base-256 size",
         one({.name = "a", .data = "x", .size = std::string("\x80\0\0\0\0\0\0\0\0\0\0\x01", 12)})},
        {"a mode without its end", one({.name = "a", .data = "x", .mode = "06440644"})},
    };
    // A fresh sink per case keeps one case's recorded members out of the next.
    for (const auto& [what, archive] : cases) {
        RecordingSink sink;
        EXPECT_FALSE(read(archive, sink)) << what;
    }
}

// TarLimits are entries, bytes per file and total bytes, in the order the failure message prints
// them.
TEST(TarReader, HoldsToItsLimits) {
    const auto archive =
        TarBuilder().file("a", std::string(1000, 'a')).file("b", std::string(1000, 'b')).end().gzip();
    struct Case {
        TarLimits limits;
        bool reads;
    };
    // The archive has two 1000-byte files, 2000 bytes in all. The first case meets each limit
    // exactly, and each later one lowers a single limit by one, which must make the read fail.
    for (const Case& c : {Case{{2, 1000, 2000}, true}, Case{{1, 1000, 2000}, false},
                          Case{{2, 999, 2000}, false}, Case{{2, 1000, 1999}, false}}) {
        RecordingSink sink;
        EXPECT_EQ(read(archive, sink, c.limits).has_value(), c.reads)
            << c.limits.entries << " " << c.limits.fileBytes << " " << c.limits.totalBytes;
    }
    // A bomb: a megabyte of zeros after the end marker is more than the limits leave room for.
    const auto bomb = TarBuilder().file("a", "x").end(std::size_t{8} << 20).gzip();
    RecordingSink sink;
    // One entry and ten bytes allow the one-byte file, so only the zeros after the end marker can
    // make this read fail.
    EXPECT_FALSE(read(bomb, sink, {1, 10, 10}));
}

// Each test gets a fresh root with "staging" and "outside" side by side. `folder` is a descriptor
// of staging that FolderTarSink writes beneath, so outside is reachable only through a link.
class FolderTarSinkTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string name = (std::filesystem::temp_directory_path() / "varnel-tar-XXXXXX").string();
        // mkdtemp fills in the XXXXXX in place, hence the writable `name.data()`.
        ASSERT_NE(::mkdtemp(name.data()), nullptr);
        root = name;
        std::filesystem::create_directory(root / "staging");
        std::filesystem::create_directory(root / "outside");
        // O_DIRECTORY makes open fail unless staging is a folder; O_CLOEXEC keeps the descriptor
        // out of any child process.
        folder = ::open((root / "staging").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    }
    void TearDown() override {
        ::close(folder);
        std::error_code ignored;
        std::filesystem::remove_all(root, ignored);
    }
    std::filesystem::path root;
    int folder = -1;
};

// The umask 077 is in force while the sink writes. The expected 0644 and 0755 below hold only if
// the sink sets each mode itself instead of leaving it to the umask.
TEST_F(FolderTarSinkTest, WritesTheMembersWithTheirModes) {
    ::umask(077);
    const auto archive = TarBuilder()
                             .file("Resources/Texts/a.txt", "abc")  // its folders made on the way
                             .folder("Resources")                   // named later: its mode set
                             .file("VarnelZuvuz", "program", "0000755")
                             .end()
                             .gzip();
    FolderTarSink sink(folder);
    ASSERT_TRUE(readGzipTar(archive, sink));
    ::umask(022);
    struct stat status {};
    ASSERT_EQ(::stat((root / "staging" / "VarnelZuvuz").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0755u);
    ASSERT_EQ(::stat((root / "staging" / "Resources" / "Texts" / "a.txt").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0644u);
    EXPECT_EQ(status.st_size, 3);
    // Texts was made on the way to a.txt and never named in the archive, yet it is expected to be
    // 0755.
    ASSERT_EQ(::stat((root / "staging" / "Resources" / "Texts").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0755u);
}

// The four archives in turn write through a linked parent, onto a linked file, create a folder
// over a link, and write the same file twice. Each must be refused.
TEST_F(FolderTarSinkTest, NeverFollowsALinkNorWritesAFileTwice) {
    // A link already in the folder (the staging folder is fresh, so only a race could put one
    // there) is not followed, as parent or as file.
    std::filesystem::create_directory_symlink(root / "outside", root / "staging" / "away");
    // The link points at a file that does not exist yet, so following it would create outside/f.
    std::filesystem::create_symlink(root / "outside" / "f", root / "staging" / "f");
    for (const auto& archive :
         {TarBuilder().file("away/x", "x").end().gzip(), TarBuilder().file("f", "x").end().gzip(),
          TarBuilder().folder("away").end().gzip(),
          TarBuilder().file("a", "1").file("a", "2").end().gzip()}) {
        // Every sink shares the same staging folder, so the links and the first "a" persist across
        // the loop.
        FolderTarSink sink(folder);
        EXPECT_FALSE(readGzipTar(archive, sink));
    }
    // Nothing was created in outside through either link.
    EXPECT_TRUE(std::filesystem::is_empty(root / "outside"));
    // "a" holds "1": the first member stands and the second write of the same name fails without
    // replacing it.
    std::ifstream first(root / "staging" / "a");
    std::string text;
    first >> text;
    EXPECT_EQ(text, "1");
}

}  // namespace tar_reader_tests
}  // namespace varnel
