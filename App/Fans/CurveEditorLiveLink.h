#pragma once

#include <functional>
#include <memory>
#include <string_view>

namespace varnel {

class SensorsController;
class SidePanelController;

/// Follows whether the side panel shows the fan curve editor: while it does, the sensors
/// controller knows the editor is open, so the sensors read live. Takes over the side panel's
/// single change callback (a closure holding the link weakly; any earlier one is dropped).
/// The side panel and the sensors controller outlive the link. Main thread only.
class CurveEditorLiveLink {
public:
    /// The curve editor's side-panel id.
    static constexpr std::string_view editorID = "fans.curveEditor";

    CurveEditorLiveLink(SidePanelController& sidePanel, SensorsController& sensors);
    CurveEditorLiveLink(const CurveEditorLiveLink&) = delete;
    CurveEditorLiveLink& operator=(const CurveEditorLiveLink&) = delete;

    /// Records whether the editor is shown. On a change: tells the sensors controller, refreshes
    /// its demand once it has applied its settings, then calls `onChange`.
    void setOpen(bool open);
    bool isOpen() const noexcept { return isOpen_; }

    /// Called with the new `isOpen` after each change.
    std::function<void(bool)> onChange;

private:
    SensorsController& sensors_;
    bool isOpen_ = false;
    std::shared_ptr<CurveEditorLiveLink*> self_;
};

}  // namespace varnel
