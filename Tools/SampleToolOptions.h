#pragma once

#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "Core/Samples/DemandMap.h"
#include "Core/Samples/ModuleID.h"
#include "Core/Sampling/SamplingConfiguration.h"
#include "Foundation/Clock.h"

namespace varnel {

/// What varnel-sample was asked to do, from its command line.
struct SampleToolOptions {
    /// How long to sample.
    Duration duration = std::chrono::seconds(10);
    /// The built-in modules shown in the menu bar.
    ModuleSet modules{ModuleID::cpu, ModuleID::memory, ModuleID::network, ModuleID::disks, ModuleID::battery};
    /// The module whose dropdown is open, if any.
    std::optional<ModuleID> detail;
    bool perCore = false;
    /// The top-process lists (per-process traffic when the detail module is network).
    bool processes = false;
    bool diskSpace = false;
    Duration barInterval = SamplingConfiguration::defaultBarInterval;
    Duration detailInterval = SamplingConfiguration::defaultDetailInterval;
    Duration processInterval = std::chrono::seconds(3);
    /// Batches from the simulated generator instead of the machine's readers.
    bool simulated = false;
    /// Print the sampling costs of the run to standard error at the end.
    bool costs = false;
    /// Print no batches (for measuring the sampling alone).
    bool quiet = false;
    bool help = false;

    /// The demand of each module these options give.
    DemandMap demand() const;
    /// The sampling configuration with these intervals (the application's other defaults).
    SamplingConfiguration configuration() const;
    /// The spacing of batches while the detail module, or else only the menu bar, is read.
    Duration passInterval() const { return detail ? detailInterval : barInterval; }
};

/// The options in `arguments` (the command line without the program name), or one line saying
/// what is wrong with them.
std::expected<SampleToolOptions, std::string> parseSampleToolOptions(
    std::span<const std::string_view> arguments);

/// The text --help prints.
extern const std::string_view sampleToolUsage;

}  // namespace varnel
