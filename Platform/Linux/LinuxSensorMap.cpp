/*
 * Turns the sysfs tree under a root into SMC-style sensor entries. It reads the hwmon devices
 * once, sorted by name and then by device path, and hands them to the temperature and fan mappers.
 * Temperature channels go to fixed keys by driver and label in a set precedence. Each channel is
 * marked assigned so later rules skip it, and the leftovers get numbered "Tx" keys. Fans yield
 * speed, limit, target and mode keys; power yields a psys energy counter, a USB adapter and a
 * battery. A `Builder` keeps the first entry added for each key and finally adds "#KEY" and
 * returns the entries in ascending key order.
 */
#include "Platform/Linux/LinuxSensorMap.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <filesystem>
#include <map>

#include "Platform/Linux/EnergyCountersSnapshot.h"
#include "Platform/Linux/KeptOpenFile.h"
#include "Sensors/Access/SMCDataType.h"

namespace varnel {

namespace {

// Keeps every fan index to one digit, so "F", the digit and a two-letter suffix form four
// characters.
constexpr std::size_t maximumFans = 8;

// `folder` is the class entry's path, under which the channel files are read.
struct HwmonDevice {
    std::string name;
    /// Sorts devices of one name: the sysfs device path the class link points to.
    std::string order;
    std::string folder;
};

// `device` points into the devices vector, which must outlive the channels.
struct TemperatureChannel {
    const HwmonDevice* device = nullptr;
    int number = 0;
    std::optional<std::string> label;
    bool assigned = false;

