#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "Foundation/RawText.h"
#include "Sensors/Access/SMCKey.h"
#include "Sensors/Access/SensorGroup.h"
#include "Sensors/Access/SensorSource.h"

namespace varnel {

/// What the next sensor passes must read. Built by the sensors controller on the main thread and
/// handed to the provider on the sampling thread as a copy; a source no field asks for is not read.
/// The default value is the empty demand.
struct SensorsDemand {
    /// How much about the fans, by depth.
    enum class FanDetail : std::uint8_t {
        none,
        /// Fan count, each fan's limits and measured speed.
        speed,
        /// Also each fan's target speed and mode.
        full,
    };

    /// How much about processor performance, by depth; `detail` allows the faster cadence.
    enum class CPUPerformance : std::uint8_t { none, menuBar, detail };

    /// The SMC power, voltage and current figures, in case order.
    enum class PowerReading : std::uint8_t {
        system,
        adapter,
        adapterVoltage,
        adapterCurrent,
        battery,
        display,
        busVoltage,
    };

    std::set<SensorGroup> groups;
    /// Enumerate the SMC keys for unidentified temperature sensors.
    bool others = false;
    FanDetail fans = FanDetail::none;
    std::set<PowerReading> power;
    CPUPerformance cpuPerformance = CPUPerformance::none;
    /// Estimate processor power from the power rail while `cpuPerformance` is `none`.
    bool cpuPowerEstimate = false;
    bool gpuPerformance = false;
    /// Time the processor channels by the slow interval even at `detail`.
    bool isPowerConstrained = false;
    /// Sources not to read, reported as disabled in settings.
    std::set<SensorSource> disabledSources;

    /// The empty demand.
    SensorsDemand() = default;

    /// A demand of every field. When `power` is given it is stored unchanged and `systemPower` is
    /// ignored; otherwise `power` is the system readings when `systemPower` is true, else empty.
    SensorsDemand(std::set<SensorGroup> groups, bool others, FanDetail fans, bool systemPower,
                  std::optional<std::set<PowerReading>> power, CPUPerformance cpuPerformance,
                  bool cpuPowerEstimate, bool gpuPerformance, bool isPowerConstrained,
                  std::set<SensorSource> disabledSources);

    /// True when some power figure is asked for.
    bool systemPower() const noexcept { return !power.empty(); }
    /// True replaces `power` with the system readings; false empties it.
    void setSystemPower(bool on);

    /// True when nothing is to be read; `isPowerConstrained` and `disabledSources` do not count.
    bool isEmpty() const noexcept;

    /// The field-wise union with `other`: sets joined, booleans or-ed, depths the deeper.
    /// Symmetric.
    SensorsDemand merged(const SensorsDemand& other) const;

    /// Everything the dropdown shows. Built once; thread-safe.
    static const SensorsDemand& popover();

    /// What the background history needs while the rows `hiddenIDs` (sensor row ids) are hidden;
    /// `gpu` says whether graphics figures are wanted at all.
    static SensorsDemand background(const std::set<std::string>& hiddenIDs, bool gpu);

    /// {system, adapter, adapterVoltage, adapterCurrent, battery}. Built once; thread-safe.
    static const std::set<PowerReading>& systemReadings();

    /// The power readings, in case order, whose series key is not among `hiddenIDs`.
    static std::vector<PowerReading> visible(const std::set<std::string>& hiddenIDs);

    friend bool operator==(const SensorsDemand&, const SensorsDemand&) = default;
};

inline constexpr std::array<SensorsDemand::PowerReading, 7> allPowerReadings{
    SensorsDemand::PowerReading::system,         SensorsDemand::PowerReading::adapter,
    SensorsDemand::PowerReading::adapterVoltage, SensorsDemand::PowerReading::adapterCurrent,
    SensorsDemand::PowerReading::battery,        SensorsDemand::PowerReading::display,
    SensorsDemand::PowerReading::busVoltage,
};

/// The raw value of a power reading: its case name.
constexpr std::string_view toString(SensorsDemand::PowerReading reading) noexcept {
    constexpr std::array<std::string_view, 7> names{"system",  "adapter", "adapterVoltage", "adapterCurrent",
                                                    "battery", "display", "busVoltage"};
    return names[static_cast<std::size_t>(reading)];
}

/// The power reading whose raw value is exactly `text`, or nullopt.
constexpr std::optional<SensorsDemand::PowerReading> powerReadingFromString(std::string_view text) noexcept {
    return caseFromRawText(text, allPowerReadings);
}

/// The series key of a power reading ("power.system", "voltage.adapter" …).
std::string_view seriesKey(SensorsDemand::PowerReading reading) noexcept;

/// The SMC key a power reading reads.
SMCKey powerReadingSMCKey(SensorsDemand::PowerReading reading) noexcept;

}  // namespace varnel
