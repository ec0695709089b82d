/*
 * Builds the Performance page's content from the dashboard's preferences and module list, and
 * writes each control's change straight back to the preferences. content() only reads. appear()
 * re-reads the own CPU use and asks the energy counters and the disk history to update, so the
 * sections shown beside this content see fresh values. Whole-page settings go through the
 * preferences' own setters, while per-module switches edit one field of the module's settings
 * through its binding. The own CPU use reading is the only state kept between calls.
 */
#include "UI/Settings/PerformancePaneModel.h"

#include "Foundation/TextCatalog.h"
#include "UI/Settings/ModuleSettingsBinding.h"
#include "UI/Values/VNFormat.h"
#include "UI/ViewModels/DashboardModel.h"

namespace varnel {

namespace {

constexpr std::string_view pageComment = "Settings, Performance";

// Page strings use their English text as key and fallback; most share the page's translator
// comment, and a few pass their own.
std::string text(std::string_view english, std::string_view translatorComment = pageComment) {
    return tr(english, english, translatorComment);
}

// Entries follow the order of options, each titled with the duration formatter's short form. The
// selection is the stored value even when no option matches it, in which case selectedIndex gives
// none.
PickerRow<double> intervalPicker(std::string label, std::span<const double> options, double selection) {
    PickerRow<double> picker{std::move(label), {}, selection};
    for (const double seconds : options)
        picker.entries.push_back({seconds, VNFormat::duration(seconds, false, true)});
    return picker;
}

// Works like intervalPicker for enum values, titling each value through its title overload and
// keeping the array's order.
template <class Value, std::size_t Count>
PickerRow<Value> titledPicker(std::string label, const std::array<Value, Count>& values, Value selection) {
    PickerRow<Value> picker{std::move(label), {}, selection};
    for (const Value value : values)
        picker.entries.push_back({value, title(value)});
    return picker;
}

}  // namespace

bool keepsAnyBackgroundHistory(std::span<const ModuleSettings> modules) {
    for (const ModuleSettings& settings : modules) {
        // Worked example: weather keeping history plus disabled sensors keeping history gives
        // false. Adding any other kind that keeps history, shown or not, returns true at that
        // entry.
        if (settings.kind == ModuleKind::weather || !settings.keepsBackgroundHistory) continue;
        if (settings.kind != ModuleKind::sensors || settings.isEnabled) return true;
    }
    return false;
}

PerformancePaneModel::PerformancePaneModel(DashboardModel& model, VNActions actions)
    : model_(model), actions_(std::move(actions)) {}

bool PerformancePaneModel::keepsAnyBackgroundHistory() const {
    return varnel::keepsAnyBackgroundHistory(model_.availableModules());
}

PerformancePaneContent PerformancePaneModel::content() const {
    const PreferencesViewModel& preferences = model_.preferences;
    // One copy of the module list serves the process rows, the background rows and the read
    // interval's enabled state, so all three agree within one call.
    const std::vector<ModuleSettings> modules = model_.availableModules();
    PerformancePaneContent c;
    c.navigationTitle = text("Performance", "Settings: the Performance page's title");

    c.intervalsHeader = text("Measurement intervals");
    c.updateInterval = intervalPicker(text("Refresh the menu bar every"),
                                      PreferencesViewModel::intervalOptions, preferences.updateInterval());
    c.popoverInterval =
        intervalPicker(text("With a dropdown open, every"), PreferencesViewModel::popoverIntervalOptions,
                       preferences.popoverInterval());
    c.intervalNotes = {
        text("The menu bar alone uses little at any interval. Every 10\u202Fs, Varnel wakes up about a fifth "
             "as often as every 2\u202Fs and uses less than half as much."),
        text("With a dropdown open, Varnel uses much more than with the menu bar alone: over ten times as "
             "much every 2\u202Fs. The Battery dropdown is the exception: it uses hardly any more."),
        text("The dropdown\u2019s interval matters most: every second uses a little over twice as much as "
             "every 2\u202Fs, and every 10\u202Fs about a fifth as much. The dropdown never updates less "
             "often than the menu bar."),
    };

    c.menuBarHeader = text("Menu bar");
    // The precision and mode pickers offer every value of allBarPrecisions and allBarModes, in
    // those arrays' order.
    c.barPrecision = titledPicker(text("Menu bar values"), allBarPrecisions, preferences.barPrecision());
    c.barMode = titledPicker(text("Menu bar items"), allBarModes, preferences.barMode());
    c.menuBarNotes = {
        text(
            "\u201CExact\u201D redraws the menu bar about 4 times as often as \u201CSteady\u201D (90 times a "
            "minute versus 23)."),
        text(
            "Every menu bar item makes macOS do a little work, whatever app it belongs to. With one item per "
            "module, that work is several times what it is with one combined item.",
            "Settings, Menu Bar and Performance: the cost of status items"),
    };

    c.processListsHeader = text("Process lists");
    // Rows appear in the available modules' order, only for kinds with a process list, each
    // showing the stored flag and always usable.
    for (const ModuleSettings& settings : modules)
        if (hasProcessList(settings.kind))
            c.processLists.push_back({settings.kind, {title(settings.kind), settings.showsProcesses}});
    c.processListsNote = text(
        "They only use CPU while their dropdown is open. With the CPU & GPU or Memory list, the dropdown "
        "uses "
        "a little more. Network: hardly noticeable when idle; with heavy network activity, its dropdown uses "
        "considerably more, up to almost half as much again. Disks and Battery: not measured yet.");

    c.backgroundHeader = text("Save history in the background");
    c.backgroundInterval =
        intervalPicker(text("Read every"), PreferencesViewModel::backgroundHistoryIntervalOptions,
                       preferences.backgroundHistoryInterval());
    // The read interval is greyed out when, by the counting rule above, no module's history would
    // actually be saved.
    c.backgroundInterval.isEnabled = varnel::keepsAnyBackgroundHistory(modules);
    for (const ModuleSettings& settings : modules)
        if (hasBackgroundHistory(settings.kind))
            c.background.push_back({settings.kind,
                                    {title(settings.kind), settings.keepsBackgroundHistory,
                                     settings.isEnabled || !hasOwnBarSettings(settings.kind)}});
    c.backgroundNotes = {
        text("Keeps each module\u2019s 2-minute, 1-hour, and 24-hour history even while you aren\u2019t "
             "looking "
             "at it, so its graphs aren\u2019t empty when you open it."),
        text("Every 5\u202Fs adds about 3\u202F% to what Varnel uses; every 2\u202Fs, about 7\u202F%; every "
             "minute, almost nothing."),
        text("With the screen off or locked, in Low Power Mode, or on low battery, it saves nothing, and the "
             "graphs show the gap."),
    };

    c.sensorsHeader = text("Sensors");
    // Without energy counters the CPU's frequency and power can never be read: no switch is offered,
    // and exact power's status below says why.
    const bool noCounters = !offersCPUFrequencyAndPower(&model_.energyCounters);
    // The loop only checks that the available list contains a sensors entry. The row's values come
    // from the stored sensors settings, and its switch is usable only while that module is
    // enabled.
    for (const ModuleSettings& settings : modules)
        if (settings.kind == ModuleKind::sensors && !noCounters) {
            const ModuleSettings sensors = preferences.settings(ModuleKind::sensors);
            c.sensorsPerformance =
                SwitchRow{text("CPU frequency and power"), sensors.showsPerformance, sensors.isEnabled};
        }
    c.sensorsNote = text("They only use CPU while the Sensors dropdown is open. Not measured yet.");

    c.closingNote = text(
        "With the screen off or the session locked, Varnel measures nothing; in Low Power Mode and on low "
        "battery, it measures less.");
    return c;
}

void PerformancePaneModel::appear() {
    // An unset action leaves no reading, which removes the own CPU use section entirely.
    ownUse_ = actions_.readOwnCPUUse ? actions_.readOwnCPUUse() : std::nullopt;
    model_.energyCounters.actions().refreshStatus();
    if (model_.diskHistory.isAvailable()) model_.diskHistory.actions().refreshSize();
}

void PerformancePaneModel::setUpdateInterval(double seconds) const {
    model_.preferences.setUpdateInterval(seconds);
}

void PerformancePaneModel::setPopoverInterval(double seconds) const {
    model_.preferences.setPopoverInterval(seconds);
}

void PerformancePaneModel::setBackgroundHistoryInterval(double seconds) const {
    model_.preferences.setBackgroundHistoryInterval(seconds);
}

void PerformancePaneModel::setBarPrecision(BarPrecision precision) const {
    model_.preferences.setBarPrecision(precision);
}

void PerformancePaneModel::setBarMode(BarMode mode) const { model_.preferences.setBarMode(mode); }

void PerformancePaneModel::setShowsProcesses(ModuleKind kind, bool on) const {
    // The binding's edit rewrites the module's whole entry with just this field changed; the other
    // two module setters work the same way.
    moduleSettingsBinding(model_.preferences, kind).edit([on](ModuleSettings& s) { s.showsProcesses = on; });
}

void PerformancePaneModel::setKeepsBackgroundHistory(ModuleKind kind, bool on) const {
    moduleSettingsBinding(model_.preferences, kind).edit([on](ModuleSettings& s) {
        s.keepsBackgroundHistory = on;
    });
}

void PerformancePaneModel::setShowsSensorsPerformance(bool on) const {
    moduleSettingsBinding(model_.preferences, ModuleKind::sensors).edit([on](ModuleSettings& s) {
        s.showsPerformance = on;
    });
}

}  // namespace varnel
