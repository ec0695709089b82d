/*
 * Finds and reads the powercap zones under a class folder. measuredZones lists the folders whose
 * name attribute passes isMeasuredZoneName, sorted by folder name. hasPackageZone uses that list
 * to decide whether the helper has work to do, and readZone reads a zone's two counters each time
 * the sampler takes a sample. Every file read goes through readAttribute, which keeps only the
 * first line, and counters are parsed with readCounter.
 */
#include "EnergyHelper/Sampler/PowercapZones.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>

namespace varnel {
namespace {

/// The first line of a small sysfs attribute, without its line feed; nullopt when unreadable.
std::optional<std::string> readAttribute(const std::string& path) {
    // O_NOFOLLOW refuses a symbolic link only in the last component; the zone folders along the
    // path may still be links.
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return std::nullopt;
    char buffer[128];
    ssize_t count = 0;
    // A single read of up to 128 bytes; any longer content is cut at 128.
    do {
        count = read(fd, buffer, sizeof buffer);
    } while (count < 0 && errno == EINTR);
    close(fd);
    if (count < 0) return std::nullopt;
    std::string_view text(buffer, static_cast<std::size_t>(count));
    if (const auto end = text.find('\n'); end != std::string_view::npos) text = text.substr(0, end);
    return std::string(text);
}

std::optional<std::uint64_t> readCounter(const std::string& path) {
    const auto text = readAttribute(path);
    // Only unsigned decimal digits filling the whole line are accepted. "71234567890" reads; "-1",
    // "12 " and values above 2^64 − 1 give nullopt.
    if (!text || text->empty()) return std::nullopt;
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), value);
    if (error != std::errc() || end != text->data() + text->size()) return std::nullopt;
    return value;
}

}  // namespace

bool isMeasuredZoneName(std::string_view name) {
    // "package-0" and "package-12" are measured; "package-", "package-0a" and "core" are not.
    if (name == "dram" || name == "uncore" || name == "psys") return true;
    constexpr std::string_view package = "package-";
    if (!name.starts_with(package) || name.size() == package.size()) return false;
    return std::all_of(name.begin() + package.size(), name.end(),
                       [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; });
}

std::vector<PowercapZone> measuredZones(const std::string& root) {
    std::vector<PowercapZone> zones;
    DIR* folder = opendir(root.c_str());
    if (folder == nullptr) return zones;
    while (const dirent* entry = readdir(folder)) {
        const std::string_view folderName = entry->d_name;
        // Skips ".", ".." and any other name that starts with a dot.
        if (folderName.starts_with('.')) continue;
        const auto name = readAttribute(root + "/" + std::string(folderName) + "/name");
        // A folder whose name attribute cannot be read is skipped.
        if (name && isMeasuredZoneName(*name)) zones.push_back({std::string(folderName), *name});
    }
    closedir(folder);
    // readdir's order is unspecified, so sorting fixes it. Strings compare byte by byte, so
    // "intel-rapl-mmio:0" comes before "intel-rapl:0", because '-' sorts below ':'.
    std::sort(zones.begin(), zones.end(), [](const auto& a, const auto& b) { return a.folder < b.folder; });
    return zones;
}

bool hasPackageZone(const std::string& root) {
    const auto zones = measuredZones(root);
    // The prefix test is enough here, since measuredZones has already required digits after it.
    return std::any_of(zones.begin(), zones.end(),
                       [](const auto& zone) { return zone.name.starts_with("package-"); });
}

std::optional<ZoneReading> readZone(const std::string& root, const PowercapZone& zone) {
    const auto folder = root + "/" + zone.folder + "/";
    // Both counters must read; if either fails, the whole zone gives nullopt.
    const auto energy = readCounter(folder + "energy_uj");
    if (!energy) return std::nullopt;
    const auto range = readCounter(folder + "max_energy_range_uj");
    if (!range) return std::nullopt;
    return ZoneReading{*energy, *range};
}

}  // namespace varnel