    std::string input() const { return device->folder + "/temp" + std::to_string(number) + "_input"; }
    // Unlabelled channels fall back to their file number, as in "nvme temp1".
    std::string description() const {
        return device->name + " " + label.value_or("temp" + std::to_string(number));
    }
};

bool sensorPathExists(const std::string& path) { return ::access(path.c_str(), F_OK) == 0; }

// Any error, including a missing folder, ends the listing, so a missing folder yields an empty
// list. Sorting makes the mapping independent of directory order.
std::vector<std::string> folderEntries(const std::string& folder) {
    std::vector<std::string> names;
    std::error_code error;
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        names.push_back(it->path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

/// The numbers N of the files "<prefix>N<suffix>" of `entries`, ascending.
std::vector<int> channelNumbers(const std::vector<std::string>& entries, std::string_view prefix,
                                std::string_view suffix) {
    // "temp12_input" with prefix "temp" and suffix "_input" gives 12. "temp_input" has no digits
    // and "temp1_label" lacks the suffix, so both are skipped. The numbers are sorted as numbers,
    // so 2 comes before 10.
    std::vector<int> numbers;
    for (std::string_view entry : entries) {
        if (!entry.starts_with(prefix) || !entry.ends_with(suffix)) continue;
        const std::string_view digits =
            entry.substr(prefix.size(), entry.size() - prefix.size() - suffix.size());
        int number = 0;
        const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
        if (error == std::errc() && end == digits.data() + digits.size() && !digits.empty())
            numbers.push_back(number);
    }
    std::sort(numbers.begin(), numbers.end());
    return numbers;
}

std::vector<HwmonDevice> hwmonDevices(const std::string& root) {
    // A device without a readable name file is skipped.
    const std::string classFolder = pathUnderRoot(root, "sys/class/hwmon");
    std::vector<HwmonDevice> devices;
    for (const std::string& entry : folderEntries(classFolder)) {
        HwmonDevice device;
        device.folder = classFolder + "/" + entry;
        const std::optional<std::string> name = readTrimmedAttribute(device.folder + "/name");
        if (!name) continue;
        device.name = *name;
        std::error_code error;
        const std::filesystem::path target = std::filesystem::read_symlink(device.folder, error);
        // Two devices of one name sort by the path their class link points to; an entry that is
        // not a link sorts by its own name.
        device.order = error ? entry : target.parent_path().string();
        devices.push_back(std::move(device));
    }
    std::sort(devices.begin(), devices.end(), [](const HwmonDevice& a, const HwmonDevice& b) {
        return a.name != b.name ? a.name < b.name : a.order < b.order;
    });
    return devices;
}

/// The number after `prefix` in `label` ("Core 12" → 12), or nullopt.
std::optional<int> labelNumber(std::string_view label, std::string_view prefix) {
    if (!label.starts_with(prefix)) return std::nullopt;
    label.remove_prefix(prefix.size());
    int number = 0;
    const auto [end, error] = std::from_chars(label.data(), label.data() + label.size(), number);
    if (error != std::errc() || end != label.data() + label.size() || label.empty()) return std::nullopt;
    return number;
}

// Entries are held in a map keyed by SMC key. `try_emplace` keeps the first entry for a key, so
// the order of the mapping calls decides which source wins a key.
class Builder {
public:
    void add(SMCKey key, SMCKeyInfo info, LinuxSensorConversion conversion, std::vector<std::string> files,
             std::string label) {
        entries_.try_emplace(key,
                             LinuxSensorEntry{key, info, conversion, std::move(files), std::move(label)});
    }
    void temperature(SMCKey key, TemperatureChannel& channel) {
        // The channel is marked used even when its key was already taken.
        channel.assigned = true;
        add(key, smcFloatInfo, LinuxSensorConversion::milli, {channel.input()}, channel.description());
    }
    bool has(SMCKey key) const { return entries_.contains(key); }
    std::vector<LinuxSensorEntry> finish() {
        std::vector<LinuxSensorEntry> result;
        // With nothing mapped, no "#KEY" is added, so the caller gets an empty list.
        if (entries_.empty()) return result;
        // "#KEY" has no files; the back end answers it with its entry count.
        add(smcKey("#KEY"), {4, SMCDataType::uint32}, LinuxSensorConversion::whole, {}, "number of keys");
        for (auto& [key, entry] : entries_)
            result.push_back(std::move(entry));
        return result;
    }

private:
    std::map<SMCKey, LinuxSensorEntry> entries_;
};

void mapTemperatures(const std::string& root, const std::vector<HwmonDevice>& devices, Builder& builder) {
    // Channels are gathered in device order and then by channel number, which sets every "first
    // match" below.
    std::vector<TemperatureChannel> channels;
    for (const HwmonDevice& device : devices) {
        for (const int number : channelNumbers(folderEntries(device.folder), "temp", "_input")) {
            channels.push_back(
                {&device, number,
                 readTrimmedAttribute(device.folder + "/temp" + std::to_string(number) + "_label"), false});
        }
    }
    // The label must be present and equal; an unlabelled channel never matches here.
    const auto find = [&](std::string_view driver, std::string_view label) -> TemperatureChannel* {
        for (TemperatureChannel& channel : channels)
            if (!channel.assigned && channel.device->name == driver && channel.label == label)
                return &channel;
        return nullptr;
    };

    // The package.
    constexpr SMCKey packageKey = smcKey("Tp0C");
    // Precedence is coretemp's "Package id 0", then k10temp's "Tctl", then the first thermal zone,
    // in sorted order, whose type is x86_pkg_temp.
    if (TemperatureChannel* package = find("coretemp", "Package id 0")) {
        builder.temperature(packageKey, *package);
    } else if (TemperatureChannel* control = find("k10temp", "Tctl")) {
        builder.temperature(packageKey, *control);
    } else {
        const std::string zones = pathUnderRoot(root, "sys/class/thermal");
        for (const std::string& zone : folderEntries(zones)) {
            if (!zone.starts_with("thermal_zone")) continue;
            if (readTrimmedAttribute(zones + "/" + zone + "/type") != "x86_pkg_temp") continue;
            builder.add(packageKey, smcFloatInfo, LinuxSensorConversion::milli,
                        {zones + "/" + zone + "/temp"}, "thermal zone x86_pkg_temp");
            break;
        }
    }

    // Cores (Intel) or core complex dies (AMD), by their number.
    constexpr std::array<SMCKey, 7> coreKeys{smcKey("Tp00"), smcKey("Tp08"), smcKey("Tp0X"), smcKey("Tp0O"),
                                             smcKey("Tp0p"), smcKey("Tp0g"), smcKey("Tp0G")};
    // Only the first driver with any numbered labels is mapped. Keys go by rank, not by number:
    // labels Core 0, Core 4 and Core 8 take the first three keys. The sort is stable so equal
    // numbers keep device order, and at most seven are mapped.
    for (const auto& [driver, prefix] : {std::pair{"coretemp", "Core "}, std::pair{"k10temp", "Tccd"}}) {
        std::vector<std::pair<int, TemperatureChannel*>> cores;
        for (TemperatureChannel& channel : channels) {
            if (channel.assigned || channel.device->name != driver || !channel.label) continue;
            if (const std::optional<int> number = labelNumber(*channel.label, prefix))
                cores.emplace_back(*number, &channel);
        }
        if (cores.empty()) continue;
        std::stable_sort(cores.begin(), cores.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        for (std::size_t i = 0; i < cores.size() && i < coreKeys.size(); ++i)
            builder.temperature(coreKeys[i], *cores[i].second);
        break;
    }

    // Graphics.
    for (const auto& [label, key] : {std::pair{"edge", smcKey("Tg6C")}, std::pair{"junction", smcKey("Tg6I")},
                                     std::pair{"mem", smcKey("Tg76")}}) {
        if (TemperatureChannel* channel = find("amdgpu", label)) builder.temperature(key, *channel);
    }
    // nouveau's channel 1 stands in only when amdgpu gave no edge reading.
    if (!builder.has(smcKey("Tg6C"))) {
        for (TemperatureChannel& channel : channels) {
            if (channel.assigned || channel.device->name != "nouveau" || channel.number != 1) continue;
            builder.temperature(smcKey("Tg6C"), channel);
            break;
        }
    }

    // Drives: NVMe composites first, then SATA drives.
    constexpr std::array<SMCKey, 3> driveKeys{smcKey("TH0x"), smcKey("TH0a"), smcKey("TH0b")};
    // Up to three drives, nvme before drivetemp. A channel counts when it is labelled "Composite"
    // or, when unlabelled, is channel 1.
    std::size_t drives = 0;
    for (const std::string_view driver : {"nvme", "drivetemp"}) {
        for (TemperatureChannel& channel : channels) {
            if (drives == driveKeys.size()) break;
            if (channel.assigned || channel.device->name != driver) continue;
            const bool composite = channel.label ? *channel.label == "Composite" : channel.number == 1;
            if (composite) builder.temperature(driveKeys[drives++], channel);
        }
    }

    // Wi-Fi (the driver registers "iwlwifi_1" while the interface is up).
    for (TemperatureChannel& channel : channels) {
        if (channel.assigned || !channel.device->name.starts_with("iwlwifi")) continue;
        builder.temperature(smcKey("TW0P"), channel);
        break;
    }

    // The SMC of an Intel Mac labels its channels with their own keys.
    for (TemperatureChannel& channel : channels) {
        if (channel.assigned || channel.device->name != "applesmc" || !channel.label) continue;
        // A label that does not parse as a key, or names one already mapped, is left for the
        // unidentified keys.
        const std::optional<SMCKey> key = SMCKey::fromText(*channel.label);
        if (key && !builder.has(*key)) builder.temperature(*key, channel);
    }

    // The remaining channels take "Tx00", "Tx01", … in gathering order, and mapping stops after
    // the hundredth.
    std::size_t unidentified = 0;
    for (TemperatureChannel& channel : channels) {
        if (channel.assigned) continue;
        const std::optional<SMCKey> key = unidentifiedTemperatureKey(unidentified++);
        if (!key) break;
        builder.temperature(*key, channel);
    }
}

std::optional<SMCKey> fanKey(std::size_t fan, std::string_view suffix) {
    // Fan 2 with suffix "Ac" gives "F2Ac".
    std::string text = "F";
    text += std::to_string(fan);
    text += suffix;
    return SMCKey::fromText(text);
}

std::vector<LinuxHwmonFan> hwmonFans(const std::vector<HwmonDevice>& devices) {
    std::vector<LinuxHwmonFan> fans;
    for (const HwmonDevice& device : devices) {
        const bool apple = device.name == "applesmc";
        for (const int number : channelNumbers(folderEntries(device.folder), "fan", "_input")) {
            // The limit counts fans across all devices; later devices are dropped once eight are
            // found.
            if (fans.size() == maximumFans) return fans;
            const std::string base = device.folder + "/fan" + std::to_string(number);
            // Missing optional files become empty paths, which the fan mapper and the back end
            // skip.
            const auto present = [](std::string path) {
                return sensorPathExists(path) ? path : std::string();
            };
            // The index is the fan's position in the list. applesmc fans take their target from
            // "_output" and their mode from "fanN_manual", others from "_target" and
            // "pwmN_enable".
            fans.push_back({fans.size(), device.name, number, base + "_input", present(base + "_min"),
                            present(base + "_max"), present(base + (apple ? "_output" : "_target")),
                            present(apple ? base + "_manual"
                                          : device.folder + "/pwm" + std::to_string(number) + "_enable"),
                            apple, device.name + " fan" + std::to_string(number)});
        }
    }
    return fans;
}

void mapFans(const std::vector<HwmonDevice>& devices, Builder& builder) {
    const std::vector<LinuxHwmonFan> fans = hwmonFans(devices);
    for (const LinuxHwmonFan& fan : fans) {
        // Strips "_input": ".../fan1_input" gives ".../fan1". The label then takes the file's own
        // suffix, as in "<driver> fan1_min".
        const std::string base = fan.input.substr(0, fan.input.size() - std::string_view("_input").size());
        const std::pair<std::string_view, const std::string*> values[] = {
            {"Ac", &fan.input}, {"Mn", &fan.minimum}, {"Mx", &fan.maximum}, {"Tg", &fan.target}};
        for (const auto& [suffix, file] : values) {
            if (file->empty()) continue;
            builder.add(*fanKey(fan.index, suffix), smcFloatInfo, LinuxSensorConversion::whole, {*file},
                        fan.label + file->substr(base.size()));
        }
        // The mode key is a byte. Its conversion follows the file type, since the manual flag
        // holds 0 or 1 while pwm enable holds a mode number.
        if (!fan.mode.empty())
            builder.add(*fanKey(fan.index, "md"), smcByteInfo,
                        fan.manualFlag ? LinuxSensorConversion::fanManual : LinuxSensorConversion::fanMode,
                        {fan.mode}, fan.driver + " " + fan.mode.substr(fan.mode.rfind('/') + 1));
    }
    // "FNum" has no files; the back end counts the fan input keys.
    if (!fans.empty())
        builder.add(smcKey("FNum"), smcByteInfo, LinuxSensorConversion::whole, {},
                    std::to_string(fans.size()) + " fans");
}

void mapPower(const std::string& root, Builder& builder) {
    // Only the first psys zone that yields an entry is used.
    for (const std::string& folder : linuxPowercapZones(root, "psys")) {
        const std::string zone = folder.substr(folder.rfind('/') + 1);
        std::vector<std::string> files{folder + "/energy_uj", folder + "/max_energy_range_uj"};
        std::string label = "RAPL " + zone + " psys";
        // A readable counter needs only itself and its range. One whose read is refused gets the
        // snapshot file as a third path, which makes the back end read a snapshot. Any other
        // failure moves on to the next zone.
        if (!readTrimmedAttribute(files[0])) {
            // A counter only root may read comes from the energy helper's snapshot; one that
            // cannot be read at all means no system power.
            if (!isReadRefused(files[0])) continue;
            files.push_back(pathUnderRoot(root, EnergySnapshotReader::defaultPath));
            label += " (energy helper)";
        }
        builder.add(smcKey("PSTR"), smcFloatInfo, LinuxSensorConversion::energyRate, std::move(files),
                    std::move(label));
        break;
    }

    bool adapter = false;
    bool battery = false;
    for (const LinuxPowerSupply& entry : linuxPowerSupplies(root)) {
        const std::string& supply = entry.name;
        const std::string& folder = entry.folder;
        const std::optional<std::string>& type = entry.type;
        // Only the first USB supply with both voltage_now and current_now is used. Its three keys
        // share the online file as file 0, which gates every reading.
        if (!adapter && type == "USB" && sensorPathExists(folder + "/voltage_now") &&
            sensorPathExists(folder + "/current_now")) {
            adapter = true;
            const std::string online = folder + "/online";
            builder.add(smcKey("PDTR"), smcFloatInfo, LinuxSensorConversion::adapterPower,
                        {online, folder + "/voltage_now", folder + "/current_now"}, supply + " power");
            builder.add(smcKey("VD0R"), smcFloatInfo, LinuxSensorConversion::adapterVolts,
                        {online, folder + "/voltage_now"}, supply + " voltage_now");
            builder.add(smcKey("ID0R"), smcFloatInfo, LinuxSensorConversion::adapterAmps,
                        {online, folder + "/current_now"}, supply + " current_now");
        }
        // Only the first battery whose scope is not "Device" is mapped; an unreadable scope
        // passes.
        if (!battery && type == "Battery" && entry.scope != "Device") {
            const auto optional = [&](std::string_view file) {
                const std::string path = folder + "/" + std::string(file);
                return sensorPathExists(path) ? path : std::string();
            };
            std::vector<std::string> files{folder + "/status", optional("power_now"), optional("voltage_now"),
                                           optional("current_now")};
            // A battery is mapped only if it has power_now, or both voltage_now and current_now.
            if (files[1].empty() && (files[2].empty() || files[3].empty())) continue;
            battery = true;
            builder.add(smcKey("PPBR"), smcFloatInfo, LinuxSensorConversion::batteryPower, std::move(files),
                        supply + " power");
        }
    }
}

}  // namespace

// Scans the devices afresh and applies the same eight-fan limit and file choices as the mapping.
std::vector<LinuxHwmonFan> linuxHwmonFans(const std::string& root) { return hwmonFans(hwmonDevices(root)); }

std::vector<LinuxPowerSupply> linuxPowerSupplies(const std::string& root) {
    const std::string supplies = pathUnderRoot(root, "sys/class/power_supply");
    std::vector<LinuxPowerSupply> result;
    // Every entry is listed; an unreadable type or scope is nullopt.
    for (const std::string& name : folderEntries(supplies)) {
        const std::string folder = supplies + "/" + name;
        result.push_back(
            {name, folder, readTrimmedAttribute(folder + "/type"), readTrimmedAttribute(folder + "/scope")});
    }
    return result;
}

std::vector<std::string> linuxHwmonTemperatures(const std::string& root, std::string_view driver,
                                                std::string_view label) {
    std::vector<std::string> files;
    for (const HwmonDevice& device : hwmonDevices(root)) {
        if (device.name != driver) continue;
        for (const int number : channelNumbers(folderEntries(device.folder), "temp", "_input")) {
            const std::string base = device.folder + "/temp" + std::to_string(number);
            const std::optional<std::string> channelLabel = readTrimmedAttribute(base + "_label");
            // At most one file per device: the first channel whose label equals `label`, or an
            // unlabelled channel numbered 1.
            if (channelLabel ? *channelLabel == label : number == 1) {
                files.push_back(base + "_input");
                break;
            }
        }
    }
    return files;
}

std::vector<std::string> linuxHwmonFolders(const std::string& root, std::string_view driver) {
    std::vector<std::string> folders;
    for (const HwmonDevice& device : hwmonDevices(root))
        if (device.name == driver) folders.push_back(device.folder);
    return folders;
}

std::vector<std::string> linuxPowercapZones(const std::string& root, std::string_view name) {
    const std::string powercap = pathUnderRoot(root, "sys/class/powercap");
    std::vector<std::string> zones;
    for (const std::string& zone : folderEntries(powercap)) {
        const std::string folder = powercap + "/" + zone;
        // The name must read exactly as `name`; an unreadable name never matches.
        if (readTrimmedAttribute(folder + "/name") == name) zones.push_back(folder);
    }
    return zones;
}

std::optional<SMCKey> unidentifiedTemperatureKey(std::size_t index) {
    // Index 7 gives "Tx07"; indices above 99 would need a third digit and give nullopt.
    if (index > 99) return std::nullopt;
    const char text[] = {'T', 'x', static_cast<char>('0' + index / 10), static_cast<char>('0' + index % 10)};
    return SMCKey::fromText(std::string_view(text, 4));
}

std::vector<LinuxSensorEntry> mapLinuxSensors(const std::string& root) {
    // The devices are read once and shared, so temperatures and fans see the same listing;
    // `finish` must come last so "#KEY" follows every mapped entry.
    const std::vector<HwmonDevice> devices = hwmonDevices(root);
    Builder builder;
    mapTemperatures(root, devices, builder);
    mapFans(devices, builder);
    mapPower(root, builder);
    return builder.finish();
}

}  // namespace varnel
