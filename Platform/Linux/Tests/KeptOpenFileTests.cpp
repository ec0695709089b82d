/*
 * Checks the file-reading helpers. KeptOpenFile reads the whole file again from its start on each
 * read, grows its buffer as needed, and opens a file that was missing at the next read.
 * readSmallFile fills a caller's buffer and fails when the file does not fit. readTrimmedAttribute
 * trims whitespace and treats an empty value as absent. pathUnderRoot joins a root and a path.
 */
#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>

#include "Platform/Linux/KeptOpenFile.h"
#include "Platform/Linux/Tests/Support/FixtureTree.h"

namespace varnel {
namespace kept_open_file_tests {

using test::FixtureTree;

TEST(KeptOpenFileTests, ReadsTheWholeFileAfreshEachTime) {
    FixtureTree tree;
    std::string big(10'000, 'x');
    big.back() = '\n';
    tree.write("proc/big", big);
    // Starts with a 1024-byte buffer, about ten times too small for the file.
    KeptOpenFile file(pathUnderRoot(tree.root(), "proc/big"), 1024);
    std::optional<std::string_view> text = file.read();
    ASSERT_TRUE(text);
    EXPECT_EQ(*text, big);  // grown past the first buffer

    tree.write("proc/big", "short\n");  // rewritten in place, as the kernel's files change
    text = file.read();
    ASSERT_TRUE(text);
    // The shorter rewrite reads back without the old tail, so each read starts at offset 0 and
    // ends at the file's new end.
    EXPECT_EQ(*text, "short\n");
}

TEST(KeptOpenFileTests, AMissingFileIsOpenedAgainAtTheNextRead) {
    FixtureTree tree;
    KeptOpenFile file(pathUnderRoot(tree.root(), "proc/late"));
    EXPECT_FALSE(file.read());
    tree.write("proc/late", "1 2 3\n");
    EXPECT_EQ(file.read(), "1 2 3\n");
    // Opening a folder counts as a failed read, not as an empty text.
    EXPECT_FALSE(KeptOpenFile(tree.root()).read());  // a folder cannot be read
}

TEST(KeptOpenFileTests, SmallFilesMustFitTheirBuffer) {
    FixtureTree tree;
    tree.write("a", "1234");
    std::array<char, 4> exact;
    // A file exactly the buffer's size is accepted; one byte more fails rather than being cut
    // short.
    EXPECT_EQ(readSmallFile(pathUnderRoot(tree.root(), "a"), exact), "1234");
    std::array<char, 3> small;
    EXPECT_FALSE(readSmallFile(pathUnderRoot(tree.root(), "a"), small));
    EXPECT_FALSE(readSmallFile(pathUnderRoot(tree.root(), "missing"), exact));
}

TEST(KeptOpenFileTests, AttributesAreTrimmedAndAnEmptyOneIsAbsent) {
    FixtureTree tree;
    struct Case {
        std::string content;
        std::optional<std::string> expected;
    };
    const std::string full(256, 'x');
    // The attribute buffer holds 256 bytes: 256 characters fit exactly, while 257 with the newline
    // do not and read as absent.
    const Case cases[] = {
        {"Li-ion\n", "Li-ion"},
        {" \tNot charging \n\n", "Not charging"},
        {"\n", std::nullopt},
        {"", std::nullopt},
        {full, full},                 // fills the buffer exactly
        {full + "\n", std::nullopt},  // does not fit
    };
    for (const Case& c : cases) {
        tree.write("attribute", c.content);
        EXPECT_EQ(readTrimmedAttribute(pathUnderRoot(tree.root(), "attribute")), c.expected) << c.content;
    }
    EXPECT_EQ(readTrimmedAttribute(pathUnderRoot(tree.root(), "missing")), std::nullopt);
}

TEST(KeptOpenFileTests, PathsUnderTheRoot) {
    // One slash joins root and path whichever side supplies it; an empty root or "/" leaves the
    // path absolute.
    EXPECT_EQ(pathUnderRoot("/", "proc/stat"), "/proc/stat");
    EXPECT_EQ(pathUnderRoot("", "/proc/stat"), "/proc/stat");
    EXPECT_EQ(pathUnderRoot("/tmp/tree", "proc/stat"), "/tmp/tree/proc/stat");
    EXPECT_EQ(pathUnderRoot("/tmp/tree/", "/proc/stat"), "/tmp/tree/proc/stat");
}

}  // namespace kept_open_file_tests
}  // namespace varnel
