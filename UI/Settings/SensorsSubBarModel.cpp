/*
 * Drives the sub-bar editor of the Sensors page: the order of sensors shown in the menu bar, their
 * drag and drop, their shortcut menus and the state of the available list. The order lives in the
 * live sensors preferences. The per-view drag state (chip frames, insertion mark, whether the
 * available list is targeted) lives in drag_, and what is being dragged lives in the shared
 * ArrangeDragSession. The view reports frames with setFrames, a drag starts with beginSensorDrag,
 * and updateMark follows the pointer. Either drop or removeDragged ends the drag and resets the
 * session.
 */
#include "UI/Settings/SensorsSubBarModel.h"

#include <algorithm>
#include "Foundation/TextCatalog.h"
#include "UI/Values/VNFormat.h"
#include "UI/ViewModels/DashboardModel.h"

namespace varnel {

namespace {

constexpr const char* menuComment = "Settings, Sensors: shortcut menu of a sensor of the sub-bar";

}  // namespace

SensorsSubBarModel::SensorsSubBarModel(DashboardModel& model, ArrangeDragSession& session)
    : model_(model), session_(session) {}

const std::vector<SensorsBarItem>& SensorsSubBarModel::items() const {
    return model_.preferences.sensors().bar.items;
}

bool SensorsSubBarModel::isInBar(SensorsBarItem item) const {
    const std::vector<SensorsBarItem>& shown = items();
    return std::find(shown.begin(), shown.end(), item) != shown.end();
}

// edit works on a copy and returns whether to store it. False writes nothing, so observers of the
// preferences hear only real changes.
template <typename Edit>
void SensorsSubBarModel::editSensors(Edit edit) {
    SensorsPreferences copy = model_.preferences.sensors();
    if (edit(copy)) model_.preferences.setSensors(std::move(copy));
}

void SensorsSubBarModel::setFrames(std::map<SensorsBarItem, Rect> frames) {
    // Equal frames return early, leaving drag_ unchanged.
    if (drag_.peek().frames == frames) return;
    SensorsSubBarDrag next = drag_.peek();
    next.frames = std::move(frames);
    drag_.set(std::move(next));
}

// Chips follow the bar's order and skip any item whose frame has not been reported yet.
std::vector<SensorChip> SensorsSubBarModel::chipFrames() const {
    const SensorsSubBarDrag& state = drag_.peek();
    std::vector<SensorChip> chips;
    for (SensorsBarItem item : items())
        if (const auto frame = state.frames.find(item); frame != state.frames.end())
            chips.push_back({item, frame->second});
    return chips;
}

void SensorsSubBarModel::beginSensorDrag(SensorsBarItem item) {
    session_.setSensor(item);
    // Starting a sensor drag clears any module being dragged in the shared session.
    session_.setModule(std::nullopt);
}

void SensorsSubBarModel::updateMark(Point at, bool exited) {
    std::optional<Point> mark;
    // Leaving the area clears the mark. Otherwise the mark is computed from the chips, the pointer
    // and the gap.
    if (!exited) mark = sensorInsertionMark(session_.sensor(), chipFrames(), at, gap).marker;
    if (drag_.peek().mark == mark) return;
    SensorsSubBarDrag next = drag_.peek();
    next.mark = mark;
    drag_.set(std::move(next));
}

void SensorsSubBarModel::drop(Point at) {
    const std::optional<SensorsBarItem> dragged = session_.sensor();
    // Chips are read before the mark is cleared, and the insertion point is computed from them and
    // the drop point.
    const std::vector<SensorChip> chips = chipFrames();
    updateMark(at, true);
    // Only a sensor already in the bar, being reordered, or one that can be read on this machine
    // is placed. The session is reset in every case.
    if (dragged && (isInBar(*dragged) || isOffered(*dragged))) {
        const std::optional<SensorsBarItem> before = sensorInsertionMark(dragged, chips, at, gap).before;
        editSensors([&](SensorsPreferences& copy) {
            const SensorsPreferences was = copy;
            copy.placeSensor(*dragged, before);
            return copy != was;
        });
    }
    session_.reset();
}

void SensorsSubBarModel::move(SensorsBarItem item, int by) {
    editSensors([&](SensorsPreferences& copy) {
        const SensorsPreferences was = copy;
        copy.moveSensor(item, by);
        return copy != was;
    });
}

void SensorsSubBarModel::remove(SensorsBarItem item) {
    editSensors([&](SensorsPreferences& copy) {
        const SensorsPreferences was = copy;
        (void)copy.removeSensor(item);
        return copy != was;
    });
}

// Removing stays disabled while the bar has fewer than two sensors, so the menu cannot empty it.
std::vector<ArrangeMenuEntry> SensorsSubBarModel::cellMenu(SensorsBarItem) const {
    using Action = ArrangeMenuEntry::Action;
    return {{Action::moveLeft, tr("Move Left", "Move Left", menuComment), true},
            {Action::moveRight, tr("Move Right", "Move Right", menuComment), true},
            {Action::divider, {}, true},
            {Action::remove, tr("Remove from Menu Bar", "Remove from Menu Bar", menuComment),
             items().size() >= 2}};
}

void SensorsSubBarModel::perform(SensorsBarItem item, ArrangeMenuEntry::Action action) {
    switch (action) {
        case ArrangeMenuEntry::Action::moveLeft:
            move(item, -1);
            break;
        case ArrangeMenuEntry::Action::moveRight:
            move(item, +1);
            break;
        case ArrangeMenuEntry::Action::remove:
            remove(item);
            break;
        case ArrangeMenuEntry::Action::add:
            add(item);
            break;
        // These actions have no effect on a sensor cell.
        case ArrangeMenuEntry::Action::toCombined:
        case ArrangeMenuEntry::Action::toSeparate:
        case ArrangeMenuEntry::Action::divider:
            break;
    }
}

std::string SensorsSubBarModel::cellValue(SensorsBarItem item) const {
    const std::vector<SensorsBarItem>& shown = items();
    const auto at = std::find(shown.begin(), shown.end(), item);
    if (at == shown.end()) return {};
    // The accessibility value is the 1-based place: the third sensor reads "3". It is formatted
    // with no fraction digits, or as plain digits when formatting yields nothing.
    const auto place = static_cast<double>(at - shown.begin() + 1);
    return VNFormat::numberStyle(0, true).format(place).value_or(std::to_string(at - shown.begin() + 1));
}

double SensorsSubBarModel::cellOpacity(SensorsBarItem item) const {
    // A cell dims only while it is the dragged sensor and an insertion mark is showing.
    return session_.sensor() == item && drag_.get().mark.has_value() ? draggedOpacity : 1.0;
}

void SensorsSubBarModel::setAvailableTargeted(bool targeted) {
    if (drag_.peek().availableTargeted == targeted) return;
    SensorsSubBarDrag next = drag_.peek();
    next.availableTargeted = targeted;
    drag_.set(std::move(next));
}

bool SensorsSubBarModel::isOffered(SensorsBarItem item) const {
    // Both GPU items depend on a graphics processor. Any other item is offered unless it needs
    // energy counters the machine lacks.
    if (item == SensorsBarItem::gpu || item == SensorsBarItem::gpuPower) return offersGPU(&model_.gpu);
    return !needsEnergyCounters(item) || offersCPUFrequencyAndPower(&model_.energyCounters);
}

std::optional<std::string> SensorsSubBarModel::unreadReason(SensorsBarItem item) const {
    if (isOffered(item)) return std::nullopt;
    // Items needing energy counters get the CPU text. The rest can only be GPU items here, so the
    // GPU text is told which of the two is meant.
    if (needsEnergyCounters(item)) return cpuFrequencyAndPowerUnavailableText();
    return gpuUnavailableText(item == SensorsBarItem::gpu, item == SensorsBarItem::gpuPower);
}

bool SensorsSubBarModel::showsCost(SensorsBarItem item) const { return isExpensive(item) && isOffered(item); }

void SensorsSubBarModel::add(SensorsBarItem item) {
    // Items already present or unreadable are ignored, so the edit below stores without comparing.
    if (isInBar(item) || !isOffered(item)) return;
    editSensors([&](SensorsPreferences& copy) {
        copy.placeSensor(item, std::nullopt);
        return true;
    });
}

void SensorsSubBarModel::removeDragged() {
    // Stores only when removeSensor reports a removal. The session is reset whether or not a
    // sensor was dragged.
    if (const std::optional<SensorsBarItem> dragged = session_.sensor())
        editSensors([&](SensorsPreferences& copy) { return copy.removeSensor(*dragged); });
    session_.reset();
}

ArrangeMenuEntry SensorsSubBarModel::availableMenu(SensorsBarItem item) const {
    return {
        ArrangeMenuEntry::Action::add,
        tr("Add to Menu Bar", "Add to Menu Bar", "Settings, Sensors: shortcut menu of an available sensor"),
        !isInBar(item)};
}

std::string SensorsSubBarModel::availableValue(SensorsBarItem item) const {
    if (!isInBar(item)) return {};
    return tr("In the menu bar", "In the menu bar",
              "Settings, Sensors: accessibility value of an available sensor");
}

double SensorsSubBarModel::availableOpacity(SensorsBarItem item) const {
    return isInBar(item) ? inBarOpacity : 1.0;
}

}  // namespace varnel
