#pragma once

#include <functional>
#include <optional>
#include <string>

namespace varnel {

/// Runs `body` in a child process that has a mount namespace of its own (every mount private);
/// the child's answer is what `body` returns: the text of its first failed check, or empty. None,
/// with the reason in `why`, where the process may not make one (not root, no namespaces) or
/// where `body` answers "skip: <reason>".
std::optional<std::string> inMountNamespace(const std::function<std::string()>& body, std::string& why);

}  // namespace varnel
