#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>
#include "Foundation/Observed.h"
#include "UI/Drawing/Geometry.h"
#include "UI/Sensors/SensorInsertionMark.h"
#include "UI/Settings/ArrangeDragSession.h"
#include "UI/Settings/BarArrangeModel.h"

namespace varnel {

class DashboardModel;

/// The sub-bar editor's view state: the measured frames of the sub-bar's chips (in the sub-bar's
/// coordinates), the insertion mark's centre while a sensor is dragged over it, and whether a
/// drag hovers the "Available" area.
struct SensorsSubBarDrag {
    std::map<SensorsBarItem, Rect> frames;
    std::optional<Point> mark;
    bool availableTargeted = false;

    friend bool operator==(const SensorsSubBarDrag&, const SensorsSubBarDrag&) = default;
};

/// What the Sensors page's sub-bar and "Available" area show and do, without their widgets. Every
/// edit is made on a copy of the sensors preferences with one of their list operations and written
/// back only when it changed (`add` and a successful removal of the dragged sensor write as they
/// are). Main thread; the references outlive the model.
class SensorsSubBarModel {
public:
    /// The sub-bar's flow spacing, and the gap the mark is placed in.
    static constexpr double gap = 6;
    /// The opacity of the dragged chip while it is over the sub-bar.
    static constexpr double draggedOpacity = 0.35;
    /// The opacity of an "Available" chip whose sensor is in the sub-bar.
    static constexpr double inBarOpacity = 0.4;

    SensorsSubBarModel(DashboardModel& model, ArrangeDragSession& session);

    DashboardModel& dashboard() const noexcept { return model_; }
    ArrangeDragSession& session() const noexcept { return session_; }
    /// The sub-bar's sensors, in order.
    const std::vector<SensorsBarItem>& items() const;
    bool isInBar(SensorsBarItem item) const;

    const SensorsSubBarDrag& drag() const { return drag_.get(); }
    /// Stores measured chip frames only when they differ from the stored ones.
    void setFrames(std::map<SensorsBarItem, Rect> frames);
    /// The sensors of the sub-bar that have a measured frame, in order, with their frames.
    std::vector<SensorChip> chipFrames() const;

    /// A chip's drag starts: the session holds `item` and no module.
    void beginSensorDrag(SensorsBarItem item);
    /// The mark for `at` while a sensor drag is over the sub-bar, or none on `exited`; writes only
    /// on change.
    void updateMark(Point at, bool exited);
    /// A drop on the sub-bar at `at`: the session's sensor lands where the mark stood (a sensor not
    /// in the sub-bar only when offered); the mark is cleared and the session reset.
    void drop(Point at);

    void move(SensorsBarItem item, int by);
    void remove(SensorsBarItem item);
    std::vector<ArrangeMenuEntry> cellMenu(SensorsBarItem item) const;
    void perform(SensorsBarItem item, ArrangeMenuEntry::Action action);
    /// The accessibility value of a sub-bar chip: its place from 1, as an integer of the locale.
    std::string cellValue(SensorsBarItem item) const;
    double cellOpacity(SensorsBarItem item) const;

    /// Whether "Available" offers `item`: every sensor but the CPU's frequency and power on a
    /// machine without energy counters (`offersCPUFrequencyAndPower`) and the GPU's temperature and
    /// power on one whose system reports no graphics processor (`offersGPU`). Registers what it reads.
    bool isOffered(SensorsBarItem item) const;
    /// Why a sensor that is not offered (`isOffered`) and kept in the sub-bar from before is never
    /// read, in the line its item's tooltip gives; none for a sensor that is read. Registers what it
    /// reads.
    std::optional<std::string> unreadReason(SensorsBarItem item) const;
    /// Whether a chip carries the gauge of a sensor whose readings cost some CPU: an expensive
    /// sensor (`isExpensive`) that is read.
    bool showsCost(SensorsBarItem item) const;
    /// "Available": whether a drag hovers it (stored only on change).
    void setAvailableTargeted(bool targeted);
    /// "Add to Menu Bar": `item` at the end of the sub-bar, unless it is there already or not
    /// offered.
    void add(SensorsBarItem item);
    /// A drop on "Available": the session's sensor leaves the sub-bar (never the last one); the
    /// session is reset.
    void removeDragged();
    /// The "Available" chip's menu: "Add to Menu Bar", disabled for a sensor in the sub-bar.
    ArrangeMenuEntry availableMenu(SensorsBarItem item) const;
    /// The accessibility value of an "Available" chip: "In the menu bar" or empty.
    std::string availableValue(SensorsBarItem item) const;
    double availableOpacity(SensorsBarItem item) const;

private:
    template <typename Edit>
    void editSensors(Edit edit);

    DashboardModel& model_;
    ArrangeDragSession& session_;
    Observed<SensorsSubBarDrag> drag_;
};

}  // namespace varnel
