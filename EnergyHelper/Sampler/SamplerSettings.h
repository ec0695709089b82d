#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace varnel {

/// How often and how many times the sampler reads the counters: `--samplers cpu_power -i <ms>
/// -n <count>`, the options in any order, each exactly once.
struct SamplerArguments {
    std::chrono::milliseconds interval{2000};
    std::uint32_t count = 60;

    friend bool operator==(const SamplerArguments&, const SamplerArguments&) = default;
};

/// The exit status of a command line the sampler refuses (EX_USAGE).
inline constexpr int samplerUsageStatus = 64;

/// The arguments after the program's name, or nullopt for any other command line: an unknown or
/// repeated option, a sampler other than "cpu_power", an interval outside 1 ms…1 h or a count
/// outside 1…1,000,000, a number with anything but decimal digits.
std::optional<SamplerArguments> parseSamplerArguments(std::span<const std::string_view> arguments);

/// Where the sampler reads and writes.
struct SamplerPaths {
    std::string powercapRoot = "/sys/class/powercap";
    std::string snapshot = "/run/varnel/energy-counters";

    friend bool operator==(const SamplerPaths&, const SamplerPaths&) = default;
};

/// The name of the file beside the sampler that may move its paths.
inline constexpr std::string_view samplerConfigurationName = "varnel-energy-sampler.json";

/// The paths from `configuration` ({"powercapRoot": …, "snapshot": …}, both optional) when that
/// file is trusted (TrustedFile); the defaults when it is missing or not trusted, since only what
/// root alone can change may move where a root tool reads and writes. A trusted file that is not
/// such an object is an error.
std::expected<SamplerPaths, std::string> samplerPaths(const std::string& configuration);

}  // namespace varnel
