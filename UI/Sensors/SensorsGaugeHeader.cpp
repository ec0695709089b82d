/*
 * Builds the gauge rings at the head of the sensors view: a CPU temperature ring, a GPU ring only
 * when the model offers a GPU, and one fan ring for all fans when there is any fan. items reads
 * the model's temperature and fan rows, formats them through SensorsFormat, and takes the figure
 * sizes from a Figures cache that measures each template once. sharedFigures gives one such cache
 * for the process.
 */
#include "UI/Sensors/SensorsGaugeHeader.h"

#include <algorithm>
#include <cmath>
#include "UI/Sensors/SensorRowID.h"
#include "UI/Sensors/SensorTexts.h"
#include "UI/Sensors/SensorsFormat.h"
#include "UI/Sensors/SensorsViewModel.h"
#include "UI/Values/VNColor.h"
#include "UI/ViewModels/GPUViewModel.h"

namespace varnel {

// Clamps to 0…1 and snaps to steps of 1/200: 0.3337 gives round(66.74) = 67, so 0.335. NaN,
// infinities and negatives give 0.
double ringFraction(double value) noexcept {
    if (!std::isfinite(value) || value < 0) return 0;
    return std::round(std::min(value, 1.0) * 200) / 200;
}

RingStyle temperatureRing(SensorTemperatureKind kind, std::optional<double> celsius) noexcept {
    if (!celsius) return {0, VNColor::track};
    const double t = *celsius;
    // At or above the critical threshold is critical, at or above warning is warning, otherwise
    // ok. The fill is t / 110, so 55 °C fills half the ring.
    const SensorThresholds limits = thresholds(kind);
    const AdaptiveColor shade = t >= limits.critical  ? VNColor::critical
                                : t >= limits.warning ? VNColor::warning
                                                      : VNColor::ok;
    return {ringFraction(t / 110), shade};
}

RingStyle fanRing(double level) noexcept { return {ringFraction(level), fanGaugeColor}; }

SplitFigure splitFigure(std::string_view text) {
    constexpr std::string_view narrowSpace = "\u202F";
    const std::size_t at = text.find(narrowSpace);
    if (at == std::string_view::npos) return {std::string(text), std::nullopt};
    return {std::string(text.substr(0, at)), std::string(text.substr(at + narrowSpace.size()))};
}

// Tries sizes from largestFigure downward in steps of 0.5 until the template fits figureWidth; if
// nothing fits by smallestFigure, the result is clamped to smallestFigure.
double SensorsGaugeHeader::figureSize(std::string_view templateText, const TextMeasurer& measurer) {
    double size = largestFigure;
    while (true) {
        if (measurer.advance(templateText, roundedFigureFont(size)) <= figureWidth) break;
        size -= 0.5;
        if (size <= smallestFigure) break;
    }
    return std::max(size, smallestFigure);
}

RingFigure SensorsGaugeHeader::Figures::temperature(const TextMeasurer& measurer) {
    if (!temperature_) {
        // fittings_ counts actual measurements; later calls return the cached size without
        // measuring.
        ++fittings_;
        temperature_ = RingFigure(figureSize(temperatureTemplate, measurer));
    }
    return *temperature_;
}

RingFigure SensorsGaugeHeader::Figures::fan(const TextMeasurer& measurer) {
    if (!fan_) {
        ++fittings_;
        fan_ = RingFigure(figureSize(fanTemplate, measurer));
    }
    return *fan_;
}

SensorsGaugeHeader::Figures& SensorsGaugeHeader::sharedFigures() {
    // A function-local static, created on the first call and shared by every caller, so sizes
    // fitted with the first measurer are reused afterwards.
    static Figures figures;
    return figures;
}

std::vector<SensorsGaugeHeader::Item> SensorsGaugeHeader::items(const SensorsViewModel& model,
                                                                Figures& figures,
                                                                const TextMeasurer& measurer) {
    std::vector<Item> result;
    const auto temperatureItem = [&](SensorTemperatureKind kind, std::string title, AdaptiveColor shade) {
        std::optional<double> maximum;
        const auto& rows = model.temperatures();
        const auto row =
            std::find_if(rows.begin(), rows.end(), [&](const auto& r) { return r.kind == kind; });
        // The first row of the kind supplies the maximum; with no row, the value is the missing
        // text and the fill is 0.
        if (row != rows.end()) maximum = row->maximum;
        Item item;
        item.id = SensorRowID::temperature(kind);
        item.title = std::move(title);
        item.value = SensorsFormat::temperature(maximum, model.unit(), false);
        item.fraction = maximum ? ringFraction(*maximum / 110) : 0;
        item.color = shade;
        item.figure = figures.temperature(measurer);
        result.push_back(std::move(item));
    };
    temperatureItem(SensorTemperatureKind::cpu, "CPU", VNColor::cpu);
    // No GPU ring where the system reports no graphics processor: it could only ever show a dash.
    if (offersGPU(model.gpu())) temperatureItem(SensorTemperatureKind::gpu, "GPU", VNColor::gpu);

    const auto& fans = model.fans();
    if (!fans.empty()) {
        Item item;
        item.id = SensorRowID::fan(fans.front().index);
        item.title = SensorTexts::fans();
        // A fan without an rpm reading makes this false, so "off" shows only when every fan
        // reports a stopped speed.
        const bool allStopped = std::all_of(fans.begin(), fans.end(), [](const SensorFanRow& fan) {
            return fan.rpm && SensorFanRow::isStopped(*fan.rpm);
        });
        std::optional<double> fastest;
        for (const SensorFanRow& fan : fans)
            if (fan.rpm && (!fastest || *fan.rpm > *fastest)) fastest = fan.rpm;
        if (allStopped) {
            item.value = SensorTexts::off();
            item.isState = true;
        } else {
            item.value = SensorsFormat::rpm(fastest, false);
        }
        // The fill comes from the model's fan fraction, not from the rpm shown, and is 0 when the
        // model has none.
        item.fraction = ringFraction(model.fanFraction().value_or(0));
        item.color = fanGaugeColor;
        item.figure = figures.fan(measurer);
        result.push_back(std::move(item));
    }
    return result;
}

}  // namespace varnel
