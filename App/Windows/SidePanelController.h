#pragma once

#include <QObject>
#include <QPointer>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Foundation/Executor.h"
#include "UI/Dropdown/ScreenSpace.h"
#include "UI/Dropdown/SidePanelAnchors.h"
#include "UI/Dropdown/SidePanelPlacement.h"
#include "UI/Qt/SidePanelWindow.h"
#include "UI/Values/AppearancePreference.h"

class QWidget;

namespace varnel {

/// Shows at most one side panel beside the dropdown or the settings window, in one panel window
/// reused while a panel is shown: right of its owner (left when there is no room), its top level
/// with the row that opened it, following that row, the owner and its own size, and closing with
/// the owner. Placement is computed in y-up screen space. Main thread only.
class SidePanelController final : public QObject {
public:
    /// Builds the panel's content for a maximum height.
    using ContentMaker = std::function<std::unique_ptr<DropdownContent>(double maxHeight)>;

    /// `main` runs the re-placements after `setTop`.
    SidePanelController(const ScreenSource& screens, Executor& main);
    ~SidePanelController() override;

    /// Shows a panel beside `owner`, its top level with `anchor` of `anchors` (the owner's top when
    /// the anchor has no frame), and follows that anchor.
    void show(QWidget& owner, const std::string& anchor, const std::shared_ptr<SidePanelAnchors>& anchors,
              std::optional<AppearancePreference> appearance, std::optional<std::string> id,
              std::function<void()> onClose, const ContentMaker& content);
    /// Shows a panel beside `owner` with its top at the y-up screen `top` (none: the owner's top);
    /// follows nothing.
    void show(QWidget& owner, std::optional<double> top, std::optional<AppearancePreference> appearance,
              std::optional<std::string> id, std::function<void()> onClose, const ContentMaker& content);
    /// Moves the shown panel's top (re-placed after pending work has run).
    void setTop(std::optional<double> top);
    /// Re-places the shown panel level with `id` of `anchors` (where it stands when the anchor has no
    /// frame) at its content's present height, and from now on its top follows that anchor, reported in
    /// `owner`'s coordinates: a panel given other content in place moves without closing. Nothing while
    /// no panel is shown.
    void follow(const std::shared_ptr<SidePanelAnchors>& anchors, const std::string& id, QWidget& owner);
    /// Closes the shown panel: its `onClose` once, then `onChange`. Nothing while none is shown.
    void close();

    SidePanelWindow* window() const { return window_.get(); }
    /// Raised by every `show`: a panel someone holds on to is still theirs while it is unchanged.
    std::int64_t showCount() const noexcept { return showCount_; }
    const std::optional<SidePanelPlacement>& placement() const { return placement_; }
    std::optional<std::string> shownID;
    std::function<void()> onClose;
    std::function<void()> onChange;
    /// The usable area (y-up) of a window's screen, or of the main screen, or none.
    std::function<std::optional<Rect>(const QWidget&)> visibleFrame;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct WindowDeleter {
        void operator()(SidePanelWindow* window) const;
    };

    void placeAndShow(QWidget& owner, std::optional<double> top,
                      std::optional<AppearancePreference> appearance, std::optional<std::string> id,
                      std::function<void()> onClose, const ContentMaker& content);
    void startFollowing(const std::shared_ptr<SidePanelAnchors>& anchors, const std::string& id,
                        QWidget& owner);
    void stopFollowing();
    void observeOwner(QWidget& owner);
    void stopObservingOwner();
    void observePanel();
    void stopObservingPanel();
    void ownerChanged();
    void replace();
    Rect upFrame(const QWidget& window) const;
    Rect downFrame(Rect up) const;

    const ScreenSource& screens_;
    Executor& main_;
    std::shared_ptr<int> life_ = std::make_shared<int>(0);
    std::unique_ptr<SidePanelWindow, WindowDeleter> window_;
    std::optional<SidePanelPlacement> placement_;
    QPointer<SidePanelWindow> observedPanel_;
    std::weak_ptr<SidePanelAnchors> followedAnchors_;
    std::optional<std::string> followedID_;
    std::int64_t showCount_ = 0;
    QPointer<QWidget> popoverWindow_;
};

}  // namespace varnel
