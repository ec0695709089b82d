/*
 * Holds the sensors dropdown's state and answers the views' derived reads. That state covers
 * readings, fan names, CPU level titles, hidden rows and the history panel's row, anchor, hover
 * and pin. Setters with follow-up work wrap their changes in a MutationBatch, so dependent values
 * such as fan names, level titles or a closed panel change in the same batch. Live passes merge
 * new readings into the stored rows by temperature kind or fan index. Row ids ("temperature.",
 * "fan.", "frequency." and fixed ids) map back to titles, figures and units. Row and panel hover
 * and clicks drive the history panel: a pin holds it open, and leaving schedules a delayed close
 * on the main executor.
 */
#include "UI/Sensors/SensorsViewModel.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include "Foundation/ObservationRegistry.h"
#include "Foundation/Sleep.h"
#include "Foundation/Task.h"
#include "Foundation/TaskHandle.h"
#include "Foundation/TextCatalog.h"
#include "UI/Sensors/SensorEnergyReading.h"
#include "UI/Sensors/SensorRowID.h"
#include "UI/Sensors/SensorTemperatureKind.h"
#include "UI/Sensors/SensorTexts.h"
#include "UI/Sensors/SensorUnit.h"
#include "UI/Sensors/SensorsFormat.h"
#include "UI/Values/ShownValueEquality.h"
#include "UI/Values/UnicodeText.h"
#include "UI/ViewModels/EnergyCountersViewModel.h"

