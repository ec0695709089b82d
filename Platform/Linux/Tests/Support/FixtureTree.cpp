/*
 * Makes a unique scratch folder with mkdtemp and may copy a fixture tree into it. Tests then write
 * or remove files under that folder, and the destructor deletes it.
 */
#include "Platform/Linux/Tests/Support/FixtureTree.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

namespace varnel::test {

namespace fs = std::filesystem;

FixtureTree::FixtureTree(std::string_view fixture) {
    std::string pattern = (fs::temp_directory_path() / "varnel-fixture-XXXXXX").string();
    // mkdtemp fills in the XXXXXX in place in the string's own buffer, so the edited pattern is
    // the folder's name.
    if (mkdtemp(pattern.data()) == nullptr) {
        ADD_FAILURE() << "cannot make a scratch folder";
        // root_ stays empty, so the destructor removes nothing.
        return;
    }
    root_ = pattern;
    if (!fixture.empty()) {
        // Copying a folder into the existing root_ copies its contents; copy_symlinks copies links
        // as links.
        fs::copy(fs::path(VARNEL_FIXTURES) / fixture, root_,
                 fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    }
}

FixtureTree::~FixtureTree() {
    std::error_code error;
    // The error_code overload keeps the destructor from throwing.
    if (!root_.empty()) fs::remove_all(root_, error);
}

void FixtureTree::write(std::string_view relative, std::string_view content) const {
    const fs::path path = fs::path(root_) / relative;
    fs::create_directories(path.parent_path());
    // Truncating an existing file in place keeps its identity, unlike replacing it.
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(content.data(), static_cast<std::streamsize>(content.size()));
    ASSERT_TRUE(file.good()) << path;
}

void FixtureTree::remove(std::string_view relative) const { fs::remove_all(fs::path(root_) / relative); }

}  // namespace varnel::test
