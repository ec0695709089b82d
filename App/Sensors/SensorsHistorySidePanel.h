#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "App/Sensors/SensorsSidePanel.h"
#include "UI/Values/AppearancePreference.h"

class QWidget;

namespace varnel {

class DashboardModel;
class DropdownContent;
class PopoverController;
class ScreenSource;
class SensorsViewModel;
class SidePanelAnchors;
class SidePanelApproach;
class SidePanelController;

/// The sensors controller's side panel: the sensor history panel of the sensors view model, shown
/// through the application's side panel controller beside the open sensors dropdown. The dropdown
/// window, its anchor frames and the appearance come from the callbacks (absent callbacks or
/// answers: no window, no anchors, no appearance); with no dropdown window nothing is shown. The
/// panel's content height is the usable screen height less 16, at least 200. Main thread only.
class SensorsHistorySidePanel final : public SensorsSidePanel {
public:
    /// The id the panel is shown under, telling it from other features' panels.
    static constexpr std::string_view shownID = "sensors.history";

    /// `panels`, `screens` and `model` must outlive the adapter.
    SensorsHistorySidePanel(SidePanelController& panels, const ScreenSource& screens,
                            SensorsViewModel& model);
    ~SensorsHistorySidePanel() override;

    /// The panel beside `popovers`' open sensors dropdown, at its anchors, in the appearance of
    /// `model`'s preferences. Everything outlives the panel.
    static std::unique_ptr<SensorsHistorySidePanel> besideDropdown(SidePanelController& panels,
                                                                   const ScreenSource& screens,
                                                                   DashboardModel& model,
                                                                   const PopoverController& popovers);

    /// The open sensors dropdown's window, or null.
    std::function<QWidget*()> popoverAnchor;
    /// The anchor frames the open dropdown reports, or null.
    std::function<std::shared_ptr<SidePanelAnchors>()> popoverAnchors;
    /// The appearance the panel takes, or none for the system's.
    std::function<std::optional<AppearancePreference>()> appearance;

    bool hasPanel() const override;
    bool hasAnchors() const override;
    void show(const std::string& anchorID, std::function<void()> onClose) override;
    void showUnanchored(std::function<void()> onClose) override;
    /// Moves the panel level with the anchor's frame (the dropdown's top when it has none) and
    /// follows that anchor from then on.
    void follow(const std::string& anchorID) override;
    void close() override;

private:
    /// The pointer left the row (or the panel): the way to the panel starts where it is.
    void beginApproach();
    /// Whether the pointer is still on its way to the panel.
    bool continuesApproach();
    QWidget* window() const;
    std::shared_ptr<SidePanelAnchors> anchors() const;
    std::optional<AppearancePreference> currentAppearance() const;
    /// Builds the history panel for the side panel's maximum height.
    std::function<std::unique_ptr<DropdownContent>(double maxHeight)> content() const;

    SidePanelController& panels_;
    const ScreenSource& screens_;
    SensorsViewModel& model_;
    std::unique_ptr<SidePanelApproach> approach_;
};

}  // namespace varnel
