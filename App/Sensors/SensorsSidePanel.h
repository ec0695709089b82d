#pragma once

#include <functional>
#include <string>

namespace varnel {

/// What the sensors controller uses of the side panel beside the dropdown. The implementation
/// resolves the dropdown window, its anchor frames and the appearance itself (no dropdown window:
/// it shows nothing), builds the sensor history panel's content, and calls `onClose` once when
/// the panel closes by itself. Main thread only.
class SensorsSidePanel {
public:
    virtual ~SensorsSidePanel() = default;

    /// Whether a panel window is up.
    virtual bool hasPanel() const = 0;
    /// Whether the dropdown reports anchor frames at all.
    virtual bool hasAnchors() const = 0;
    /// Shows the history panel beside the anchor `anchorID`, following it.
    virtual void show(const std::string& anchorID, std::function<void()> onClose) = 0;
    /// Shows the history panel without an anchor.
    virtual void showUnanchored(std::function<void()> onClose) = 0;
    /// Moves the panel that is up beside the anchor `anchorID` and follows it.
    virtual void follow(const std::string& anchorID) = 0;
    /// Closes the panel (without calling its `onClose`).
    virtual void close() = 0;
};

}  // namespace varnel
