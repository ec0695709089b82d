/*
 * Turns a sampling::SampleBatch into an ordered JSON object. sampleBatchJSON writes the batch
 * timestamp, then one nested object for each record the batch holds, each built by a helper in the
 * anonymous namespace that copies fields in a fixed order. Because ordered_json keeps insertion
 * order, the output key order follows the code. Optional figures go through setPresent and are
 * left out when empty, whereas lists are always written, as empty arrays when empty. Module sets
 * become arrays of names, and every date passes through dateText.
 */
#include "Tools/SampleBatchJSON.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <variant>

namespace varnel {

namespace {

using JSON = nlohmann::ordered_json;

/// Sets `key` only when the figure is present.
template <typename T>
void setPresent(JSON& object, const char* key, const std::optional<T>& value) {
    // An empty optional leaves the key out entirely rather than writing null.
    if (value) object[key] = *value;
}

// This walks allModuleIDs rather than the set, so names always come out in catalogue order, and a
// module outside allModuleIDs never appears.
JSON modules(ModuleSet set) {
    JSON list = JSON::array();
    for (ModuleID module : allModuleIDs) {
        if (set.contains(module)) list.push_back(toString(module));
    }
    return list;
}

JSON usage(const sampling::CPUUsage& u) { return {{"user", u.user}, {"system", u.system}}; }

JSON cpu(const sampling::CPUSample& s) {
    JSON o{{"timestamp", dateText(s.timestamp)}, {"total", usage(s.total)}};
    // Each array is created before its loop so that an empty vector still yields [] instead of a
    // missing key.
    o["levelUsage"] = JSON::array();
    for (const sampling::CPUUsage& level : s.levelUsage)
        o["levelUsage"].push_back(usage(level));
    o["performanceLevels"] = JSON::array();
    for (const sampling::PerformanceLevel& level : s.performanceLevels) {
        JSON l{{"index", level.index}};
        setPresent(l, "name", level.name);
        l["logicalCPUCount"] = level.logicalCPUCount;
        o["performanceLevels"].push_back(std::move(l));
    }
    o["cores"] = JSON::array();
    for (const sampling::CoreUsage& core : s.cores)
        o["cores"].push_back(
            {{"id", core.id}, {"performanceLevel", core.performanceLevel}, {"usage", usage(core.usage)}});
    // The load average is written as a nested object only when the sample has one.
    if (s.loadAverage) {
        o["loadAverage"] = {{"oneMinute", s.loadAverage->oneMinute},
                            {"fiveMinutes", s.loadAverage->fiveMinutes},
                            {"fifteenMinutes", s.loadAverage->fifteenMinutes}};
    }
    o["bootTime"] = dateText(s.bootTime);
    return o;
}

JSON memory(const sampling::MemorySample& s) {
    JSON o{{"timestamp", dateText(s.timestamp)},
           {"physical", s.physical},
           {"app", s.app},
           {"wired", s.wired},
           {"compressed", s.compressed},
           {"cachedFiles", s.cachedFiles},
           {"free", s.free}};
    setPresent(o, "swapUsed", s.swapUsed);
    setPresent(o, "swapTotal", s.swapTotal);
    // Pressure is written as its name, and only when present.
    if (s.pressure) o["pressure"] = toString(*s.pressure);
    setPresent(o, "pressureFraction", s.pressureFraction);
    o["pageIns"] = s.pageIns;
    o["pageOuts"] = s.pageOuts;
    o["swapIns"] = s.swapIns;
    o["swapOuts"] = s.swapOuts;
    return o;
}

JSON transfer(const sampling::TransferRates& r) {
    return {{"inBytesPerSecond", r.inBytesPerSecond}, {"outBytesPerSecond", r.outBytesPerSecond}};
}

JSON network(const sampling::NetworkSample& s) {
    JSON o{{"timestamp", dateText(s.timestamp)}};
    o["interfaces"] = JSON::array();
    for (const sampling::NetworkInterfaceSample& i : s.interfaces) {
        JSON e{{"id", i.id}};
        setPresent(e, "displayName", i.displayName);
        e["kind"] = toString(i.kind);
        e["isPrimary"] = i.isPrimary;
        // The address containers are assigned directly and rely on nlohmann's conversion of a
        // sequence container into an array.
        e["ipv4Addresses"] = i.ipv4Addresses;
        e["ipv6Addresses"] = i.ipv6Addresses;
        // Per-interface rates are written only when the sample has them.
        if (i.rates) e["rates"] = transfer(*i.rates);
        e["totalIn"] = i.totalIn;
        e["totalOut"] = i.totalOut;
        o["interfaces"].push_back(std::move(e));
    }
    o["total"] = transfer(s.total);
    o["isTotalComplete"] = s.isTotalComplete;
    setPresent(o, "isConnected", s.isConnected);
    return o;
}

JSON diskRates(const sampling::DiskIORates& r) {
    return {{"readBytesPerSecond", r.readBytesPerSecond}, {"writeBytesPerSecond", r.writeBytesPerSecond}};
}

JSON disks(const sampling::DisksSample& s) {
    JSON o{{"timestamp", dateText(s.timestamp)}};
    o["volumes"] = JSON::array();
    for (const sampling::VolumeSample& v : s.volumes) {
        JSON e{{"id", v.id},
               {"name", v.name},
               {"bsdName", v.bsdName},
               {"fileSystem", v.fileSystem},
               {"totalBytes", v.totalBytes},
               {"availableBytes", v.availableBytes}};
        setPresent(e, "purgeableBytes", v.purgeableBytes);
        e["isRoot"] = v.isRoot;
        e["isInternal"] = v.isInternal;
        e["isRemovable"] = v.isRemovable;
        o["volumes"].push_back(std::move(e));
    }
    o["devices"] = JSON::array();
    for (const sampling::DiskDeviceSample& d : s.devices) {
        JSON e{{"id", d.id}, {"name", d.name}};
        setPresent(e, "interconnect", d.interconnect);
        e["isInternal"] = d.isInternal;
        e["isVirtual"] = d.isVirtual;
        // Device rates are optional, while the total rates below are always written.
        if (d.rates) e["rates"] = diskRates(*d.rates);
        e["totalRead"] = d.totalRead;
        e["totalWritten"] = d.totalWritten;
        o["devices"].push_back(std::move(e));
    }
    o["total"] = diskRates(s.total);
    o["isTotalComplete"] = s.isTotalComplete;
    return o;
}

JSON chargeHold(const sampling::ChargeHold& hold) {
    // Each variant alternative becomes an object with a "kind" key. The final else covers every
    // alternative not tested above, so any such type is written as "unknown".
    return std::visit(
        [](const auto& value) -> JSON {
            using T = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<T, sampling::ChargeHold::ChargeLimit>) {
                JSON o{{"kind", "chargeLimit"}};
                // A charge limit without a value still produces {"kind": "chargeLimit"}.
                setPresent(o, "limit", value.limit);
                return o;
            } else if constexpr (std::is_same_v<T, sampling::ChargeHold::OnHold>) {
                return {{"kind", "onHold"}};
            } else if constexpr (std::is_same_v<T, sampling::ChargeHold::Other>) {
                return {{"kind", "other"}, {"reason", value.reason}};
            } else {
                return {{"kind", "unknown"}};
            }
        },
        hold.value);
}

JSON battery(const sampling::BatterySample& s) {
    JSON o{{"timestamp", dateText(s.timestamp)},
           {"charge", s.charge},
           {"state", toString(s.state)},
           {"isOnExternalPower", s.isOnExternalPower}};
    setPresent(o, "timeToEmpty", s.timeToEmpty);
    setPresent(o, "timeToFull", s.timeToFull);
    setPresent(o, "cycleCount", s.cycleCount);
    setPresent(o, "designCapacity", s.designCapacity);
    setPresent(o, "nominalCapacity", s.nominalCapacity);
    setPresent(o, "condition", s.condition);
    setPresent(o, "voltage", s.voltage);
    setPresent(o, "amperage", s.amperage);
    setPresent(o, "batteryPower", s.batteryPower);
    setPresent(o, "systemPower", s.systemPower);
    // Whenever an adapter exists an object is written, even {} if neither watts nor name is known.
    if (s.adapter) {
        JSON adapter = JSON::object();
        setPresent(adapter, "watts", s.adapter->watts);
        setPresent(adapter, "name", s.adapter->name);
        o["adapter"] = std::move(adapter);
    }
    if (s.chargeHold) o["chargeHold"] = chargeHold(*s.chargeHold);
    return o;
}

// Always returns an array, which is empty for an empty list.
JSON processList(const std::vector<sampling::ProcessUsage>& list) {
    JSON a = JSON::array();
    for (const sampling::ProcessUsage& p : list) {
        a.push_back({{"id", p.id},
                     {"name", p.name},
                     {"cpu", p.cpu},
                     {"memory", p.memory},
                     {"diskReadRate", p.diskReadRate},
                     {"diskWriteRate", p.diskWriteRate},
                     {"power", p.power}});
    }
    return a;
}

JSON processes(const sampling::ProcessSample& s) {
    // All four top lists and the inaccessible count are always present.
    return {{"timestamp", dateText(s.timestamp)},        {"topByCPU", processList(s.topByCPU)},
            {"topByMemory", processList(s.topByMemory)}, {"topByDisk", processList(s.topByDisk)},
            {"topByEnergy", processList(s.topByEnergy)}, {"inaccessibleCount", s.inaccessibleCount}};
}

JSON networkProcesses(const sampling::NetworkProcessSample& s) {
    JSON o{{"timestamp", dateText(s.timestamp)}};
    o["top"] = JSON::array();
    for (const sampling::NetworkProcessUsage& p : s.top) {
        o["top"].push_back({{"id", p.id},
                            {"name", p.name},
                            {"inRate", p.inRate},
                            {"outRate", p.outRate},
                            {"processCount", p.processCount}});
    }
    // Attributed rates are always written, but the totals only when known.
    o["attributedInRate"] = s.attributedInRate;
    o["attributedOutRate"] = s.attributedOutRate;
    setPresent(o, "totalInRate", s.totalInRate);
    setPresent(o, "totalOutRate", s.totalOutRate);
    return o;
}

JSON gpu(const sampling::GPUSample& s) {
    // Every GPU field apart from the timestamp is optional.
    JSON o{{"timestamp", dateText(s.timestamp)}};
    setPresent(o, "model", s.model);
    setPresent(o, "coreCount", s.coreCount);
    setPresent(o, "deviceUtilization", s.deviceUtilization);
    setPresent(o, "rendererUtilization", s.rendererUtilization);
    setPresent(o, "tilerUtilization", s.tilerUtilization);
    setPresent(o, "memoryInUse", s.memoryInUse);
    setPresent(o, "memoryAllocated", s.memoryAllocated);
    return o;
}

}  // namespace

