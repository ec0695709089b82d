/*
 * Reads the varnel-sensors command line and builds the tool's JSON reports: one object per
 * provider pass, one for the detected hardware, and one showing how the Linux sources map files
 * under a root folder onto SMC keys, HID services and IOReport channels. Every report uses
 * ordered_json, so keys appear in the order they are written. A missing optional figure becomes
 * null through number instead of being left out. The mapping report builds the Linux sources
 * straight from root, so it describes whatever tree lies under that folder.
 */
#include "Tools/SensorsReport.h"

#include <charconv>

#include "Platform/Linux/LinuxHIDTemperatureSource.h"
#include "Platform/Linux/LinuxIOReportSource.h"
#include "Platform/Linux/LinuxSensorMap.h"
#include "Sensors/Access/SensorGroup.h"
#include "Sensors/Access/SensorSource.h"

namespace varnel {

namespace {

nlohmann::ordered_json number(const std::optional<double>& value) {
    // Writes null for an absent figure, so every key is present in the output.
    return value ? nlohmann::ordered_json(*value) : nlohmann::ordered_json(nullptr);
}

nlohmann::ordered_json frequencyJSON(const FrequencySummary& summary) {
    return {{"hertz", number(summary.hertz)}, {"activeFraction", number(summary.activeFraction)}};
}

}  // namespace

std::expected<SensorsToolOptions, std::string> parseSensorsToolOptions(
    std::span<const std::string_view> arguments) {
    SensorsToolOptions options;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string_view option = arguments[i];
        // Every option takes a value, so the name is checked first; this tells an unknown option
        // apart from a missing value.
        if (option != "--root" && option != "--passes" && option != "--simulated")
            return std::unexpected("unknown option " + std::string(option));
        // An option as the last argument leaves nothing to read.
        if (i + 1 == arguments.size()) return std::unexpected(std::string(option) + " needs a value");
        const std::string_view value = arguments[++i];
        if (option == "--root") {
            if (value.empty()) return std::unexpected(std::string("--root needs a folder"));
            options.root = value;
        } else if (option == "--passes") {
            int passes = 0;
            const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), passes);
            // The whole text must be a number from 1 to 1000: "3x" fails the end check, and "0" or
            // "-1" fail the range.
            if (error != std::errc() || end != value.data() + value.size() || passes < 1 || passes > 1000)
                return std::unexpected("--passes takes a whole number from 1 to 1000, not " +
                                       std::string(value));
            options.passes = passes;
        } else {
            // The simulated machine name is stored unchecked. Repeating any option keeps the last
            // value.
            options.simulated = std::string(value);
        }
    }
    return options;
}

SensorsDemand sensorsToolDemand() {
    // Starts from popover() and switches on others, full fan detail, CPU detail and GPU
    // performance on top of it.
    SensorsDemand demand = SensorsDemand::popover();
    demand.others = true;
    demand.fans = SensorsDemand::FanDetail::full;
    demand.cpuPerformance = SensorsDemand::CPUPerformance::detail;
    demand.gpuPerformance = true;
    return demand;
}

nlohmann::ordered_json sensorsSampleJSON(const SensorsSample& sample) {
    nlohmann::ordered_json json;
    nlohmann::ordered_json temperatures = nlohmann::ordered_json::array();
    // Writes one entry per temperature group, in the sample's order. sensorCount is written as is,
    // while the three figures may be null.
    for (const TemperatureGroupReading& reading : sample.temperatures)
        temperatures.push_back({{"group", toString(reading.group)},
                                {"maximum", number(reading.maximum)},
                                {"mean", number(reading.mean)},
                                {"minimum", number(reading.minimum)},
                                {"sensorCount", reading.sensorCount}});
    json["temperatures"] = std::move(temperatures);
    // others takes one of three shapes: null when the sample has none, an array of key and celsius
    // when sensors() returns a list, and otherwise an object holding searchedFraction.
    if (!sample.others) {
        json["others"] = nullptr;
    } else if (const auto* sensors = sample.others->sensors()) {
        nlohmann::ordered_json others = nlohmann::ordered_json::array();
        for (const OtherTemperature& other : *sensors)
            others.push_back({{"key", other.key}, {"celsius", number(other.celsius)}});
        json["others"] = std::move(others);
    } else {
        json["others"] = {{"searching", number(sample.others->searchedFraction())}};
    }
    nlohmann::ordered_json fans = nlohmann::ordered_json::array();
    for (const FanReading& fan : sample.fans) {
        nlohmann::ordered_json mode = nullptr;
        // A fan with no mode gets null; any mode other than manual is written as automatic.
        if (fan.mode) mode = *fan.mode == FanMode::manual ? "manual" : "automatic";
        fans.push_back({{"index", fan.index},
                        {"rpm", number(fan.rpm)},
                        {"minimumRPM", number(fan.minimumRPM)},
                        {"maximumRPM", number(fan.maximumRPM)},
                        {"targetRPM", number(fan.targetRPM)},
                        {"mode", mode}});
    }
    json["fans"] = std::move(fans);
    const PowerReadings& p = sample.power;
    json["power"] = {{"system", number(p.system)},
                     {"adapter", number(p.adapter)},
                     {"adapterVoltage", number(p.adapterVoltage)},
                     {"adapterCurrent", number(p.adapterCurrent)},
                     {"battery", number(p.battery)},
                     {"display", number(p.display)},
                     {"busVoltage", number(p.busVoltage)},
                     {"cpu", number(p.cpu)},
                     {"gpu", number(p.gpu)},
                     {"neuralEngine", number(p.neuralEngine)},
                     {"memory", number(p.memory)}};
    nlohmann::ordered_json cpu = nlohmann::ordered_json::array();
    // Each CPU performance level is written as its frequency summary plus its clusterType. A
    // missing GPU summary is written as null.
    for (const LevelFrequency& level : sample.frequencies.cpu) {
        nlohmann::ordered_json entry = frequencyJSON(level.summary);
        entry["clusterType"] = level.clusterType;
        cpu.push_back(std::move(entry));
    }
    json["frequencies"] = {{"cpu", std::move(cpu)},
                           {"gpu", sample.frequencies.gpu ? frequencyJSON(*sample.frequencies.gpu)
                                                          : nlohmann::ordered_json(nullptr)}};
    // availability starts as null and becomes an object on its first assignment. A sample with no
    // stored status at all therefore writes "availability": null, not {}.
    nlohmann::ordered_json availability;
    for (const SensorSource source : allSensorSources) {
        const std::optional<SourceStatus> status = sample.availability.stored(source);
        // Sources with no stored status are left out.
        if (!status) continue;
        switch (status->kind()) {
            case SourceStatus::Kind::available:
                availability[std::string(toString(source))] = "available";
                break;
            case SourceStatus::Kind::unused:
                availability[std::string(toString(source))] = "unused";
                break;
            case SourceStatus::Kind::unavailable:
                // Only the unavailable kind carries a reason, written after the colon.
                availability[std::string(toString(source))] =
                    "unavailable: " + std::string(toString(*status->reason()));
                break;
        }
    }
    json["availability"] = std::move(availability);
    return json;
}

