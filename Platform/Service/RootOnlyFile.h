#pragma once

#include <expected>
#include <string>

namespace varnel {

/// Opens (read and write, close-on-exec, non-blocking) the file at `path` that root alone may
/// create, open or replace, making it (0600) when it is missing: its folder must be a real folder
/// of root's that nobody else may write in (made 0755 when missing, its parent already there), and
/// the file, opened with O_NOFOLLOW, a regular file of root's with mode 0600 and one link. The
/// descriptor, or why the file is not such a one. Any thread.
std::expected<int, std::string> openRootOnlyFile(const std::string& path);

}  // namespace varnel
