/*
 * Makes the link the side panel's change callback; each panel change becomes `setOpen` with
 * whether the shown id is the editor's, and `setOpen` passes only real changes to the sensors
 * controller and `onChange`.
 */
#include "App/Fans/CurveEditorLiveLink.h"

#include "App/Sensors/SensorsController.h"
#include "App/Windows/SidePanelController.h"

namespace varnel {

CurveEditorLiveLink::CurveEditorLiveLink(SidePanelController& sidePanel, SensorsController& sensors)
    : sensors_(sensors), self_(std::make_shared<CurveEditorLiveLink*>(this)) {
    sidePanel.onChange = [self = std::weak_ptr<CurveEditorLiveLink*>(self_), panel = &sidePanel] {
        // The weak token dies with the link, so a panel that outlives it calls nothing.
        if (const auto held = self.lock()) (*held)->setOpen(panel->shownID == editorID);
    };
}

void CurveEditorLiveLink::setOpen(bool open) {
    if (open == isOpen_) return;
    isOpen_ = open;
    const bool before = sensors_.curveEditorOpen;
    sensors_.curveEditorOpen = open;
    if (before != open && sensors_.isApplied()) sensors_.refresh();
    if (onChange) onChange(open);
}

}  // namespace varnel
