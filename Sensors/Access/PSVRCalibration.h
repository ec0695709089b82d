#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace varnel {

/// The learned ratios of CPU energy-counter power to power-rail ("PSVR") power of one Mac model,
/// oldest first. Its factor turns a power-rail reading into a CPU power estimate. The stored form is
/// one JSON object {"model": text, "ratios": [numbers]}.
struct PSVRCalibration {
    static constexpr double defaultFactor = 0.75;
    static constexpr std::size_t minimumPoints = 5;
    static constexpr std::size_t maximumPoints = 15;
    static constexpr double lowestRatio = 0.4;
    static constexpr double highestRatio = 1.2;

    std::string model;
    std::vector<double> ratios;

    /// A calibration of `model` holding, in order, the ratios of `ratios` that are plausible
    /// (0.4…1.2, both included; NaN dropped), then only the last 15 of them.
    static PSVRCalibration make(std::string model, std::span<const double> ratios);

    /// Whether `ratio` is finite and within 0.4…1.2.
    static bool isPlausible(double ratio) noexcept;

    /// Appends a plausible ratio and drops the oldest beyond 15; false (nothing changed) otherwise.
    bool add(double ratio);
    /// Five or more ratios.
    bool isLearned() const noexcept { return ratios.size() >= minimumPoints; }
    /// 0.75 until learned; then the median (the mean of the middle two for an even count).
    double factor() const;

    /// The stored form: {"model": …, "ratios": […]}; nullopt when it cannot be encoded (a ratio
    /// that is not finite, a model that is not UTF-8).
    std::optional<std::string> toJSON() const;
    /// The calibration of a stored form: needs "model" as text and "ratios" as an array of numbers;
    /// other keys are ignored. nullopt for anything else. The ratios are taken as they stand.
    static std::optional<PSVRCalibration> fromJSON(std::string_view text);

    friend bool operator==(const PSVRCalibration&, const PSVRCalibration&) = default;
};

}  // namespace varnel