nlohmann::ordered_json hardwareDescriptionJSON(const HardwareDescription& hardware) {
    nlohmann::ordered_json levels = nlohmann::ordered_json::array();
    // A level with no name gets null.
    for (const PerformanceLevelInfo& level : hardware.levels)
        levels.push_back({{"index", level.index},
                          {"name", level.name ? nlohmann::ordered_json(*level.name) : nullptr},
                          {"logicalCPUs", level.logicalCPUs}});
    nlohmann::ordered_json tables = nlohmann::ordered_json::array();
    // Each frequency table is summed up by its number of states, with its first and last entries
    // written as minimumHertz and maximumHertz.
    for (const FrequencyTable& table : hardware.frequencyTables)
        tables.push_back({{"states", table.hertz().size()},
                          {"minimumHertz", table.hertz().front()},
                          {"maximumHertz", table.hertz().back()}});
    return {
        {"chip", hardware.chip.name},
        {"levels", std::move(levels)},
        {"coresByClusterType", hardware.coresByClusterType},
        {"frequencyTables", std::move(tables)},
        {"gpuStateCount", hardware.gpuStateCount ? nlohmann::ordered_json(*hardware.gpuStateCount) : nullptr},
        {"model", hardware.modelIdentifier ? nlohmann::ordered_json(*hardware.modelIdentifier) : nullptr}};
}

nlohmann::ordered_json linuxSensorsMappingJSON(const std::string& root) {
    nlohmann::ordered_json json;
    nlohmann::ordered_json smc = nlohmann::ordered_json::array();
    // entries is kept for the closing notice check.
    const std::vector<LinuxSensorEntry> entries = mapLinuxSensors(root);
    for (const LinuxSensorEntry& entry : entries) {
        nlohmann::ordered_json files = nlohmann::ordered_json::array();
        for (const std::string& file : entry.files)
            if (!file.empty()) files.push_back(file);
        smc.push_back({{"key", entry.key.description()},
                       {"type", entry.info.type.description()},
                       {"files", std::move(files)},
                       {"label", entry.label}});
    }
    json["smc"] = std::move(smc);

    // The HID source is searched for under the battery and drive names that the source class
    // itself defines.
    const HIDProductNames names{std::string(LinuxHIDTemperatureSource::batteryName),
                                std::string(LinuxHIDTemperatureSource::driveName)};
    nlohmann::ordered_json hid = nlohmann::ordered_json::array();
    // If make finds nothing, hid stays an empty array.
    if (const auto source = LinuxHIDTemperatureSource::make(root, names)) {
        for (const auto& service : source->services())
            hid.push_back({{"product", service.productName}, {"file", service.file.path()}});
    }
    json["hid"] = std::move(hid);

    nlohmann::ordered_json ioReport;
    bool anyIOReport = false;
    // Both kinds always get a key: their channels when the source can be built, or the reason when
    // it cannot. anyIOReport records whether at least one kind was built.
    for (const IOReportKind kind : {IOReportKind::cpu, IOReportKind::gpu}) {
        const char* const name = kind == IOReportKind::cpu ? "cpu" : "gpu";
        const auto source = LinuxIOReportSource::make(root, kind);
        if (!source) {
            ioReport[name] = {{"unavailable", toString(source.error())}};
            continue;
        }
        anyIOReport = true;
        nlohmann::ordered_json channels = nlohmann::ordered_json::array();
        for (const auto& channel : (*source)->channelSources())
            channels.push_back({{"channel", channel.channel}, {"files", channel.files}});
        ioReport[name] = {{"channels", std::move(channels)}};
    }
    json["ioReport"] = std::move(ioReport);
    // The notice appears only when all three searches came up empty: no SMC entries, no HID
    // services and no IOReport kind.
    if (entries.empty() && json["hid"].empty() && !anyIOReport)
        json["notice"] =
            "no sensors found under " + root +
            ": no hwmon temperatures or fans, no RAPL psys zone, no power supplies with figures, "
            "no readable RAPL package or GPU counters";
    return json;
}

}  // namespace varnel
