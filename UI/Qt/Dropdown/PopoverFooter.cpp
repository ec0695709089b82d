/*
 * Builds the standard dropdown footer as one row, 8 points apart and centred vertically. The
 * activity-monitor button comes first, only when the actions offer a monitor, and the settings
 * button comes last.
 */
#include "UI/Qt/Dropdown/PopoverFooter.h"

#include "UI/Qt/Dropdown/FooterButton.h"
#include "UI/Qt/Dropdown/StackBox.h"

namespace varnel {

namespace {
constexpr double standardSpacing = 8;
}

PopoverFooter::PopoverFooter(ModuleKind kind, VNActions actions, QWidget* parent)
    : QWidget(parent), kind_(kind) {
    auto* row = StackBox::row(standardSpacing, StackAlignment::center, this);
    // Titled "System Monitor" on Linux (the catalog's Linux English); no button without a monitor.
    if (actions.hasActivityMonitor()) {
        activityMonitor_ = new FooterButton(
            LabelText::key("Activity Monitor"), "arrow.up.forward.app",
            [open = actions.openActivityMonitor] { open(); }, this);
        row->addWidget(activityMonitor_);
    }
    settings_ = new FooterButton(
        LabelText::key("Settings"), "slider.horizontal.3",
        [open = actions.openPreferences, kind] { open(kind); }, this);
    // A flexible space with no minimum takes the spare width, so Settings sits at the trailing
    // edge even when it is the only button.
    row->addSpacer(0);
    row->addWidget(settings_);
}

}  // namespace varnel
