#pragma once

#include "App/Windows/PopoverController.h"
#include "UI/MenuBar/StatusBarHost.h"

namespace varnel {

/// A status item of a `StatusBarHost` as the dropdown sees it: its frame on screen from the host and
/// the window that shows the host's items (the strip window, or none for a host without one). The
/// host and the window must outlive the button. Main thread only.
class StatusItemButton final : public PopoverButton {
public:
    StatusItemButton(const StatusBarHost& host, StatusItemID item, QWidget* window)
        : host_(host), item_(item), window_(window) {}

    Rect bounds() const override {
        if (const auto frame = host_.screenFrame(item_)) return {0, 0, frame->width, frame->height};
        const double length = host_.length(item_);
        return {0, 0, length > 0 ? length : 0, host_.buttonHeight(item_).value_or(StatusBarHost::barHeight)};
    }
    std::optional<Rect> screenFrame() const override { return host_.screenFrame(item_); }
    QWidget* window() const override { return window_; }
    /// The host's pixels on screen per point of the item's picture.
    double zoneScale() const override {
        const auto frame = host_.screenFrame(item_);
        const double length = host_.length(item_);
        return frame && length > 0 && frame->width > 0 ? frame->width / length : 1;
    }
    StatusItemID item() const { return item_; }

private:
    const StatusBarHost& host_;
    StatusItemID item_;
    QWidget* window_;
};

}  // namespace varnel
