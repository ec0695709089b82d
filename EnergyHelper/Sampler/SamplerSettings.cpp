/*
 * Parses the sampler's command line and finds where it reads and writes. parseSamplerArguments
 * accepts exactly three option and value pairs, and checks each number with decimal. samplerPaths
 * starts from the defaults and replaces them only from a configuration file that isTrustedFile
 * accepts; from such a file, a parse failure or an empty path is an error.
 */
#include "EnergyHelper/Sampler/SamplerSettings.h"

#include <charconv>

#include "Platform/Service/TrustedConfiguration.h"
#include "Platform/Service/TrustedFile.h"

namespace varnel {
namespace {

std::optional<std::uint64_t> decimal(std::string_view text, std::uint64_t low, std::uint64_t high) {
    // Nine characters at most, so any value that reaches the range check fits easily. Leading
    // zeros count toward the nine, so "0000002000" is refused.
    if (text.empty() || text.size() > 9) return std::nullopt;
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars takes no sign and no spaces. For example, "2000" within 1 to 3,600,000 passes,
    // while "0", "+5" and "20ms" fail.
    if (error != std::errc() || end != text.data() + text.size() || value < low || value > high)
        return std::nullopt;
    return value;
}

}  // namespace

std::optional<SamplerArguments> parseSamplerArguments(std::span<const std::string_view> arguments) {
    // Six tokens are three pairs, so arguments[i + 1] is always in range.
    if (arguments.size() != 6) return std::nullopt;
    SamplerArguments parsed;
    bool samplers = false;
    bool interval = false;
    bool count = false;
    for (std::size_t i = 0; i < arguments.size(); i += 2) {
        const auto option = arguments[i];
        const auto value = arguments[i + 1];
        // Each flag turns a repeated option away. In "-i 1 -i 2 -n 3", the second -i falls to the
        // final else and fails.
        if (option == "--samplers" && !samplers) {
            if (value != "cpu_power") return std::nullopt;
            samplers = true;
        } else if (option == "-i" && !interval) {
            const auto milliseconds = decimal(value, 1, 3'600'000);
            if (!milliseconds) return std::nullopt;
            parsed.interval = std::chrono::milliseconds(*milliseconds);
            interval = true;
        } else if (option == "-n" && !count) {
            const auto samples = decimal(value, 1, 1'000'000);
            if (!samples) return std::nullopt;
            // The count is at most 1,000,000, so it fits in 32 bits.
            parsed.count = static_cast<std::uint32_t>(*samples);
            count = true;
        } else {
            return std::nullopt;
        }
    }
    return parsed;
}

std::expected<SamplerPaths, std::string> samplerPaths(const std::string& configuration) {
    SamplerPaths paths;
    // A missing or untrusted file gives the defaults, not an error.
    if (!isTrustedFile(configuration)) return paths;
    const auto document = readTrustedJSONObject(configuration);
    if (!document) return std::unexpected(document.error());
    const std::pair<const char*, std::string*> fields[] = {{"powercapRoot", &paths.powercapRoot},
                                                           {"snapshot", &paths.snapshot}};
    if (auto read = readStringMembers(*document, fields); !read) return std::unexpected(read.error());
    // An empty string in the file is refused; it does not fall back to the default.
    if (paths.powercapRoot.empty() || paths.snapshot.empty()) return std::unexpected("an empty path");
    return paths;
}

}  // namespace varnel
