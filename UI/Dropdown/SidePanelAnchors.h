#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>

#include "UI/Drawing/Geometry.h"

namespace varnel {

/// The reporter a dropdown's content calls with the frame of each row that can open a side panel:
/// the anchor id and the frame in the coordinates of the window hosting the content (origin top
/// left, y downward), whenever that frame changes. Main thread only.
struct SidePanelAnchorReporter {
    std::function<void(const std::string& id, Rect frame)> report;
};

/// The row frames of one opened dropdown, which side panels follow. Main thread only.
class SidePanelAnchors {
public:
    /// Stores `frame` under `id`; when `id` is the followed one, calls `onMove` with it.
    void report(const std::string& id, Rect frame);
    /// The last frame reported for `id`, or none.
    std::optional<Rect> frame(const std::string& id) const;

    /// The anchor id a panel follows, or none.
    std::optional<std::string> followed;
    /// Called with each frame reported for `followed`.
    std::function<void(Rect)> onMove;

private:
    std::map<std::string, Rect, std::less<>> frames_;
};

}  // namespace varnel
