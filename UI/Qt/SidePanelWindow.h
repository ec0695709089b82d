#pragma once

#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

#include "UI/Drawing/Geometry.h"
#include "UI/Qt/DropdownContent.h"
#include "UI/Values/AppearancePreference.h"

namespace varnel {

/// The side panel's window: a frameless tool window that does not take activation when shown
/// (it still takes keys once clicked), stays where its owner's level puts it and is reused while a
/// panel is shown. Main thread only.
class SidePanelWindow final : public QWidget {
public:
    /// Gives the frame (global y-down) for a panel of a size.
    using FrameRule = std::function<Rect(Size)>;

    /// The corner radius of a panel's background, which its content draws (the window itself is
    /// translucent).
    static constexpr double cornerRadius = 12;
    /// What the panel is on the other platform's window server, kept as a record: a borderless,
    /// non-activating panel (style mask 128) that moves to the active space, is transient and stays
    /// out of window cycling (collection behaviour 74). Here: a frameless tool window shown without
    /// activation.
    static constexpr unsigned styleMask = 128;
    static constexpr unsigned collectionBehavior = 74;

    SidePanelWindow();

    /// The panel size for `content`: 340 wide, its fitting height rounded up, at most `maxHeight`.
    static Size size(const DropdownContent& content, double maxHeight);

    /// Makes `content` the panel's content (the previous one is deleted), gives the window the
    /// appearance (none: the application's) and the owner's stay-on-top level, sizes it by `size`,
    /// places it at the frame the rule gives and shows it in front.
    void show(std::unique_ptr<DropdownContent> content, double maxHeight,
              std::optional<AppearancePreference> appearance, bool staysOnTop, const FrameRule& frame);

    DropdownContent* content() const { return content_; }
    /// Removes the content (the window keeps nothing of the panel).
    void clearContent();
    /// The window's frame in global y-down coordinates.
    Rect frameRect() const;
    /// Sets the frame (global y-down).
    void setFrameRect(Rect frame);

protected:
    void showEvent(QShowEvent* event) override;

private:
    DropdownContent* content_ = nullptr;
};

}  // namespace varnel
