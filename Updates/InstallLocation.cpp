/*
 * Classifies the running bundle by its path as plain text, with no file-system access:
 * installLocation first standardises the path with standardizedPath, so "~", doubled slashes, "."
 * and ".." are settled before any prefix is compared, and only then tests for translocation, the
 * shared Applications folder and the home's own one.
 */
#include "Updates/InstallLocation.h"

#include <vector>

namespace varnel {

std::string standardizedPath(std::string_view path, std::string_view home) {
    std::string expanded;
    // Only "~" alone or "~/" expands, so "~other/x" stays as written; substr(1) keeps the slash,
    // so "~/x" with home "/home/u" becomes "/home/u/x".
    if (path == "~" || path.starts_with("~/")) {
        expanded.append(home);
        expanded.append(path.substr(1));
    } else {
        expanded.append(path);
    }
    const bool absolute = expanded.starts_with('/');
    std::vector<std::string_view> components;
    const std::string_view text = expanded;
    std::size_t start = 0;
    // The bound is "<=" so the text after the last slash is still visited; for "a/" the pass at
    // start 2 yields an empty component that is dropped, which is how a trailing slash disappears.
    while (start <= text.size()) {
        std::size_t end = text.find('/', start);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view component = text.substr(start, end - start);
        if (component.empty() || component == ".") {
            // doubled slashes and "." say nothing
        } else if (component == ".." && absolute) {
            // Popping only when something is left keeps ".." at the root, so "/a/b/../../.." ends
            // as "/".
            if (!components.empty()) components.pop_back();
        } else {  // a name, or ".." of a relative path, which stays
            components.push_back(component);
        }
        start = end + 1;
    }
    std::string result = absolute ? "/" : "";
    for (std::size_t index = 0; index < components.size(); ++index) {
        if (index > 0) result.push_back('/');
        result.append(components[index]);
    }
    // A relative path that collapses to nothing, such as "./", answers "." rather than empty; an
    // empty input stays empty.
    if (result.empty() && !expanded.empty() && !absolute) result = ".";
    return result;
}

InstallLocation installLocation(std::string_view bundlePath, std::string_view home) {
    const std::string path = standardizedPath(bundlePath, home);
    // Tested before the Applications prefixes, so "/Applications/AppTranslocation/App.app" is
    // translocated.
    if (path.find("/AppTranslocation/") != std::string::npos) return InstallLocation::translocated;
    if (path.starts_with("/Applications/")) return InstallLocation::applications;
    while (home.ends_with('/'))
        home.remove_suffix(1);
    // With home "/" or "" this prefix equals "/Applications/".
    const std::string ownApplications = std::string(home) + "/Applications/";
    if (path.starts_with(ownApplications)) return InstallLocation::applications;
    return InstallLocation::elsewhere;
}

}  // namespace varnel