std::string dateText(Date date) {
    // The time is floored to whole milliseconds since the epoch, so instants before 1970 round
    // toward the past.
    const auto milliseconds = std::chrono::floor<std::chrono::milliseconds>(date.time_since_epoch()).count();
    // Subtracting 999 before dividing floors negative values. For example, -1500 ms gives
    // (-2499)/1000 = -2 s with a fraction of 500 ms, and -1000 ms gives -1 s with a fraction of 0.
    const auto wholeSeconds =
        static_cast<std::time_t>(milliseconds >= 0 ? milliseconds / 1000 : (milliseconds - 999) / 1000);
    const auto fraction = static_cast<int>(milliseconds - static_cast<std::int64_t>(wholeSeconds) * 1000);
    std::tm utc{};
    // If gmtime_r cannot convert the seconds, the result is an empty string.
    if (::gmtime_r(&wholeSeconds, &utc) == nullptr) return {};
    char text[40];
    const int length =
        std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", utc.tm_year + 1900,
                      utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, fraction);
    // A negative snprintf result becomes an empty string; otherwise the string is built from
    // exactly the characters written.
    return length > 0 ? std::string(text, static_cast<std::size_t>(length)) : std::string();
}

nlohmann::ordered_json sampleBatchJSON(const sampling::SampleBatch& batch) {
    // The batch timestamp comes first, then the records in a fixed order, then module lists and
    // intervals.
    JSON o{{"timestamp", dateText(batch.timestamp)}};
    if (batch.cpu) o["cpu"] = cpu(*batch.cpu);
    if (batch.memory) o["memory"] = memory(*batch.memory);
    if (batch.network) o["network"] = network(*batch.network);
    if (batch.disks) o["disks"] = disks(*batch.disks);
    if (batch.battery) o["battery"] = battery(*batch.battery);
    if (batch.processes) o["processes"] = processes(*batch.processes);
    if (batch.networkProcesses) o["networkProcesses"] = networkProcesses(*batch.networkProcesses);
    // This key appears only when true; it is never written as false.
    if (batch.networkProcessesUnavailable) o["networkProcessesUnavailable"] = true;
    if (batch.gpu) o["gpu"] = gpu(*batch.gpu);
    // Only the extension keys are listed, never their payloads.
    if (!batch.extensions.isEmpty()) o["extensions"] = modules(batch.extensions.keys());
    if (!batch.unavailable.isEmpty()) o["unavailable"] = modules(batch.unavailable);
    // expectedInterval is always written, unlike barInterval and backgroundInterval, which are
    // optional.
    o["expectedInterval"] = batch.expectedInterval;
    setPresent(o, "barInterval", batch.barInterval);
    if (!batch.backgroundReads.isEmpty()) o["backgroundReads"] = modules(batch.backgroundReads);
    if (!batch.backgroundParts.isEmpty()) o["backgroundParts"] = modules(batch.backgroundParts);
    setPresent(o, "backgroundInterval", batch.backgroundInterval);
    if (!batch.liveOnly.isEmpty()) o["liveOnly"] = modules(batch.liveOnly);
    return o;
}

}  // namespace varnel
