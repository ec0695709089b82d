/*
 * Builds the sensors status item's 2×2 grid. text turns each item's reading into a steadied string
 * through the caller's MenuBarStabilizer, and spokenItem with spokenName turns that string into a
 * spoken phrase. parts assembles two stacked columns and the spoken label from these. Each item is
 * steadied under a key cached by keyOf, and each column's width template is the longer of its two
 * items' templates, counted in characters.
 */
#include "UI/MenuBar/SensorsGrid.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include "Foundation/TextCatalog.h"
#include "UI/Sensors/SensorsMenuBar.h"
#include "UI/Values/VNFormat.h"

namespace varnel {

namespace {

constexpr std::string_view spokenComment =
    "Sensors menu bar (2×2 grid), VoiceOver: name of a figure inside a list";

// Folds an absent reading and a NaN or infinite one into the same none, so each case tests only
// once.
std::optional<double> finite(std::optional<double> value) noexcept {
    if (value && std::isfinite(*value)) return value;
    return std::nullopt;
}

// The keys are made once: most names are too long for a string without an allocation.
const StabilizerKey& keyOf(SensorsGridItem item) {
    // The lambda runs once, on first use; the cpu entries only fill the array before the loop
    // overwrites each listed item's slot.
    static const std::array<StabilizerKey, allSensorsGridItems.size()> keys = [] {
        std::array<StabilizerKey, allSensorsGridItems.size()> made{
            StabilizerKey::cpu, StabilizerKey::cpu, StabilizerKey::cpu,
            StabilizerKey::cpu, StabilizerKey::cpu, StabilizerKey::cpu,
            StabilizerKey::cpu, StabilizerKey::cpu, StabilizerKey::cpu};
        for (SensorsGridItem each : allSensorsGridItems) {
            std::string name = "sensors.";
            name += toString(barItem(each));
            // The key is indexed by the item's enumerator value, matching the lookup below.
            made[static_cast<std::size_t>(each)] = StabilizerKey::bar(name);
        }
        return made;
    }();
    return keys[static_cast<std::size_t>(item)];
}

// Characters, not bytes: "188°" has four, "100 %" five.
std::size_t characterCount(std::string_view text) noexcept {
    // Counts bytes that are not UTF-8 continuation bytes (10xxxxxx): "°" takes two bytes but
    // counts once, so "188°" counts 4.
    return static_cast<std::size_t>(std::count_if(
        text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

std::string columnTemplate(SensorsGridItem top, SensorsGridItem bottom) {
    const std::string_view a = SensorsGrid::widthTemplate(top);
    const std::string_view b = SensorsGrid::widthTemplate(bottom);
    // On a tie the top item's template is kept.
    return std::string(characterCount(b) > characterCount(a) ? b : a);
}

}  // namespace

std::string_view SensorsGrid::widthTemplate(SensorsGridItem item) noexcept {
    return varnel::widthTemplate(barItem(item));
}

std::string SensorsGrid::text(SensorsGridItem item, MenuBarStabilizer& stabilizer) const {
    const std::string missing(VNFormat::missing);
    const StabilizerKey& key = keyOf(item);
    switch (item) {
        case SensorsGridItem::cpuTemperature:
        case SensorsGridItem::gpuTemperature:
        case SensorsGridItem::batteryTemperature:
        case SensorsGridItem::ssdTemperature: {
            const std::optional<SensorTemperatureKind> kind = temperatureKind(barItem(item));
            const auto found = values.temperatures.find(*kind);
            if (found == values.temperatures.end() || !std::isfinite(found->second)) return missing;
            const bool fahrenheit = unit == TemperatureUnit::fahrenheit;
            // Steps are taken in the shown unit so the display moves by whole shown degrees. For
            // example, 22.3 °C becomes 72.14 °F, which steadies to 72.
            const double shown = fahrenheit ? found->second * 9 / 5 + 32 : found->second;
            const double steadied = stabilizer.stepped(shown, key, 1);
            // The formatter is handed Celsius, so the steadied Fahrenheit value is converted back:
            // 72 °F gives 22.22 °C.
            const double celsius = fahrenheit ? (steadied - 32) * 5 / 9 : steadied;
            return VNFormat::temperature(celsius, unit, true);
        }
        case SensorsGridItem::fanPercent: {
            const std::optional<double> fraction = finite(fanFraction);
            if (!fraction) return missing;
            // Smoothing is off, so only the 2-point hold applies; the answer is a fraction again,
            // 0…1.
            const double steadied = stabilizer.percent(std::clamp(*fraction, 0.0, 1.0), key, false);
            // The cached text is reformatted only when the steadied percent changes.
            return stabilizer.text(VNFormat::figurePercent(steadied), key);
        }
        case SensorsGridItem::fanRPM: {
            const std::optional<double> rpm = finite(values.fanRPM);
            if (!rpm) return missing;
            const std::optional<std::int64_t> whole =
                VNFormat::toWhole(std::round(stabilizer.stepped(*rpm, key, 50)));
            return whole ? std::to_string(*whole) : missing;
        }
        case SensorsGridItem::systemPower:
        case SensorsGridItem::cpuPower: {
            const std::optional<double> watts =
                finite(item == SensorsGridItem::systemPower ? values.systemPower : values.cpuPower);
            if (!watts) return missing;
            return VNFormat::watts(stabilizer.stepped(*watts, key, 1), true);
        }
        case SensorsGridItem::cpuFrequency: {
            const std::optional<double> hertz = finite(values.cpuFrequency);
            if (!hertz) return missing;
            // Steps of 100 MHz: 3.24 GHz is 32.4 steps and shows as 32 steps until the reading is
            // a whole step away.
            return VNFormat::frequency(stabilizer.stepped(*hertz, key, 100'000'000), true);
        }
    }
    // Reached only for a value outside the listed enumerators.
    return missing;
}

std::string SensorsGrid::spokenName(SensorsGridItem item) {
    switch (item) {
        case SensorsGridItem::cpuTemperature:
            return "CPU";
        case SensorsGridItem::gpuTemperature:
            return "GPU";
        case SensorsGridItem::ssdTemperature:
            return "SSD";
        case SensorsGridItem::batteryTemperature:
            return tr("battery", "battery", spokenComment);
        case SensorsGridItem::fanPercent:
        case SensorsGridItem::fanRPM:
            return tr("fans", "fans", spokenComment);
        case SensorsGridItem::systemPower:
            return tr("system", "system", spokenComment);
        case SensorsGridItem::cpuPower:
            return tr("CPU power", "CPU power", spokenComment);
        case SensorsGridItem::cpuFrequency:
            return tr("CPU frequency", "CPU frequency", spokenComment);
    }
    return {};
}

std::string SensorsGrid::notAvailable() {
    return tr("not available", "not available",
              "Sensors menu bar (2×2 grid), VoiceOver: said instead of «—» («CPU power not available») when "
              "the energy counter has stopped updating. Lower case, inside a list.");
}

std::string SensorsGrid::spokenItem(SensorsGridItem item, std::string_view text) const {
    std::string phrase;
    if (item == SensorsGridItem::cpuPower) {
        // An estimated CPU power replaces the plain name, so the listener hears that the figure is
        // approximate.
        phrase = values.estimated.contains(SensorEnergyReading::cpu) ? SensorsMenuBar::approximateCPUPower()
                                                                     : spokenName(item);
        phrase += ' ';
        // A stalled energy counter speaks "not available" in place of the shown text.
        phrase += values.notUpdating.contains(SensorEnergyReading::cpu) ? notAvailable() : std::string(text);
        return phrase;
    }
    phrase = spokenName(item);
    phrase += ' ';
    phrase += text;
    return phrase;
}

SensorsGrid::Picture SensorsGrid::parts(MenuBarStabilizer& stabilizer) const {
    std::array<std::string, 4> texts;
    // All four texts are made first because the label below must read them before they are moved
    // into the columns.
    for (std::size_t i = 0; i < items.size(); ++i)
        texts[i] = text(items[i], stabilizer);

    Picture picture;
    picture.label = tr("Sensors", "Sensors", "Sensors menu bar, spoken: the item's name");
    for (std::size_t i = 0; i < items.size(); ++i) {
        picture.label += ", ";
        picture.label += spokenItem(items[i], texts[i]);
    }
    picture.parts.reserve(2);
    for (std::size_t column = 0; column < 2; ++column) {
        // Items are ordered top left, bottom left, top right, bottom right, so column 0 takes
        // items 0 and 1 and column 1 takes items 2 and 3.
        const std::size_t top = column * 2, bottom = top + 1;
        picture.parts.push_back(
            BarPart{BarPart::Stacked{BarLine{"", BarTone::primary(), std::move(texts[top])},
                                     BarLine{"", BarTone::primary(), std::move(texts[bottom])},
                                     columnTemplate(items[top], items[bottom])}});
    }
    return picture;
}

}  // namespace varnel