namespace varnel {

namespace {

// Prefixes of the row ids that the helpers below parse back into a kind, fan number or CPU level.
constexpr std::string_view temperaturePrefix = "temperature.";
constexpr std::string_view fanPrefix = "fan.";
constexpr std::string_view frequencyPrefix = "frequency.";

/// The default wait of the delayed close: a sleep on the executor's continuous clock, which keeps
/// counting while the machine sleeps. Cancellation ends it early; the caller checks for that.
Task<void> sleepOnExecutorClock(Duration duration) {
    // The deadline is taken from the clock of the executor the task runs on. The sleep's result is
    // ignored, because closeAfterWait checks cancellation itself after the wait.
    Executor& executor = co_await currentExecutor();
    (void)co_await sleepUntil(executor.now() + duration, Duration::zero());
}

/// The temperature kind a row id names ("temperature." + raw value), or none.
std::optional<SensorTemperatureKind> temperatureKind(std::string_view id) {
    if (!id.starts_with(temperaturePrefix)) return std::nullopt;
    return sensorTemperatureKindFromString(id.substr(temperaturePrefix.size()));
}

/// The whole number after "fan." (an optional sign and decimal digits, nothing else), or none.
/// Ids can come from the stored hidden-row list, so anything else, an overflow included, is no
/// match rather than a failure.
std::optional<std::int64_t> fanNumber(std::string_view id) {
    if (!id.starts_with(fanPrefix)) return std::nullopt;
    std::string_view digits = id.substr(fanPrefix.size());
    // from_chars reads a leading "-" but not a "+".
    if (digits.starts_with('+')) {
        digits.remove_prefix(1);
        // After a dropped "+", from_chars would read a "-" as a negative sign, so "+-3" would pass
        // as -3. Examples: "fan.+5" gives 5, "fan.-5" gives -5, "fan.+-5" gives none.
        if (digits.starts_with('-')) return std::nullopt;
    }
    if (digits.empty()) return std::nullopt;
    std::int64_t number = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
    // Trailing characters, as in "fan.3x", leave end short of the string's end. An out-of-range
    // number sets error. Both give none.
    if (error != std::errc{} || end != digits.data() + digits.size()) return std::nullopt;
    return number;
}

/// `number` + 1, or none where that does not fit.
std::optional<std::int64_t> successor(std::int64_t number) {
    // Guards the +1 that turns a zero-based fan index into a title numbered from 1. Example: index
    // 0 becomes "Fan 1", while the largest int64 gets no number.
    if (number == std::numeric_limits<std::int64_t>::max()) return std::nullopt;
    return number + 1;
}

// The fixed tables below hold const references to titles, so these plain names live in statics
// rather than temporaries that would dangle.
const std::string& plainCPU() {
    static const std::string text = "CPU";
    return text;
}

const std::string& plainGPU() {
    static const std::string text = "GPU";
    return text;
}

}  // namespace

// The pending delayed close; cancelling its handle stops the waiting task.
struct SensorsViewModel::CloseTask {
    TaskHandle handle;
};

// self_ points back at this model. Close tasks receive only a weak pointer, so one still waiting
// after destruction cannot lock it.
SensorsViewModel::SensorsViewModel()
    : unit_(temperatureUnitForCurrentRegion()),
      closeTask_(std::make_unique<CloseTask>()),
      self_(std::make_shared<SensorsViewModel*>(this)) {}

// Cancels the pending close and then drops self_. A suspended closeAfterWait therefore either sees
// the cancellation or fails to lock the model, and in both cases ends without touching it.
SensorsViewModel::~SensorsViewModel() {
    closeTask_->handle.cancel();
    self_.reset();
}

// MARK: Assignments with follow-up work

bool SensorsViewModel::setFans(std::vector<SensorFanRow> value) {
    // The batch lets observers see the new fans and their names together. The returned flag
    // reflects only the fans' change.
    MutationBatch batch;
    const bool changed = fans_.set(std::move(value));
    // Runs even when nothing changed. With an empty list it returns early, so the earlier names
    // stay and fanTitle and rowTitle still find them.
    updateFanNames();
    return changed;
}

bool SensorsViewModel::setCPUFrequencies(std::vector<SensorFrequencyRow> value) {
    MutationBatch batch;
    const bool changed = cpuFrequencies_.set(std::move(value));
    updateLevelTitles();
    return changed;
}

bool SensorsViewModel::setShowsCPUPerformance(bool value) {
    MutationBatch batch;
    const bool changed = showsCPUPerformance_.set(value);
    // Turning the CPU figures off also closes the panel if it shows one of those rows; turning
    // them on leaves the panel alone.
    if (!value) closeIfCPUPerformanceRow();
    return changed;
}

void SensorsViewModel::incrementHistoryRevision() {
    // Wraps to 0 at the largest value instead of overflowing, so the revision always changes.
    historyRevision_.modify([](std::int64_t& revision) {
        revision = revision == std::numeric_limits<std::int64_t>::max() ? 0 : revision + 1;
    });
}

void SensorsViewModel::updateFanNames() {
    const std::vector<SensorFanRow>& fans = fans_.peek();
    if (fans.empty()) return;
    std::map<std::int64_t, std::string> names;
    for (const SensorFanRow& fan : fans) {
        std::string name;
        // Naming order: right or left position first, then plain "Fan" for a lone fan, then a
        // number from index+1, with "Fan" when index+1 would overflow. Example: two fans without
        // positions at indices 0 and 1 become "Fan 1" and "Fan 2".
        if (fan.position == SensorFanPosition::right)
            name = SensorTexts::rightFan();
        else if (fan.position == SensorFanPosition::left)
            name = SensorTexts::leftFan();
        else if (fans.size() == 1)
            name = SensorTexts::fan();
        else if (const std::optional<std::int64_t> number = successor(fan.index))
            name = numberedFanTitle(*number);
        else
            name = SensorTexts::fan();
        // emplace keeps the first name when two fans share an index.
        names.emplace(fan.index, std::move(name));
    }
    fanNames_.set(std::move(names));
}

void SensorsViewModel::updateLevelTitles() {
    const std::vector<SensorFrequencyRow>& rows = cpuFrequencies_.peek();
    if (rows.empty()) return;
    std::map<std::string, std::string, std::less<>> titles;
    // An empty list returns early and keeps the earlier titles, so title() can still name a CPU
    // level from a stored id.
    for (const SensorFrequencyRow& row : rows)
        titles.emplace(row.id, SensorTexts::clusterCores(row));  // the first title stays
    levelTitles_.set(std::move(titles));
}

// The "%lld" in the catalogue text is replaced as plain text with the decimal number; it is not
// passed to a printf formatter.
std::string SensorsViewModel::numberedFanTitle(std::int64_t number) {
    return substituted(
        tr("Fan %lld", "Fan %lld",
           "Sensors: one fan of a machine with several whose positions are not given, numbered from 1"),
        "%lld", std::to_string(number));
}

// MARK: Live passes and clearing

void SensorsViewModel::applyLive(std::span<const SensorTemperatureRow> temperatures,
                                 std::span<const SensorFanRow> fans) {
    MutationBatch batch;
    // An empty span leaves the stored rows alone, so a pass that returns no temperatures does not
    // clear them; only clearData does.
    if (!temperatures.empty()) {
        std::vector<SensorTemperatureRow> merged = temperatures_.peek();
        bool appended = false;
        for (const SensorTemperatureRow& given : temperatures) {
            const auto known =
                std::find_if(merged.begin(), merged.end(),
                             [&](const SensorTemperatureRow& row) { return row.kind == given.kind; });
            // A known kind is replaced whole and a new kind is appended.
            if (known != merged.end()) {
                *known = given;
            } else {
                merged.push_back(given);
                appended = true;
            }
        }
        // Only appends can break the order, because in-place replacements keep it. The stable sort
        // by enum value then restores kind order.
        if (appended)
            std::stable_sort(merged.begin(), merged.end(), [](const auto& a, const auto& b) {
                return static_cast<int>(a.kind) < static_cast<int>(b.kind);
            });
        // Stores the merge only when sameShownSensorTemperatures says the shown values differ, so
        // unseen changes do not notify observers.
        if (!sameShownSensorTemperatures(merged, temperatures_.peek())) temperatures_.set(std::move(merged));
    }
    if (!fans.empty()) {
        std::vector<SensorFanRow> merged = fans_.peek();
        bool appended = false;
        for (const SensorFanRow& given : fans) {
            const auto known = std::find_if(merged.begin(), merged.end(), [&](const SensorFanRow& row) {
                return row.index == given.index;
            });
            if (known != merged.end()) {
                SensorFanRow replacement = given;
                // A pass that gives no target or manual flag keeps the stored ones, so an rpm-only
                // reading does not erase what fan control set.
                if (!replacement.targetRPM) replacement.targetRPM = known->targetRPM;
                if (!replacement.isManual) replacement.isManual = known->isManual;
                *known = replacement;
            } else {
                merged.push_back(given);
                appended = true;
            }
        }
        if (appended)
            std::stable_sort(merged.begin(), merged.end(),
                             [](const SensorFanRow& a, const SensorFanRow& b) { return a.index < b.index; });
        // Goes through setFans so the fan names follow the merged list.
        if (!sameShownFanReadings(merged, fans_.peek())) setFans(std::move(merged));
    }
}

void SensorsViewModel::clearData() {
    // One batch makes the whole reset a single change. Hidden rows and the CPU switch are not
    // touched, and the history panel is closed as well.
    MutationBatch batch;
    setHasData(false);
    setTemperatures({});
    setFans({});
    setPower(SensorPower{});
    setGPUFrequency(std::nullopt);
    setCPUFrequencies({});
    setOthers(SensorOthersState::collapsed());
    setNotices({});
    setHistory({});
    closeHistoryPanel();
}

// MARK: Derived reads

const SensorTemperatureRow* SensorsViewModel::temperatureRow(std::string_view id) const {
    // An id that names no temperature kind, or a kind without a stored row, gives null.
    const std::optional<SensorTemperatureKind> kind = temperatureKind(id);
    if (!kind) return nullptr;
    const std::vector<SensorTemperatureRow>& rows = temperatures();
    const auto row = std::find_if(rows.begin(), rows.end(), [&](const SensorTemperatureRow& candidate) {
        return candidate.kind == *kind;
    });
    return row == rows.end() ? nullptr : &*row;
}

std::optional<SensorRowInfo> SensorsViewModel::row(std::string_view id) const {
    const std::string rowID(id);
    // A temperature id whose kind has no row ends the lookup with none, without trying the other
    // id forms.
    if (const std::optional<SensorTemperatureKind> kind = temperatureKind(id)) {
        const SensorTemperatureRow* found = temperatureRow(id);
        if (found == nullptr) return std::nullopt;
        return SensorRowInfo{rowID, varnel::title(*kind), found->maximum, SensorUnit::celsius};
    }
    if (id.starts_with(fanPrefix)) {
        for (const SensorFanRow& fan : fans())
            if (id == SensorRowID::fan(fan.index))
                return SensorRowInfo{rowID, fanTitle(fan), fan.rpm, SensorUnit::rpm};
    }
    const SensorPower& figures = power();
    // Three adapter rows share the power-adapter title and differ only in unit. A row whose figure
    // is missing is still returned, with no figure.
    const struct {
        std::string_view id;
        const std::string& title;
        std::optional<double> figure;
        SensorUnit unit;
    } fixed[] = {
        {SensorRowID::systemPower, SensorTexts::totalPower(), figures.system, SensorUnit::watts},
        {SensorRowID::adapterPower, SensorTexts::powerAdapter(), figures.adapter, SensorUnit::watts},
        {SensorRowID::batteryPower, SensorTexts::battery(), figures.battery, SensorUnit::watts},
        {SensorRowID::cpuPower, plainCPU(), figures.cpu, SensorUnit::watts},
        {SensorRowID::gpuPower, plainGPU(), figures.gpu, SensorUnit::watts},
        {SensorRowID::neuralEnginePower, SensorTexts::neuralEngine(), figures.neuralEngine,
         SensorUnit::watts},
        {SensorRowID::memoryPower, SensorTexts::memory(), figures.memory, SensorUnit::watts},
        {SensorRowID::displayPower, SensorTexts::display(), figures.display, SensorUnit::watts},
        {SensorRowID::adapterVoltage, SensorTexts::powerAdapter(), figures.adapterVoltage, SensorUnit::volts},
        {SensorRowID::busVoltage, SensorTexts::internalBus(), figures.busVoltage, SensorUnit::volts},
        {SensorRowID::adapterCurrent, SensorTexts::powerAdapter(), figures.adapterCurrent,
         SensorUnit::amperes},
    };
    for (const auto& entry : fixed)
        if (id == entry.id) return SensorRowInfo{rowID, entry.title, entry.figure, entry.unit};
    if (id == SensorRowID::gpuFrequency) {
        const std::optional<SensorFrequencyRow>& gpu = gpuFrequency();
        // The GPU frequency row is answered even without a reading, with an empty figure.
        return SensorRowInfo{rowID, plainGPU(), gpu ? gpu->hertz : std::nullopt, SensorUnit::hertz};
    }
    if (id.starts_with(frequencyPrefix)) {
        const std::string_view cluster = id.substr(frequencyPrefix.size());
        for (const SensorFrequencyRow& frequency : cpuFrequencies())
            if (frequency.id == cluster)
                return SensorRowInfo{rowID, SensorTexts::clusterCores(frequency), frequency.hertz,
                                     SensorUnit::hertz};
    }
    return std::nullopt;
}

SharedSeries SensorsViewModel::series(std::string_view id, HistoryRange range) const {
    // An installed history supplier takes precedence. Without one, stored histories exist only for
    // the CPU and GPU temperatures and total power, and every other id gets null.
    if (const HistorySeries& supply = historySeries()) return supply(id, range);
    const Histories& histories = history();
    const auto stored = histories.find(range);
    if (stored == histories.end()) return nullptr;
    if (id == SensorRowID::temperature(SensorTemperatureKind::cpu)) return stored->second.cpu;
    if (id == SensorRowID::temperature(SensorTemperatureKind::gpu)) return stored->second.gpu;
    if (id == SensorRowID::systemPower) return stored->second.systemPower;
    return nullptr;
}

std::optional<SensorsViewModel::PanelHeader> SensorsViewModel::historyPanelHeader() const {
    const std::optional<std::string>& rowID = historyPanelRowID();
    if (!rowID) return std::nullopt;
    // An id without a known unit has no header.
    const std::optional<SensorUnit> unit = sensorUnitForRowID(*rowID);
    if (!unit) return std::nullopt;
    std::string subtitle;
    switch (*unit) {
        case SensorUnit::celsius: {
            const SensorTemperatureRow* row = temperatureRow(*rowID);
            if (row == nullptr) return std::nullopt;
            // A single sensor gives the plain subtitle; four sensors give "highest of 4 sensors"
            // through trCount's plural forms.
            subtitle =
                row->sensorCount <= 1
                    ? SensorTexts::temperature()
                    : trCount("Temperature · highest of %lld sensors", row->sensorCount,
                              "Temperature · highest of %lld sensor", "Temperature · highest of %lld sensors",
                              "Sensors history panel: subtitle of a temperature group read from "
                              "several sensors; %lld is their number");
            break;
        }
        case SensorUnit::rpm:
            subtitle = SensorTexts::fanSpeed();
            break;
        case SensorUnit::watts:
            subtitle = SensorTexts::power();
            break;
        case SensorUnit::volts:
            subtitle = SensorTexts::voltage();
            break;
        case SensorUnit::amperes:
            subtitle = SensorTexts::current();
            break;
        case SensorUnit::hertz:
            subtitle = SensorTexts::averageFrequency();
            break;
    }
    // The heading comes from rowTitle, so a CPU level missing from the current rows gets no
    // header, although title() would still name it.
    std::optional<std::string> heading = rowTitle(*rowID);
    if (!heading) return std::nullopt;
    return PanelHeader{std::move(*heading), std::move(subtitle)};
}

std::optional<std::string> SensorsViewModel::rowTitle(std::string_view id) const {
    if (const std::optional<SensorTemperatureKind> kind = temperatureKind(id)) return varnel::title(*kind);
    // A fan id uses the stored name, or else a number from number+1. Example: "fan.2" without a
    // stored name gives "Fan 3". At the largest int64 the lookup falls through and ends with none.
    if (const std::optional<std::int64_t> number = fanNumber(id)) {
        const std::map<std::int64_t, std::string>& names = fanNames_.get();
        if (const auto name = names.find(*number); name != names.end()) return name->second;
        if (const std::optional<std::int64_t> next = successor(*number)) return numberedFanTitle(*next);
    }
    const struct {
        std::string_view id;
        const std::string& title;
    } fixed[] = {
        {SensorRowID::systemPower, SensorTexts::totalPower()},
        {SensorRowID::adapterPower, SensorTexts::powerAdapter()},
        {SensorRowID::adapterVoltage, SensorTexts::powerAdapter()},
        {SensorRowID::adapterCurrent, SensorTexts::powerAdapter()},
        {SensorRowID::batteryPower, SensorTexts::battery()},
        {SensorRowID::cpuPower, plainCPU()},
        {SensorRowID::gpuPower, plainGPU()},
        {SensorRowID::gpuFrequency, plainGPU()},
        {SensorRowID::neuralEnginePower, SensorTexts::neuralEngine()},
        {SensorRowID::memoryPower, SensorTexts::memory()},
        {SensorRowID::displayPower, SensorTexts::display()},
        {SensorRowID::busVoltage, SensorTexts::internalBus()},
    };
    for (const auto& entry : fixed)
        if (id == entry.id) return entry.title;
    if (id.starts_with(frequencyPrefix)) {
        const std::string_view cluster = id.substr(frequencyPrefix.size());
        for (const SensorFrequencyRow& frequency : cpuFrequencies())
            if (frequency.id == cluster) return SensorTexts::clusterCores(frequency);
    }
    return std::nullopt;
}

std::optional<std::string> SensorsViewModel::title(std::string_view id) const {
    if (std::optional<std::string> known = rowTitle(id)) return known;
    // Fallback for CPU level ids missing from the current rows: a title from an earlier pass, or
    // else "CPU (X)" for "frequency.X". The size check excludes a bare "frequency.".
    if (id.starts_with(frequencyPrefix) && id != SensorRowID::gpuFrequency &&
        id.size() > frequencyPrefix.size()) {
        const std::string_view level = id.substr(frequencyPrefix.size());
        const auto& titles = levelTitles_.get();
        if (const auto known = titles.find(level); known != titles.end()) return known->second;
        return "CPU (" + std::string(level) + ")";
    }
    return std::nullopt;
}

std::optional<SensorCardRow> SensorsViewModel::powerRow(std::string_view id, const std::string& label,
                                                        std::optional<double> figure) const {
    // Hidden rows are left out. A row that is not updating shows the no-readings text, flagged
    // notUpdating, not estimated and with no help.
    if (isHidden(id)) return std::nullopt;
    if (isNotUpdating(id))
        return SensorCardRow{std::string(id), label, SensorTexts::noReadings(), true, false, {}};
    std::optional<std::string> help;
    if (id == SensorRowID::displayPower) help = SensorTexts::displayHelp();
    // A figure that only the energy helper can give, with its switch off on a machine that has the
    // counters: the dash says where it comes from.
    if (!figure && (id == SensorRowID::cpuPower || id == SensorRowID::memoryPower))
        if (const EnergyCountersViewModel* exact = energyCounters();
            exact != nullptr && exact->state() == EnergyCountersViewModel::State::off())
            help = SensorTexts::exactPowerHelp();
    return SensorCardRow{std::string(id), label,           SensorsFormat::power(figure),
                         false,           isEstimated(id), std::move(help)};
}

std::vector<SensorCardRow> SensorsViewModel::adapterRows() const {
    const SensorPower& figures = power();
    std::vector<SensorCardRow> rows;
    // Each adapter row needs both a figure and not being hidden; its short title reads under the
    // adapter card's heading.
    if (figures.adapter && !isHidden(SensorRowID::adapterPower))
        rows.push_back({std::string(SensorRowID::adapterPower),
                        SensorTexts::power(),
                        SensorsFormat::power(figures.adapter),
                        false,
                        false,
                        {}});
    if (figures.adapterVoltage && !isHidden(SensorRowID::adapterVoltage))
        rows.push_back({std::string(SensorRowID::adapterVoltage),
                        SensorTexts::voltage(),
                        SensorsFormat::volts(figures.adapterVoltage),
                        false,
                        false,
                        {}});
    if (figures.adapterCurrent && !isHidden(SensorRowID::adapterCurrent))
        rows.push_back({std::string(SensorRowID::adapterCurrent),
                        SensorTexts::current(),
                        SensorsFormat::amperes(figures.adapterCurrent),
                        false,
                        false,
                        {}});
    return rows;
}

SensorsViewModel::PowerAndAdapterRows SensorsViewModel::powerAndAdapterRows() const {
    const SensorPower& figures = power();
    const bool cpuFigures = showsCPUPerformance();
    // A GPU row is offered when there is a GPU frequency, a GPU power figure, or a GPU energy
    // reading that stopped updating.
    const bool gpuRow = gpuFrequency().has_value() || figures.gpu.has_value() ||
                        figures.notUpdating.contains(SensorEnergyReading::gpu);
    PowerAndAdapterRows result;
    const auto add = [&](bool shown, std::string_view id, const std::string& label,
                         std::optional<double> figure) {
        if (!shown) return;
        if (std::optional<SensorCardRow> card = powerRow(id, label, figure))
            result.power.push_back(std::move(*card));
    };
    // Row order in the power card: CPU, GPU, memory, battery, display, then a lone adapter row,
    // then total power.
    add(cpuFigures, SensorRowID::cpuPower, plainCPU(), figures.cpu);
    add(gpuRow, SensorRowID::gpuPower, plainGPU(), figures.gpu);
    // No Neural Engine row: no Linux machine gives its power.
    add(cpuFigures, SensorRowID::memoryPower, SensorTexts::memory(), figures.memory);
    add(figures.battery.has_value(), SensorRowID::batteryPower, SensorTexts::battery(), figures.battery);
    add(figures.display.has_value(), SensorRowID::displayPower, SensorTexts::display(), figures.display);

    std::vector<SensorCardRow> adapter = adapterRows();
    // One adapter row joins the power card with a title that names the adapter. Two or three rows
    // form their own card, and none adds nothing.
    if (adapter.size() == 1) {
        SensorCardRow lone = std::move(adapter.front());
        if (lone.id == SensorRowID::adapterPower)
            lone.title = SensorTexts::powerAdapter();
        else if (lone.id == SensorRowID::adapterVoltage)
            lone.title = SensorTexts::adapterVoltage();
        else
            lone.title = SensorTexts::adapterCurrent();
        result.power.push_back(std::move(lone));
    } else if (adapter.size() >= 2) {
        result.adapter = std::move(adapter);
    }
    // Total power is listed whenever it is not hidden, even without a figure.
    if (!isHidden(SensorRowID::systemPower))
        result.power.push_back({std::string(SensorRowID::systemPower),
                                SensorTexts::totalPower(),
                                SensorsFormat::power(figures.system),
                                false,
                                false,
                                {}});
    return result;
}

std::vector<SensorCardRow> SensorsViewModel::voltageRows() const {
    const std::optional<double>& bus = power().busVoltage;
    // No bus reading, or a hidden row, leaves the voltage card without rows.
    if (!bus || isHidden(SensorRowID::busVoltage)) return {};
    return {{std::string(SensorRowID::busVoltage),
             SensorTexts::internalBus(),
             SensorsFormat::volts(bus),
             false,
             false,
             {}}};
}

// Used when fanNames_ lacks the index; the rules match updateFanNames.
std::string SensorsViewModel::fanTitle(const SensorFanRow& fan) const {
    const std::map<std::int64_t, std::string>& names = fanNames_.get();
    if (const auto name = names.find(fan.index); name != names.end()) return name->second;
    if (fan.position == SensorFanPosition::right) return SensorTexts::rightFan();
    if (fan.position == SensorFanPosition::left) return SensorTexts::leftFan();
    if (fans().size() != 1)
        if (const std::optional<std::int64_t> number = successor(fan.index)) return numberedFanTitle(*number);
    return SensorTexts::fan();
}

// Returns the largest fraction among the fans, with a stopped fan counting as 0. Fans without rpm
// or without a range are skipped. Example: one stopped fan and one at 0.4 give 0.4; no usable fan
// gives none.
std::optional<double> SensorsViewModel::fanFraction() const {
    std::optional<double> largest;
    for (const SensorFanRow& fan : fans()) {
        if (!fan.rpm) continue;
        double fraction = 0;
        if (!SensorFanRow::isStopped(*fan.rpm)) {
            const std::optional<double> place = fan.fractionOfRange();
            if (!place) continue;
            fraction = *place;
        }
        if (!largest || fraction > *largest) largest = fraction;
    }
    return largest;
}

bool SensorsViewModel::hasFrequencyRows() const {
    // CPU clusters count only while the CPU figures are shown; the GPU row counts either way.
    if (showsCPUPerformance())
        for (const SensorFrequencyRow& row : cpuFrequencies())
            if (!isHidden(SensorRowID::cpuFrequency(row.id))) return true;
    return gpuFrequency().has_value() && !isHidden(SensorRowID::gpuFrequency);
}

bool SensorsViewModel::isHidden(std::string_view id) const { return hiddenRowIDs().contains(id); }

// Each flagged energy reading is mapped to its row id and compared with the given id.
bool SensorsViewModel::isNotUpdating(std::string_view id) const {
    const std::set<SensorEnergyReading>& readings = power().notUpdating;
    return std::any_of(readings.begin(), readings.end(),
                       [&](SensorEnergyReading r) { return rowID(r) == id; });
}

bool SensorsViewModel::isEstimated(std::string_view id) const {
    const std::set<SensorEnergyReading>& readings = power().estimated;
    return std::any_of(readings.begin(), readings.end(),
                       [&](SensorEnergyReading r) { return rowID(r) == id; });
}

// MARK: The history panel

bool SensorsViewModel::isCPUPerformanceRow(std::string_view id) const {
    // The CPU-performance rows are CPU, Neural Engine and memory power, plus every frequency id
    // except the GPU's.
    return id == SensorRowID::cpuPower || id == SensorRowID::neuralEnginePower ||
           id == SensorRowID::memoryPower ||
           (id.starts_with(frequencyPrefix) && id != SensorRowID::gpuFrequency);
}

void SensorsViewModel::closeIfCPUPerformanceRow() {
    const std::optional<std::string>& rowID = historyPanelRowID_.peek();
    if (rowID && isCPUPerformanceRow(*rowID)) closeHistoryPanel();
}

void SensorsViewModel::showHistoryPanel(std::string_view id, std::optional<std::string_view> anchorKey) {
    historyPanelRowID_.set(std::string(id));
    // The anchor comes from anchorKey when one is given, or else from the row id.
    historyPanelAnchorID_.set(SensorRowID::sidePanelAnchor(anchorKey.value_or(id)));
}

void SensorsViewModel::rowHover(std::string_view id, bool inside, std::optional<std::string_view> anchorKey) {
    MutationBatch batch;
    // While a row is pinned, hovering still records the hovered row but does not move the panel or
    // cancel anything.
    const bool pinned = pinnedRowID_.peek().has_value();
    if (inside) {
        hoveredRowID_.set(std::string(id));
        if (pinned) return;
        cancelClose();
        showHistoryPanel(id, anchorKey);
        return;
    }
    // A leave event from a row that is no longer the hovered one is ignored, so a late event
    // cannot close the panel of the row now under the pointer.
    if (hoveredRowID_.peek() != id) return;
    hoveredRowID_.set(std::nullopt);
    if (!pinned) scheduleClose();
}

void SensorsViewModel::rowClick(std::string_view id, std::optional<std::string_view> anchorKey) {
    MutationBatch batch;
    // Clicking the pinned row again unpins it and closes the panel. Clicking any other row moves
    // the panel there and pins it.
    if (pinnedRowID_.peek() == id) {
        closeHistoryPanel();
        return;
    }
    cancelClose();
    showHistoryPanel(id, anchorKey);
    pinnedRowID_.set(std::string(id));
}

void SensorsViewModel::panelHover(bool inside) {
    MutationBatch batch;
    isPanelHovered_.set(inside);
    // Entering the panel stops a pending close; leaving it schedules one unless a row is pinned.
    if (inside)
        cancelClose();
    else if (!pinnedRowID_.peek())
        scheduleClose();
}

void SensorsViewModel::backgroundClick() {
    if (historyPanelRowID_.peek()) closeHistoryPanel();
}

void SensorsViewModel::hide(std::string_view id) {
    MutationBatch batch;
    // Hiding the row the panel shows also closes the panel.
    hiddenRowIDs_.modify([&](HiddenRowIDs& ids) { ids.emplace(id); });
    if (historyPanelRowID_.peek() == id) closeHistoryPanel();
}

void SensorsViewModel::showAgain(std::string_view id) {
    if (!isHidden(id)) return;
    // The isHidden check above guarantees that find succeeds before erase.
    hiddenRowIDs_.modify([&](HiddenRowIDs& ids) { ids.erase(ids.find(id)); });
}

void SensorsViewModel::closeHistoryPanel() {
    MutationBatch batch;
    // Resets every piece of panel state, the pin included, and cancels any pending close, so
    // nothing reopens or closes it later.
    cancelClose();
    hoveredRowID_.set(std::nullopt);
    pinnedRowID_.set(std::nullopt);
    historyPanelRowID_.set(std::nullopt);
    historyPanelAnchorID_.set(std::nullopt);
    isPanelHovered_.set(false);
}

void SensorsViewModel::setWaitBeforeClosing(WaitBeforeClosing wait) { waitBeforeClosing_ = std::move(wait); }

void SensorsViewModel::cancelClose() { closeTask_->handle.cancel(); }

// Cancelling first keeps at most one close pending. Without a main executor the close is finished
// at once, still subject to the checks in finishDelayedClose. Otherwise the task gets the injected
// wait or the default executor-clock sleep.
void SensorsViewModel::scheduleClose() {
    cancelClose();
    if (approach_.begin) approach_.begin();
    if (mainExecutor_ == nullptr) {
        finishDelayedClose();
        return;
    }
    closeTask_->handle = spawn(
        *mainExecutor_, closeAfterWait(self_, waitBeforeClosing_ ? waitBeforeClosing_
                                                                 : WaitBeforeClosing(sleepOnExecutorClock)));
}

// Waits closeDelay first, then waits approachInterval again and again while the pointer is on its
// way to the panel. It stops on cancellation or once the model is gone, and the model is locked
// only between waits, never across a suspension.
Task<void> SensorsViewModel::closeAfterWait(std::weak_ptr<SensorsViewModel*> model, WaitBeforeClosing wait) {
    Duration pause = closeDelay;
    while (true) {
        co_await wait(pause);
        const CancellationToken token = co_await cancellationToken();
        if (token.stop_requested()) co_return;
        {
            const std::shared_ptr<SensorsViewModel*> alive = model.lock();
            if (!alive) co_return;
            if (!(*alive)->waitsForApproach()) {
                (*alive)->finishDelayedClose();
                co_return;
            }
        }
        pause = approachInterval;
    }
}

bool SensorsViewModel::waitsForApproach() const {
    // The wait extends only when nothing holds the panel open, a panel is shown, and the approach
    // callback exists and reports the pointer on its way.
    if (hoveredRowID_.peek() || isPanelHovered_.peek() || pinnedRowID_.peek() || !historyPanelRowID_.peek())
        return false;
    return approach_.onItsWay && approach_.onItsWay();
}

void SensorsViewModel::finishDelayedClose() {
    // A hover or pin that arrived during the wait keeps the panel open. Otherwise only the row and
    // anchor are cleared, because hover and pin are already empty.
    if (hoveredRowID_.peek() || isPanelHovered_.peek() || pinnedRowID_.peek()) return;
    MutationBatch batch;
    historyPanelRowID_.set(std::nullopt);
    historyPanelAnchorID_.set(std::nullopt);
}

}  // namespace varnel
