#pragma once

#include <optional>
#include <string>

namespace varnel {

/// One frequency reading: a CPU cluster (or the GPU) with its average frequency and the fraction
/// of time it was active. `CPUPerformance.frequencies` holds a list of them.
struct SensorFrequencyRow {
    /// For a CPU row, the cluster id.
    std::string id{};
    /// The cluster's name.
    std::string title{};
    /// Average frequency in hertz.
    std::optional<double> hertz{};
    /// Fraction of time active, 0…1.
    std::optional<double> activeFraction{};
    /// The title is the cluster's core count ("8 cores"): the one level of a processor without
    /// performance levels, which has no name.
    bool titleCountsCores = false;

    /// Equal when shown the same: the same id and title, and frequencies that give the same whole
    /// megahertz below 1000 MHz, or the same two- and one-decimal gigahertz texts from there (a
    /// frequency absent, not finite or not above 0 has no text, and those equal one another).
    /// `activeFraction` is not compared.
    friend bool operator==(const SensorFrequencyRow& a, const SensorFrequencyRow& b) noexcept;
};

}  // namespace varnel
