/*
 * Shows the sensors history panel in the shared side-panel window beside the sensors dropdown. The
 * owner window, its anchors and the appearance come from function members that `besideDropdown`
 * wires to the popover controller and the dashboard's preferences; the owner exists only while the
 * sensors dropdown is open. Showing, moving and closing forward to `SidePanelController` tagged
 * with `shownID`, and `hasPanel` checks that the window still shows that id. Approach hooks
 * installed in the view model follow the pointer from the row toward the panel.
 */
#include "App/Sensors/SensorsHistorySidePanel.h"
#include "App/Windows/PopoverController.h"
#include "UI/ViewModels/DashboardModel.h"

#include <QApplication>
#include <QCursor>
#include <QPalette>
#include <QVBoxLayout>
#include <QWidget>

#include "App/Windows/SidePanelController.h"
#include "UI/Dropdown/ScreenSpace.h"
#include "UI/Dropdown/SidePanelAnchors.h"
#include "UI/Dropdown/SidePanelApproach.h"
#include "UI/Qt/DropdownContent.h"
#include "UI/Qt/Sensors/SensorHistoryPanel.h"
#include "UI/Qt/Sensors/SensorsPainting.h"

namespace varnel {
namespace {

// The variant the panel paints in: the chosen one, else the one of the system's palette.
AppearanceVariant variantOf(std::optional<AppearancePreference> appearance) {
    // An explicit preference wins. Otherwise a window colour lightness below 128, on Qt's 0 to 255
    // scale, counts as dark.
    if (appearance == AppearancePreference::dark) return AppearanceVariant::dark;
    if (appearance == AppearancePreference::light) return AppearanceVariant::light;
    return QApplication::palette().color(QPalette::Window).lightness() < 128 ? AppearanceVariant::dark
                                                                             : AppearanceVariant::light;
}

// The history panel as side panel content.
class HistoryPanelContent final : public DropdownContent {
public:
    HistoryPanelContent(SensorsViewModel& model, double maxHeight, AppearanceVariant appearance) {
        // No margins or spacing, so the history panel fills the content. It is parented to this
        // widget, which owns it under Qt.
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        panel_ = new SensorHistoryPanel(model, maxHeight, this);
        panel_->setProperty(SensorsPainting::appearanceProperty, static_cast<int>(appearance));
        layout->addWidget(panel_);
    }

private:
    SensorHistoryPanel* panel_ = nullptr;
};

}  // namespace

SensorsHistorySidePanel::SensorsHistorySidePanel(SidePanelController& panels, const ScreenSource& screens,
                                                 SensorsViewModel& model)
    : panels_(panels), screens_(screens), model_(model) {
    // The pointer on its way from the row to the panel keeps the panel: the pointer is asked of the
    // window system, since between the windows no event tells where it is.
    model_.setPanelApproach({[this] { beginApproach(); }, [this] { return continuesApproach(); }});
}

// Removes the hooks so the view model never calls into a destroyed panel.
SensorsHistorySidePanel::~SensorsHistorySidePanel() { model_.setPanelApproach({}); }

namespace {

Point cursorPosition() {
    const QPoint at = QCursor::pos();
    return {static_cast<double>(at.x()), static_cast<double>(at.y())};
}

}  // namespace

void SensorsHistorySidePanel::beginApproach() {
    // Each call starts anew. No approach is kept without an owner window, anchors, an anchor id, a
    // shown panel and a known row frame.
    approach_.reset();
    QWidget* owner = window();
    const std::shared_ptr<SidePanelAnchors> frames = anchors();
    const std::optional<std::string> anchorID = model_.historyPanelAnchorID();
    if (owner == nullptr || !frames || !anchorID || !hasPanel()) return;
    const std::optional<Rect> row = frames->frame(*anchorID);
    if (!row) return;
    // Turns the row frame from dropdown-local into screen coordinates by adding the dropdown's
    // top-left corner.
    const QPoint origin = owner->geometry().topLeft();
    approach_ = std::make_unique<SidePanelApproach>(
        Rect{row->x + origin.x(), row->y + origin.y(), row->width, row->height},
        panels_.window()->frameRect(), cursorPosition());
}

bool SensorsHistorySidePanel::continuesApproach() {
    if (!approach_ || !hasPanel()) return false;
    // Once the pointer leaves the approach, it is dropped, and later calls return false until the
    // next `beginApproach`.
    if (approach_->follow(cursorPosition())) return true;
    approach_.reset();
    return false;
}

QWidget* SensorsHistorySidePanel::window() const { return popoverAnchor ? popoverAnchor() : nullptr; }

std::shared_ptr<SidePanelAnchors> SensorsHistorySidePanel::anchors() const {
    return popoverAnchors ? popoverAnchors() : nullptr;
}

std::optional<AppearancePreference> SensorsHistorySidePanel::currentAppearance() const {
    return appearance ? appearance() : std::nullopt;
}

std::function<std::unique_ptr<DropdownContent>(double)> SensorsHistorySidePanel::content() const {
    // The appearance is taken when `content` is called, so the panel paints in the appearance
    // current at showing.
    return [&model = model_, variant = variantOf(currentAppearance())](double maxHeight) {
        return std::make_unique<HistoryPanelContent>(model, maxHeight, variant);
    };
}

bool SensorsHistorySidePanel::hasPanel() const {
    // The window may be showing another module's panel; only a matching `shownID` counts.
    return panels_.window() != nullptr && panels_.shownID == shownID;
}

bool SensorsHistorySidePanel::hasAnchors() const { return anchors() != nullptr; }

void SensorsHistorySidePanel::show(const std::string& anchorID, std::function<void()> onClose) {
    QWidget* owner = window();
    if (owner == nullptr) return;
    panels_.show(*owner, anchorID, anchors(), currentAppearance(), std::string(shownID), std::move(onClose),
                 content());
}

void SensorsHistorySidePanel::showUnanchored(std::function<void()> onClose) {
    QWidget* owner = window();
    if (owner == nullptr) return;
    panels_.show(*owner, std::nullopt, currentAppearance(), std::string(shownID), std::move(onClose),
                 content());
}

void SensorsHistorySidePanel::follow(const std::string& anchorID) {
    const std::shared_ptr<SidePanelAnchors> frames = anchors();
    QWidget* owner = window();
    if (!frames || owner == nullptr) return;
    // The offset below the dropdown's top edge (y-up) at which the anchor's frame starts.
    std::optional<double> top;
    if (const std::optional<Rect> frame = frames->frame(anchorID))
        top = screens_.primaryHeight() - static_cast<double>(owner->geometry().y()) - frame->y;
    panels_.setTop(top);
    panels_.follow(frames, anchorID, *owner);
}

void SensorsHistorySidePanel::close() {
    if (!hasPanel()) return;
    panels_.onClose = nullptr;  // the controller closes it itself: no close callback
    panels_.close();
}

// `popovers` and `model` are captured by reference and must outlive the panel. The owner is the
// popover only while the sensors dropdown is the open one.
std::unique_ptr<SensorsHistorySidePanel> SensorsHistorySidePanel::besideDropdown(
    SidePanelController& panels, const ScreenSource& screens, DashboardModel& model,
    const PopoverController& popovers) {
    auto panel = std::make_unique<SensorsHistorySidePanel>(panels, screens, model.sensors);
    panel->popoverAnchor = [&popovers]() -> QWidget* {
        return popovers.openKind() == ModuleKind::sensors ? popovers.popover() : nullptr;
    };
    panel->popoverAnchors = [&popovers] { return popovers.sidePanelAnchors(); };
    panel->appearance = [&model]() -> std::optional<AppearancePreference> {
        return model.preferences.appearance();
    };
    return panel;
}

}  // namespace varnel
