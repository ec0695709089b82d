#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace varnel {

/// The two icon caches behind a process row's icon: pid → image or none and desktop entry →
/// image or none. A stored none is a remembered failure. No size limit; `release` empties both (the
/// pid cache first). `Image` is the toolkit's image type; main thread.
template <class Image>
class AppIconCaches {
public:
    /// The icon of a row: the pid's image when the pid is given and has one (asking `processIcon(pid)`
    /// once), else the identifier's image or none (asking `desktopFileIcon(id)` once). Both none: none,
    /// nothing asked or stored.
    template <class ProcessIcon, class BundleIcon>
    std::optional<Image> icon(std::optional<std::int32_t> pid,
                              const std::optional<std::string>& desktopFileID, ProcessIcon&& processIcon,
                              BundleIcon&& desktopFileIcon) {
        if (pid) {
            auto found = pids_.find(*pid);
            if (found == pids_.end()) found = pids_.emplace(*pid, processIcon(*pid)).first;
            if (found->second) return found->second;
        }
        if (!desktopFileID) return std::nullopt;
        auto found = desktopFiles_.find(*desktopFileID);
        if (found == desktopFiles_.end()) {
            found = desktopFiles_.emplace(*desktopFileID, desktopFileIcon(std::string_view(*desktopFileID)))
                        .first;
        }
        return found->second;
    }

    void release() {
        pids_.clear();
        desktopFiles_.clear();
    }

    std::size_t pidCount() const noexcept { return pids_.size(); }
    std::size_t desktopFileCount() const noexcept { return desktopFiles_.size(); }

private:
    std::unordered_map<std::int32_t, std::optional<Image>> pids_;
    std::map<std::string, std::optional<Image>, std::less<>> desktopFiles_;
};

}  // namespace varnel
