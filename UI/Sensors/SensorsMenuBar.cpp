/*
 * Turns the sensors bar configuration and the current readings into the status item's drawn parts,
 * its spoken label and the set of readings the sampling must collect. `parts` validates the
 * configuration and computes every item's figure through the caller's stabilizer, each item under
 * its own key. It then lays the texts out by style: one labelled block for up to two labelled
 * items, otherwise stacked pairs with a lone last item, with a thermometer symbol first in that
 * style. `accessibilityLabel` uses the raw readings through `phrase` and ends with
 * `unavailableNote`; `readings` works from the stored preferences without validating them.
 */
#include "UI/Sensors/SensorsMenuBar.h"

#include <algorithm>
#include <cmath>
#include "Foundation/TextCatalog.h"
#include "UI/Values/VNFormat.h"
#include "UI/ViewModels/EnergyCountersViewModel.h"
#include "UI/ViewModels/GPUViewModel.h"

namespace varnel::SensorsMenuBar {

namespace {

// A lone fan item shows its unit, so its width template includes the unit; every other template
// comes from `widthTemplate`.
constexpr std::string_view fanSingleTemplate = "8888\u202Frpm";

// Collapses a present but NaN or infinite reading to none, so each caller shows the same dash for
// a missing reading and an unusable one.
std::optional<double> finite(std::optional<double> value) noexcept {
    if (value && std::isfinite(*value)) return value;
    return std::nullopt;
}

// A kind with no entry in the map gives none; a present entry is passed on as stored, finite or
// not.
std::optional<double> temperatureOf(const SensorsBarValues& values, SensorTemperatureKind kind) {
    const auto found = values.temperatures.find(kind);
    if (found == values.temperatures.end()) return std::nullopt;
    return found->second;
}

// Only the three power items map to a reading; every other item gives none, which `figureText`
// shows as the dash.
std::optional<double> powerOf(const SensorsBarValues& values, SensorsBarItem item) {
    switch (item) {
        case SensorsBarItem::systemPower:
            return values.systemPower;
        case SensorsBarItem::cpuPower:
            return values.cpuPower;
        case SensorsBarItem::gpuPower:
            return values.gpuPower;
        default:
            return std::nullopt;
    }
}

// Builds "sensors." followed by the item's raw value, so each item keeps its own stabilizer state
// and no two items are steadied together.
StabilizerKey keyOf(SensorsBarItem item) {
    std::string name = "sensors.";
    name += toString(item);
    return StabilizerKey::bar(name);
}

// The steadied figure text of one item as the bar shows it (no unit on rpm or temperatures).
std::string figureText(SensorsBarItem item, const SensorsBarConfiguration& c, const SensorsBarValues& values,
                       MenuBarStabilizer& stabilizer) {
    // Every path that has no usable value returns this dash, including item kinds the switch below
    // does not name.
    const std::string missing(VNFormat::missing);
    // Temperatures are converted before stepping, so the stabilizer works in the shown unit: 40 °C
    // becomes 104 °F, is stepped by 1 and rounded, and reads "104°".
    if (const std::optional<SensorTemperatureKind> kind = temperatureKind(item)) {
        const std::optional<double> celsius = finite(temperatureOf(values, *kind));
        if (!celsius) return missing;
        const double shown =
            c.unit == TemperatureUnit::fahrenheit ? *celsius * 9 / 5 + 32 : *celsius;  // no rounding yet
        const double s = stabilizer.stepped(shown, keyOf(item), 1);
        // When `toWhole` gives no whole number for the rounded value, the dash shows instead of a
        // figure.
        const std::optional<std::int64_t> whole = VNFormat::toWhole(std::round(s));
        return whole ? std::to_string(*whole) + "°" : missing;
    }
    switch (item) {
        case SensorsBarItem::fan: {
            const std::optional<double> rpm = finite(values.fanRPM);
            if (!rpm) return missing;
            // Fan speed is steadied in steps of 50 rpm; the stepped result is checked again before
            // formatting.
            const double s = stabilizer.stepped(*rpm, keyOf(item), 50);
            return std::isfinite(s) ? VNFormat::rpm(s, true) : missing;
        }
        case SensorsBarItem::systemPower:
        case SensorsBarItem::cpuPower:
        case SensorsBarItem::gpuPower: {
            const std::optional<double> watts = finite(powerOf(values, item));
            if (!watts) return missing;
            // Watts are steadied by whole units before formatting.
            return VNFormat::watts(stabilizer.stepped(*watts, keyOf(item), 1), true);
        }
        case SensorsBarItem::cpuFrequency: {
            const std::optional<double> hertz = finite(values.cpuFrequency);
            if (!hertz) return missing;
            // A step of 100'000'000 Hz is 0.1 GHz.
            return VNFormat::frequency(stabilizer.stepped(*hertz, keyOf(item), 100'000'000), true);
        }
        case SensorsBarItem::fanPercent: {
            const std::optional<double> fraction = finite(values.fanFraction);
            if (!fraction) return missing;
            // The fraction is clamped to 0…1 before steadying, so a reading such as 1.2 shows as
            // 100 percent.
            const double s = stabilizer.percent(std::clamp(*fraction, 0.0, 1.0), keyOf(item), false);
            return VNFormat::text(VNFormat::figurePercent(s));
        }
        default:
            return missing;
    }
}

// With colour on, the tone is the item's own palette colour; without it every item uses the
// primary tone.
BarTone toneOf(SensorsBarItem item, bool colored) {
    return colored ? BarTone::palette(barColor(item)) : BarTone::primary();
}

// A pair shares one width template, taken from the item of higher width rank; on a tie the top
// item's template is used.
std::string pairTemplate(SensorsBarItem top, SensorsBarItem bottom) {
    return std::string(widthTemplate(widthRank(bottom) > widthRank(top) ? bottom : top));
}

// The parts of 2 or more items in pairs, and the last item alone when their count is odd. With
// labels (the labelled style) each line carries the item's short label and tone.
void appendPairs(std::vector<BarPart>& parts, std::span<const SensorsBarItem> items,
                 std::span<const std::string> texts, bool labeled, bool colored) {
    // Unlabelled lines carry an empty label and the primary tone, whatever the colour setting.
    const auto line = [&](std::size_t i) {
        if (!labeled) return BarLine{"", BarTone::primary(), texts[i]};
        return BarLine{shortLabel(items[i]), toneOf(items[i], colored), texts[i]};
    };
    std::size_t i = 0;
    // Testing `i + 1 < size` keeps both indices in range: five items give pairs (0, 1) and (2, 3),
    // and item 4 is left for the single part below.
    for (; i + 1 < items.size(); i += 2) {
        parts.push_back(
            BarPart{BarPart::Stacked{line(i), line(i + 1), pairTemplate(items[i], items[i + 1])}});
    }
    if (i < items.size()) {
        parts.push_back(BarPart{BarPart::Single{line(i), std::string(widthTemplate(items[i]))}});
    }
}

// Unlike `figureText`, this formats the raw reading with no steadying; a missing or non-finite
// value gives the dash.
std::string wattsText(std::optional<double> watts) {
    const std::optional<double> value = finite(watts);
    return value ? VNFormat::value(*value, 1, "W") : std::string(VNFormat::missing);
}

std::string notAvailable() {
    return tr("not available", "not available", "Sensors menu bar, spoken: an energy counter that stopped");
}

// Builds "<name> <value>" from the unsteadied readings; an item kind with no case here gives an
// empty name and value, leaving just the space.
std::string phrase(SensorsBarItem item, const SensorsBarConfiguration& c, const SensorsBarValues& values) {
    constexpr std::string_view comment = "Sensors menu bar, spoken: name of a figure inside a list";
    const std::string missing(VNFormat::missing);
    std::string name;
    std::string value;
    if (const std::optional<SensorTemperatureKind> kind = temperatureKind(item)) {
        name = title(*kind);
        const std::optional<double> celsius = temperatureOf(values, *kind);
        value = celsius ? VNFormat::temperature(*celsius, c.unit, false) : missing;
    } else {
        switch (item) {
            case SensorsBarItem::fan:
                name = tr("fans", "fans", comment);
                value = values.fanRPM ? VNFormat::rpm(*values.fanRPM, false) : missing;
                break;
            case SensorsBarItem::fanPercent: {
                name = tr("fans", "fans", comment);
                const std::optional<double> fraction = finite(values.fanFraction);
                value = fraction ? VNFormat::text(VNFormat::figurePercent(std::clamp(*fraction, 0.0, 1.0)))
                                 : missing;
                break;
            }
            case SensorsBarItem::systemPower:
                name = tr("system power", "system power", comment);
                value = wattsText(values.systemPower);
                break;
            case SensorsBarItem::cpuPower:
                // An estimated CPU reading changes the spoken name, not the value.
                name = values.estimated.contains(SensorEnergyReading::cpu)
                           ? approximateCPUPower()
                           : tr("CPU power", "CPU power", comment);
                // A stalled counter reads "not available" in place of any figure it may still
                // hold.
                value = values.notUpdating.contains(SensorEnergyReading::cpu) ? notAvailable()
                                                                              : wattsText(values.cpuPower);
                break;
            case SensorsBarItem::cpuFrequency:
                name = tr("CPU frequency", "CPU frequency", comment);
                value = values.cpuFrequency ? VNFormat::frequency(*values.cpuFrequency, false) : missing;
                break;
            case SensorsBarItem::gpuPower:
                name = tr("GPU power", "GPU power", comment);
                value = values.notUpdating.contains(SensorEnergyReading::gpu) ? notAvailable()
                                                                              : wattsText(values.gpuPower);
                break;
            default:
                break;
        }
    }
    return name + " " + value;
}

}  // namespace

std::vector<BarPart> parts(const SensorsBarConfiguration& configuration, const SensorsBarValues& values,
                           MenuBarStabilizer& stabilizer) {
    // The validated copy is used throughout; the `front()` calls below rely on its item list
    // holding at least one item.
    const SensorsBarConfiguration c = configuration.validated();
    std::vector<std::string> texts;
    // All figures are computed before the layout is chosen, so each item's stabilizer key is
    // stepped exactly once per call, in item order.
    texts.reserve(c.items.size());
    for (SensorsBarItem item : c.items)
        texts.push_back(figureText(item, c, values, stabilizer));

    std::vector<BarPart> result;
    const std::size_t n = c.items.size();
    // The labelled style returns early and never gets the thermometer symbol.
    if (c.style == SensorsBarStyle::labeled) {
        // One or two items form a single labelled block; its template is that of the widest-ranked
        // item, the earlier one on a tie because the comparison is strict.
        if (n <= 2) {
            BarPart::Labeled labeled;
            SensorsBarItem widest = c.items.front();
            for (std::size_t i = 0; i < n; ++i) {
                labeled.items.push_back(
                    BarLabeled{shortLabel(c.items[i]), toneOf(c.items[i], c.colored), texts[i]});
                if (widthRank(c.items[i]) > widthRank(widest)) widest = c.items[i];
            }
            labeled.templateText = std::string(widthTemplate(widest));
            result.push_back(BarPart{std::move(labeled)});
        } else {
            appendPairs(result, c.items, texts, true, c.colored);
        }
        return result;
    }

    // The symbol goes before the figures; the rest of this style is laid out as the plain style
    // is.
    if (c.style == SensorsBarStyle::thermometer) {
        result.push_back(BarPart{BarPart::Symbol{std::string(thermometerSymbol), BarTone::primary()}});
    }
    if (n == 1) {
        const SensorsBarItem item = c.items.front();
        std::string text = std::move(texts.front());
        std::string templateText(widthTemplate(item));
        // A lone fan figure gets its "rpm" unit and the wider template, while the dash is left
        // without a unit.
        if (item == SensorsBarItem::fan) {
            if (text != VNFormat::missing) text = VNFormat::measure(text, "rpm");
            templateText = fanSingleTemplate;
        }
        result.push_back(BarPart{BarPart::Text{std::move(text), std::move(templateText)}});
    } else {
        appendPairs(result, c.items, texts, false, c.colored);
    }
    return result;
}

// Reads "Sensors", then ", " and a phrase per validated item, then ". " and the note when there is
// one.
std::string accessibilityLabel(const SensorsBarConfiguration& configuration, const SensorsBarValues& values) {
    const SensorsBarConfiguration c = configuration.validated();
    std::string label = tr("Sensors", "Sensors", "Sensors menu bar, spoken: the item's name");
    for (SensorsBarItem item : c.items) {
        label += ", ";
        label += phrase(item, c, values);
    }
    // The unvalidated configuration is passed on, and `unavailableNote` validates it again itself.
    if (const std::string note = unavailableNote(configuration, values); !note.empty()) label += ". " + note;
    return label;
}

std::string unavailableNote(const SensorsBarConfiguration& configuration, const SensorsBarValues& values) {
    const SensorsBarConfiguration c = configuration.validated();
    bool unreadable = false;
    bool noGPUTemperature = false;
    bool noGPUPower = false;
    for (SensorsBarItem item : c.items) {
        // Each flag turns on as soon as any single item qualifies and then stays on.
        unreadable = unreadable || (values.withoutEnergyCounters && needsEnergyCounters(item));
        noGPUTemperature = noGPUTemperature || (values.withoutGPU && item == SensorsBarItem::gpu);
        noGPUPower = noGPUPower || (values.withoutGPU && item == SensorsBarItem::gpuPower);
    }
    // A CPU power or frequency stored before, on a machine that can't read either: its dash says why;
    // so does a GPU temperature or power on a machine without a graphics processor.
    std::string note;
    if (unreadable) note = cpuFrequencyAndPowerUnavailableText();
    // The GPU sentence follows the energy-counter sentence after a space, or stands alone when
    // there is no energy-counter sentence.
    if (noGPUTemperature || noGPUPower)
        note += (unreadable ? " " : "") + gpuUnavailableText(noGPUTemperature, noGPUPower);
    return note;
}

// Temperature items add their kind; fan rpm and fan percent share one flag, and so do CPU power
// and CPU frequency.
SensorsBarReadings readings(const SensorsPreferences& preferences) {
    SensorsBarReadings result;
    const auto add = [&result](SensorsBarItem item) {
        if (const std::optional<SensorTemperatureKind> kind = temperatureKind(item)) {
            result.temperatures.insert(*kind);
            return;
        }
        switch (item) {
            case SensorsBarItem::fan:
            case SensorsBarItem::fanPercent:
                result.fans = true;
                break;
            case SensorsBarItem::systemPower:
                result.systemPower = true;
                break;
            case SensorsBarItem::cpuPower:
            case SensorsBarItem::cpuFrequency:
                result.cpuPerformance = true;
                break;
            case SensorsBarItem::gpuPower:
                result.gpuPerformance = true;
                break;
            default:
                break;
        }
    };
    if (preferences.layout == SensorsBarLayout::single) {
        // Validation would only drop repeats, which add nothing, or turn an empty list into `cpu`,
        // which the empty list does not ask to read.
        for (SensorsBarItem item : preferences.bar.items)
            add(item);
    } else {
        // The grid items map onto bar items that need the same readings (none of them GPU power).
        for (SensorsGridItem item : preferences.grid)
            add(barItem(item));
    }
    return result;
}

std::string approximateCPUPower() {
    return tr("approximate CPU power", "approximate CPU power",
              "Sensors menu bar, spoken: name of an estimated CPU power inside a list (lower case)");
}

}  // namespace varnel::SensorsMenuBar
