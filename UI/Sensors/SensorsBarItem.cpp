/*
 * Gives each sensors bar item and bar style the texts that the settings and the status item show:
 * a localised title, a short label for the labelled style, and notes on what reading the costlier
 * items costs. costNote maps cpuPower and cpuFrequency to one shared CPU note and gpuPower to a
 * GPU note. costNotes collects these notes for a list of items and drops repeats by comparing the
 * note texts.
 */
#include "UI/Sensors/SensorsBarItem.h"

#include <algorithm>
#include "Foundation/TextCatalog.h"

namespace varnel {

namespace {

// Translator comment shared by every item title below.
constexpr std::string_view itemComment = "Sensors settings: a figure the menu bar item can show";

// Built anew through tr on each call, so costNotes tells notes apart by their text rather than by
// item.
std::string cpuCostNote() {
    return tr(
        "CPU power and frequency use about 4\u202Fms of CPU time per reading; in the menu bar they\u2019re "
        "read no more often than every 5\u202Fs.",
        "CPU power and frequency use about 4\u202Fms of CPU time per reading; in the menu bar they\u2019re "
        "read no more often than every 5\u202Fs.",
        "Sensors settings: cost of CPU power and frequency in the menu bar");
}

std::string gpuCostNote() {
    return tr(
        "GPU power keeps a connection to the system\u2019s energy counters open while it\u2019s in the menu "
        "bar: up to 2\u202FMB of memory and less than 1\u202Fms of CPU time per reading.",
        "GPU power keeps a connection to the system\u2019s energy counters open while it\u2019s in the menu "
        "bar: up to 2\u202FMB of memory and less than 1\u202Fms of CPU time per reading.",
        "Sensors settings: cost of GPU power in the menu bar");
}

}  // namespace

// One case per item; the return after the switch is reached only for a value outside the
// enumeration.
std::string title(SensorsBarItem item) {
    switch (item) {
        case SensorsBarItem::cpu:
            return tr("CPU temperature (max)", "CPU temperature (max)", itemComment);
        case SensorsBarItem::gpu:
            return tr("GPU temperature (max)", "GPU temperature (max)", itemComment);
        case SensorsBarItem::battery:
            return tr("Battery temperature", "Battery temperature", itemComment);
        case SensorsBarItem::ssd:
            return tr("SSD temperature", "SSD temperature", itemComment);
        case SensorsBarItem::fan:
            return tr("Fans (rpm)", "Fans (rpm)", itemComment);
        case SensorsBarItem::systemPower:
            return tr("sensors.bar.systemPower", "System power", itemComment);
        case SensorsBarItem::cpuPower:
            return tr("sensors.bar.cpuPower", "CPU power", itemComment);
        case SensorsBarItem::cpuFrequency:
            return tr("sensors.bar.cpuFrequency", "CPU frequency", itemComment);
        case SensorsBarItem::fanPercent:
            return tr("Fans (%)", "Fans (%)", itemComment);
        case SensorsBarItem::gpuPower:
            return tr("sensors.bar.gpuPower", "GPU power", itemComment);
    }
    return {};
}

// Items of one component share its label: all three CPU items read "CPU", both GPU items "GPU",
// and both fan items the localised "FAN"; only FAN and SYS go through tr.
std::string shortLabel(SensorsBarItem item) {
    switch (item) {
        case SensorsBarItem::cpu:
        case SensorsBarItem::cpuPower:
        case SensorsBarItem::cpuFrequency:
            return "CPU";
        case SensorsBarItem::gpu:
        case SensorsBarItem::gpuPower:
            return "GPU";
        case SensorsBarItem::battery:
            return "BAT";
        case SensorsBarItem::ssd:
            return "SSD";
        case SensorsBarItem::fan:
        case SensorsBarItem::fanPercent:
            return tr("FAN", "FAN", "Sensors menu bar: short label over the fan figure");
        case SensorsBarItem::systemPower:
            return tr("SYS", "SYS", "Sensors menu bar: short label over the system power figure");
    }
    return {};
}

// Only the three costly items have a note, and cpuPower and cpuFrequency give the same text.
std::optional<std::string> costNote(SensorsBarItem item) {
    switch (item) {
        case SensorsBarItem::cpuPower:
        case SensorsBarItem::cpuFrequency:
            return cpuCostNote();
        case SensorsBarItem::gpuPower:
            return gpuCostNote();
        default:
            return std::nullopt;
    }
}

// Keeps the first appearance of each note text: [cpuPower, cpuFrequency, gpuPower, cpuPower] gives
// two notes, the CPU note and then the GPU note. An empty span, or items without notes, give an
// empty vector.
std::vector<std::string> costNotes(std::span<const SensorsBarItem> items) {
    std::vector<std::string> notes;
    for (SensorsBarItem item : items) {
        std::optional<std::string> note = costNote(item);
        if (note && std::find(notes.begin(), notes.end(), *note) == notes.end())
            notes.push_back(std::move(*note));
    }
    return notes;
}

// One translator comment serves all three style titles; as with the items, the trailing return is
// only for an out-of-range value.
std::string title(SensorsBarStyle style) {
    constexpr std::string_view comment = "Sensors settings: how the menu bar item draws its figures";
    switch (style) {
        case SensorsBarStyle::labeled:
            return tr("Label over value", "Label over value", comment);
        case SensorsBarStyle::value:
            return tr("Value", "Value", comment);
        case SensorsBarStyle::thermometer:
            return tr("Thermometer and value", "Thermometer and value", comment);
    }
    return {};
}

}  // namespace varnel
