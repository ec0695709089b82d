#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace varnel {

/// The two icon caches behind a process row's icon: pid → image or none and application identifier →
/// image or none. A stored none is a remembered failure. No size limit; `release` empties both (the
/// pid cache first). `Image` is the toolkit's image type; main thread.
template <class Image>
class AppIconCaches {
public:
    /// The icon of a row: the pid's image when the pid is given and has one (asking `processIcon(pid)`
    /// once), else the identifier's image or none (asking `bundleIcon(id)` once). Both none: none,
    /// nothing asked or stored.
    template <class ProcessIcon, class BundleIcon>
    std::optional<Image> icon(std::optional<std::int32_t> pid,
                              const std::optional<std::string>& bundleIdentifier, ProcessIcon&& processIcon,
                              BundleIcon&& bundleIcon) {
        if (pid) {
            auto found = pids_.find(*pid);
            if (found == pids_.end()) found = pids_.emplace(*pid, processIcon(*pid)).first;
            if (found->second) return found->second;
        }
        if (!bundleIdentifier) return std::nullopt;
        auto found = bundles_.find(*bundleIdentifier);
        if (found == bundles_.end()) {
            found =
                bundles_.emplace(*bundleIdentifier, bundleIcon(std::string_view(*bundleIdentifier))).first;
        }
        return found->second;
    }

    void release() {
        pids_.clear();
        bundles_.clear();
    }

    std::size_t pidCount() const noexcept { return pids_.size(); }
    std::size_t bundleCount() const noexcept { return bundles_.size(); }

private:
    std::unordered_map<std::int32_t, std::optional<Image>> pids_;
    std::map<std::string, std::optional<Image>, std::less<>> bundles_;
};

}  // namespace varnel
