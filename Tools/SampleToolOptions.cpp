/*
 * Turns the varnel-sample command line into a SampleToolOptions value, and turns that value into
 * what the sampler takes: a DemandMap saying what each module is read for, and a
 * SamplingConfiguration carrying the intervals. parseSampleToolOptions walks the arguments once,
 * left to right, and a later copy of an option replaces an earlier one; the checks that tie one
 * option to another run after the walk. Numbers of seconds pass through secondsWithin and module
 * names through builtInModule, so only built-in modules and bounded, finite, non-zero durations
 * get in. Every refusal is a single line naming the option and, for numbers, the accepted range.
 */
#include "Tools/SampleToolOptions.h"

#include <array>
#include <charconv>
#include <cmath>
#include <string>

namespace varnel {

namespace {

using namespace std::chrono_literals;

/// The longest run the tool accepts: a day keeps every duration far from overflow.
constexpr double longestRunSeconds = 86'400;

/// `text` as a number of seconds within [lower, upper], as a duration rounded to milliseconds.
std::optional<Duration> secondsWithin(std::string_view text, double lower, double upper) {
    double value = 0;
    // from_chars must consume the whole text, so "2s" or "2 " fail. It also accepts "nan" and
    // "inf", which the isfinite check then turns away.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value))
        return std::nullopt;
    if (value < lower || value > upper) return std::nullopt;
    // The value is rounded to whole milliseconds, so 2.5 gives 2500 ms. The one-day upper bound
    // keeps value * 1000 far inside the range of llround.
    return std::chrono::milliseconds(std::llround(value * 1000));
}

// Resolves the name, then keeps it only if it matches an entry of builtInModuleIDs. An unresolved
// name is an empty optional, which equals no built-in, so both unknown names and modules outside
// the built-in list come back empty.
std::optional<ModuleID> builtInModule(std::string_view name) {
    const std::optional<ModuleID> module = moduleIDFromString(name);
    for (ModuleID builtIn : builtInModuleIDs) {
        if (module == builtIn) return module;
    }
    return std::nullopt;
}

/// A bound as the user typed it: 0.001, 2, 86400.
std::string number(double value) {
    // to_chars with no format writes the shortest text that reads back as the same double, so 0.5
    // prints as 0.5 and 600 as 600. The 32 characters are ample for that, and a failed write
    // yields "?".
    std::array<char, 32> text{};
    const auto [end, error] = std::to_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() ? std::string(text.data(), end) : std::string("?");
}

// Used only as text in error messages. builtInModule checks against builtInModuleIDs, not against
// this string.
const std::string builtInNames = "cpu, memory, network, disks, battery";

}  // namespace

const std::string_view sampleToolUsage =
    "usage: varnel-sample [options]\n"
    "Samples this machine with the built-in readers and prints each batch as one JSON line.\n"
    "  --seconds S            how long to sample (default 10)\n"
    "  --modules LIST         comma-separated modules shown in the menu bar\n"
    "                         (default cpu,memory,network,disks,battery)\n"
    "  --detail MODULE        the module whose dropdown is open (read at the detail interval)\n"
    "  --per-core             per-core CPU figures\n"
    "  --processes            the top-process lists of the detail module\n"
    "                         (per-process traffic when it is network)\n"
    "  --disk-space           the space figures of the volumes\n"
    "  --interval S           menu bar interval, 2 to 10 s (default 2)\n"
    "  --detail-interval S    detail interval, 1 to 10 s (default 1)\n"
    "  --process-interval S   shortest spacing of process-list reads, 0.5 to 600 s (default 3)\n"
    "  --simulated            simulated batches; nothing is read from the machine\n"
    "  --costs                at the end, print the run's sampling costs as JSON on standard error\n"
    "  --quiet                print no batches\n"
    "  --help                 this text\n";

// Menu-bar demand is added for each selected module, in builtInModuleIDs order; detail, per-core
// and disk-space demand are added on top. The tests show that add joins the demands of a module
// that is already present: --modules memory,disks --detail cpu --processes --per-core --disk-space
// gives cpu {detail, processes, perCore}, memory {menuBar} and disks {menuBar, diskSpace}.
DemandMap SampleToolOptions::demand() const {
    DemandMap map;
    for (ModuleID module : builtInModuleIDs) {
        if (modules.contains(module)) map.add(module, Demand::menuBar);
    }
    if (detail) map.add(*detail, processes ? Demand{Demand::detail, Demand::processes} : Demand::detail);
    if (perCore) map.add(ModuleID::cpu, Demand::perCore);
    if (diskSpace) map.add(ModuleID::disks, Demand::diskSpace);
    return map;
}

SamplingConfiguration SampleToolOptions::configuration() const {
    SamplingConfiguration configuration(barInterval, detailInterval, 2.5, 5, 8, processInterval, 10s);
    // Per-process network traffic is read only when --processes was given and the detail module is
    // network. An absent detail compares unequal to network.
    configuration.setNetworkProcesses(processes && detail == ModuleID::network);
    return configuration;
}

std::expected<SampleToolOptions, std::string> parseSampleToolOptions(
    std::span<const std::string_view> arguments) {
    SampleToolOptions options;
    // Wraps a message as the error result, so each refusal is a single return statement.
    const auto fail = [](std::string message) { return std::unexpected(std::move(message)); };
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string_view option = arguments[i];
        // Takes the argument after the option and advances i past it, so the loop does not see it
        // again. Whatever follows is taken, even another option, so --seconds --quiet fails
        // because "--quiet" is not a number.
        const auto value = [&]() -> std::optional<std::string_view> {
            if (i + 1 >= arguments.size()) return std::nullopt;
            return arguments[++i];
        };
        // Parses the next argument into target, within [lower, upper], and returns a message
        // rather than returning from the parser; the caller checks error after the option chain. A
        // duration that rounds to zero is refused too, so no run length or interval can be 0.
        const auto seconds = [&](double lower, double upper, Duration& target) -> std::optional<std::string> {
            const std::optional<std::string_view> text = value();
            if (!text) return std::string(option) + " needs a number of seconds";
            const std::optional<Duration> parsed = secondsWithin(*text, lower, upper);
            if (!parsed || *parsed <= Duration::zero())
                return std::string(option) + " takes seconds from " + number(lower) + " to " + number(upper) +
                       ", not \"" + std::string(*text) + "\"";
            target = *parsed;
            return std::nullopt;
        };
        std::optional<std::string> error;
        if (option == "--seconds") {
            // A run lasts from 1 ms to a day. For example, --seconds 2.5 stores 2500 ms.
            error = seconds(0.001, longestRunSeconds, options.duration);
        } else if (option == "--interval") {
            error = seconds(2, 10, options.barInterval);
        } else if (option == "--detail-interval") {
            error = seconds(1, 10, options.detailInterval);
        } else if (option == "--process-interval") {
            error = seconds(0.5, 600, options.processInterval);
        } else if (option == "--modules") {
            const std::optional<std::string_view> list = value();
            if (!list || list->empty())
                return fail("--modules needs a comma-separated list of " + builtInNames);
            // A --modules list replaces the default set instead of adding to it, so --modules
            // memory puts memory alone in the menu bar.
            options.modules = ModuleSet();
            for (std::string_view rest = *list; !rest.empty();) {
                // Each pass cuts off the text before the next comma: "cpu,memory" yields cpu with
                // rest "memory", then memory with rest empty.
                const std::size_t comma = rest.find(',');
                const std::string_view name = rest.substr(0, comma);
                const std::optional<ModuleID> module = builtInModule(name);
                if (!module)
                    return fail("unknown module \"" + std::string(name) + "\" (modules: " + builtInNames +
                                ")");
                options.modules.insert(*module);
                rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
                // Cutting "cpu," leaves an empty rest, which would otherwise end the loop quietly.
                // A found comma with nothing after it is refused here instead.
                if (comma != std::string_view::npos && rest.empty())
                    return fail("--modules \"" + std::string(*list) + "\" ends with a comma");
            }
        } else if (option == "--detail") {
            const std::optional<std::string_view> name = value();
            if (!name) return fail("--detail needs a module (" + builtInNames + ")");
            // A later --detail replaces an earlier one.
            options.detail = builtInModule(*name);
            if (!options.detail)
                return fail("unknown module \"" + std::string(*name) + "\" (modules: " + builtInNames + ")");
        } else if (option == "--per-core") {
            options.perCore = true;
        } else if (option == "--processes") {
            options.processes = true;
        } else if (option == "--disk-space") {
            options.diskSpace = true;
        } else if (option == "--simulated") {
            options.simulated = true;
        } else if (option == "--costs") {
            options.costs = true;
        } else if (option == "--quiet") {
            options.quiet = true;
        } else if (option == "--help" || option == "-h") {
            // --help only sets the flag and parsing goes on, so an error elsewhere on the line is
            // still reported.
            options.help = true;
        } else {
            return fail("unknown option \"" + std::string(option) + "\" (see --help)");
        }
        // Only the seconds options set error; every other failure has already returned.
        if (error) return fail(std::move(*error));
    }
    // These checks need the whole line, so they run after the loop and option order does not
    // matter: --processes before --detail is accepted.
    if (options.processes && !options.detail) return fail("--processes needs --detail MODULE");
    // A module counts as sampled if it is in the menu-bar set or is the detail module, so
    // --modules memory --detail cpu --per-core passes.
    const auto sampled = [&](ModuleID module) {
        return options.modules.contains(module) || options.detail == module;
    };
    if (options.perCore && !sampled(ModuleID::cpu)) return fail("--per-core needs the cpu module");
    if (options.diskSpace && !sampled(ModuleID::disks)) return fail("--disk-space needs the disks module");
    return options;
}

}  // namespace varnel
