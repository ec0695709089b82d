/*
 * Filters, bounds and takes the median of the learned ratios, and converts a calibration to and
 * from its JSON text. make and add both drop implausible ratios and keep only the newest 15.
 * fromJSON does not filter, so the median may include ratios outside 0.4…1.2 until add pushes them
 * out.
 */
#include "Sensors/Access/PSVRCalibration.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>

namespace varnel {

bool PSVRCalibration::isPlausible(double ratio) noexcept {
    return std::isfinite(ratio) && ratio >= lowestRatio && ratio <= highestRatio;
}

PSVRCalibration PSVRCalibration::make(std::string model, std::span<const double> ratios) {
    PSVRCalibration calibration{std::move(model), {}};
    for (const double ratio : ratios)
        if (isPlausible(ratio)) calibration.ratios.push_back(ratio);
    // With 18 plausible ratios, the oldest 3 are erased and the newest 15 stay in order.
    if (calibration.ratios.size() > maximumPoints)
        calibration.ratios.erase(calibration.ratios.begin(),
                                 calibration.ratios.end() - static_cast<std::ptrdiff_t>(maximumPoints));
    return calibration;
}

bool PSVRCalibration::add(double ratio) {
    if (!isPlausible(ratio)) return false;
    ratios.push_back(ratio);
    if (ratios.size() > maximumPoints)
        ratios.erase(ratios.begin(), ratios.end() - static_cast<std::ptrdiff_t>(maximumPoints));
    return true;
}

double PSVRCalibration::factor() const {
    if (!isLearned()) return defaultFactor;
    std::vector<double> sorted = ratios;
    // The ratios are sorted on a copy, so their stored order, oldest first, is kept.
    std::sort(sorted.begin(), sorted.end());
    const std::size_t middle = sorted.size() / 2;
    if (sorted.size() % 2 == 1) return sorted[middle];
    // Example: 0.6, 0.7, 0.8, 0.85, 0.9, 1.0 gives (0.8 + 0.85) / 2 = 0.825; with five ratios the
    // element at index 2 is returned.
    return (sorted[middle - 1] + sorted[middle]) / 2;
}

std::optional<std::string> PSVRCalibration::toJSON() const {
    // nlohmann writes a non-finite number as null, which fromJSON would then reject, so such a
    // calibration is refused before encoding.
    if (!std::all_of(ratios.begin(), ratios.end(), [](double r) { return std::isfinite(r); }))
        return std::nullopt;
    nlohmann::json document = nlohmann::json::object();
    document["model"] = model;
    document["ratios"] = ratios;
    // Strict: text that is not UTF-8 is an encoding error, and then nothing is stored.
    try {
        return document.dump(-1, ' ', false, nlohmann::json::error_handler_t::strict);
    } catch (const nlohmann::json::type_error&) {
        return std::nullopt;
    }
}

std::optional<PSVRCalibration> PSVRCalibration::fromJSON(std::string_view text) {
    // With exceptions disabled, bad text yields a discarded value instead of throwing.
    const nlohmann::json document = nlohmann::json::parse(text, nullptr, false);
    if (document.is_discarded() || !document.is_object()) return std::nullopt;
    const auto model = document.find("model");
    const auto ratios = document.find("ratios");
    if (model == document.end() || !model->is_string()) return std::nullopt;
    if (ratios == document.end() || !ratios->is_array()) return std::nullopt;
    PSVRCalibration calibration{model->get<std::string>(), {}};
    calibration.ratios.reserve(ratios->size());
    for (const nlohmann::json& ratio : *ratios) {
        // A single non-number rejects the whole document; integers pass and are converted to
        // double.
        if (!ratio.is_number()) return std::nullopt;
        calibration.ratios.push_back(ratio.get<double>());
    }
    return calibration;
}

}  // namespace varnel
