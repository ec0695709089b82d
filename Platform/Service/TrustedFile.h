#pragma once

#include <string>
#include <string_view>

namespace varnel {

/// Why a file is not trusted, or empty when it is.
///
/// A file a root daemon trusts (its configuration, the application it serves) can be changed by
/// root alone: it is a regular file owned by root, not writable by its group or by others, and
/// every folder from it up to / is owned by root and not writable by others, unless it is sticky
/// (as /tmp is, where nobody can replace another user's entry). The path is resolved first, so a
/// symbolic link anywhere on it is judged by what it leads to.
std::string untrustedFileReason(std::string_view path);

/// Whether `untrustedFileReason(path)` is empty.
inline bool isTrustedFile(std::string_view path) { return untrustedFileReason(path).empty(); }

}  // namespace varnel
