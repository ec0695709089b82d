#include "UI/Dropdown/SidePanelAnchors.h"

namespace varnel {

void SidePanelAnchors::report(const std::string& id, Rect frame) {
    frames_[id] = frame;
    if (followed && *followed == id && onMove) {
        // A copy: the callback may stop the following and so replace `onMove` while it runs.
        auto move = onMove;
        move(frame);
    }
}

std::optional<Rect> SidePanelAnchors::frame(const std::string& id) const {
    const auto found = frames_.find(id);
    if (found == frames_.end()) return std::nullopt;
    return found->second;
}

}  // namespace varnel
