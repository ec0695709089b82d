#pragma once

#include <string>
#include <string_view>

namespace varnel::test {

/// A scratch root folder for a source under test: a private copy of a fixture tree from
/// VARNEL_FIXTURES (or an empty folder; symbolic links stay links, as in sysfs), whose files a test may
/// rewrite between reads. Files are rewritten in place, so a source that keeps them open sees the new
/// content, as with /proc. The folder is removed when the object goes away.
class FixtureTree {
public:
    /// Copies the fixture folder `fixture` (relative to VARNEL_FIXTURES); empty for no copy.
    explicit FixtureTree(std::string_view fixture = {});
    ~FixtureTree();
    FixtureTree(const FixtureTree&) = delete;
    FixtureTree& operator=(const FixtureTree&) = delete;

    const std::string& root() const noexcept { return root_; }

    /// Writes `content` to the file `relative` under the root (folders made as needed), keeping
    /// the file's identity when it exists.
    void write(std::string_view relative, std::string_view content) const;
    /// Removes the file or folder `relative` under the root.
    void remove(std::string_view relative) const;

private:
    std::string root_;
};

}  // namespace varnel::test
