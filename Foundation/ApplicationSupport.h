#pragma once

#include <filesystem>

namespace varnel {

/// The user's application-support folder (the XDG data home): $XDG_DATA_HOME when it holds an
/// absolute path, else $HOME/.local/share, else the password database's home of the real user
/// plus .local/share. Empty when no home is known. Creates nothing.
std::filesystem::path applicationSupportFolder();

/// The user's caches folder (the XDG cache home): $XDG_CACHE_HOME when it holds an absolute path,
/// else $HOME/.cache, else the password database's home of the real user plus .cache. Empty when
/// no home is known. Creates nothing.
std::filesystem::path cachesFolder();

}  // namespace varnel
