/*
 * Finds a graphics device through the DRM class in sysfs and wraps it as a GPUDevice.
 * findAccelerator collects the "cardN" entries, sorts them by number and takes the first whose
 * gpu_busy_percent reads as a number. Failing that, it takes the card readLinuxGPUStates reports
 * and reads its performance-state file instead. LinuxDRMDevice keeps its files open, gives
 * utilisation and GTT memory from readStatistics, and names its model in describe by scanning a
 * pci.ids database with pciDeviceName.
 */
#include "Platform/Linux/LinuxGPUSource.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <utility>
#include <vector>

#include "Platform/Linux/KeptOpenFile.h"
#include "Platform/Linux/LinuxCPUClusters.h"
#include "Platform/Linux/ProcText.h"

namespace varnel {

namespace {

/// "0x1002\n" (sysfs PCI ids) into a number.
std::optional<std::uint16_t> parseHexID(std::string_view text) {
    // A leading "0x" is taken off when present, so a bare hex number is read the same way; "0x"
    // alone leaves empty text, which from_chars rejects.
    proctext::consumePrefix(text, "0x");
    std::uint32_t value = 0;
    // Parsing into 32 bits lets a five-digit id such as "0x10000" reach the range check, which
    // turns it away.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
    if (error != std::errc{} || value > 0xFFFF) return std::nullopt;
    text.remove_prefix(static_cast<std::size_t>(end - text.data()));
    // Only a newline may follow the digits, so "0x1002\n" gives 4098 and "0x1002 x" gives nullopt.
    if (!text.empty() && text != "\n") return std::nullopt;
    return static_cast<std::uint16_t>(value);
}

// Reads the attribute into a 64-byte stack buffer; nullopt when reading or parsing fails.
std::optional<std::uint16_t> readHexID(const std::string& path) {
    std::array<char, 64> buffer;
    const std::optional<std::string_view> text = readSmallFile(path, buffer);
    if (!text) return std::nullopt;
    return parseHexID(*text);
}

/// The whole content of a file of at most 8 MiB; nullopt when unreadable.
std::optional<std::string> readWholeFile(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    std::string content;
    std::array<char, 65536> chunk;
    bool ok = true;
    for (;;) {
        const ssize_t n = ::read(fd, chunk.data(), chunk.size());
        if (n < 0) {
            // A read cut short by a signal is retried rather than treated as an error.
            if (errno == EINTR) continue;
            ok = false;
            break;
        }
        if (n == 0) break;
        content.append(chunk.data(), static_cast<std::size_t>(n));
        // The check runs after each append, so the text may pass 8 MiB by up to one 64 KiB chunk
        // before it is dropped; an oversized file gives nullopt, never a truncated text.
        if (content.size() > 8 * 1024 * 1024) {
            ok = false;
            break;
        }
    }
    ::close(fd);
    // The descriptor is closed before either outcome is returned.
    if (!ok) return std::nullopt;
    return content;
}

// In utilisation mode busy_ holds gpu_busy_percent; in states-only mode it holds the
// performance-state file and the device reports no figures, only whether that file still reads.
class LinuxDRMDevice final : public GPUDevice {
public:
    /// `busy` gives the utilisation; a device without one (its driver gives only performance states)
    /// is there while `states` can be read, and has no statistics.
    LinuxDRMDevice(std::string root, std::string deviceFolder, KeptOpenFile busy)
        : root_(std::move(root)),
          deviceFolder_(std::move(deviceFolder)),
          busy_(std::move(busy)),
          gttUsed_(deviceFolder_ + "/mem_info_gtt_used", 1024) {}
    // Opens the states file itself, not an already checked file, and marks the device states-only.
    LinuxDRMDevice(std::string root, std::string deviceFolder, std::string states)
        : root_(std::move(root)),
          deviceFolder_(std::move(deviceFolder)),
          busy_(std::move(states), 1024),
          gttUsed_(deviceFolder_ + "/mem_info_gtt_used", 1024),
          statesOnly_(true) {}

    // The result says whether the device is still there. In states-only mode that is a non-empty
    // read of the state, and `statistics` is left untouched.
    bool readStatistics(GPUStatistics& statistics) override {
        if (statesOnly_) {
            const std::optional<std::string_view> state = busy_.read();
            return state && !state->empty();
        }
        const std::optional<std::string_view> busy = busy_.read();
        const std::optional<std::uint64_t> percent =
            busy ? proctext::parseUnsignedText(*busy) : std::optional<std::uint64_t>();
        // Without a readable whole percent there are no statistics at all, not even the memory
        // figure.
        if (!percent) return false;
        statistics.deviceUtilization = static_cast<double>(*percent);
        // memoryInUse is set only when mem_info_gtt_used reads, and then to whatever
        // parseUnsignedText gives, which may be nullopt.
        if (const std::optional<std::string_view> gtt = gttUsed_.read())
            statistics.memoryInUse = proctext::parseUnsignedText(*gtt);
        return true;
    }

    // Without both PCI ids the description is returned with no model.
    GPUDescription describe() override {
        GPUDescription description;
        const std::optional<std::uint16_t> vendor = readHexID(deviceFolder_ + "/vendor");
        const std::optional<std::uint16_t> device = readHexID(deviceFolder_ + "/device");
        if (!vendor || !device) return description;
        // The first database that can be read decides: when the device is not listed there, the
        // second file is not tried.
        for (const char* database : {"usr/share/misc/pci.ids", "usr/share/hwdata/pci.ids"}) {
            const std::optional<std::string> text = readWholeFile(pathUnderRoot(root_, database));
            if (!text) continue;
            description.model = pciDeviceName(*text, *vendor, *device);
            break;
        }
        return description;
    }

private:
    std::string root_;
    std::string deviceFolder_;
    /// The utilisation, or for a device without one the file of its current performance state.
    KeptOpenFile busy_;
    KeptOpenFile gttUsed_;
    bool statesOnly_ = false;
};

/// The number of a "cardN" entry; nullopt for other entries ("card0-DP-1", "renderD128"…).
std::optional<std::uint32_t> cardNumber(std::string_view name) {
    // A bare "card" is rejected here, since the number must not be empty.
    if (!proctext::consumePrefix(name, "card") || name.empty()) return std::nullopt;
    std::uint32_t number = 0;
    // The number must take the rest of the name, so "card0-DP-1" stops at "-" and is rejected; a
    // number too large for 32 bits also fails.
    const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), number);
    if (error != std::errc{} || end != name.data() + name.size()) return std::nullopt;
    return number;
}

bool isHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

/// A database line "<4 hex digits><2 spaces><name>" (after the tabs were taken off): the id and
/// the name.
std::optional<std::pair<std::uint16_t, std::string_view>> idLine(std::string_view line) {
    // At least four hex digits plus room for a separator and a name; the id digits are checked
    // here, so the from_chars result below needs no check.
    if (line.size() < 6 || !std::all_of(line.begin(), line.begin() + 4, isHexDigit)) return std::nullopt;
    std::uint16_t id = 0;
    std::from_chars(line.data(), line.data() + 4, id, 16);
    std::string_view name = line.substr(4);
    // Spaces after the id and blanks or a carriage return at the end are taken off, so "abcd
    // Example name\r" gives (0xabcd, "Example name").
    proctext::skipBlanks(name);
    while (!name.empty() && (name.back() == '\r' || proctext::isBlank(name.back())))
        name.remove_suffix(1);
    return std::pair{id, name};
}

}  // namespace

std::optional<std::string> pciDeviceName(std::string_view database, std::uint16_t vendor,
                                         std::uint16_t device) {
    bool inVendor = false;
    while (!database.empty()) {
        std::string_view line = proctext::takeLine(database);
        // Blank lines and comment lines are skipped anywhere in the file.
        if (line.empty() || line.front() == '#') continue;
        if (line.front() != '\t') {
            // A vendor line; the class lists at the end of the file begin with "C ".
            const auto entry = idLine(line);
            // Device lines follow their vendor line, so the next unindented line after the wanted
            // vendor ends the search.
            if (inVendor) return std::nullopt;
            // A line that is not a vendor id, such as a class line "C 03 …", matches no vendor and
            // clears inVendor.
            inVendor = entry && entry->first == vendor;
            continue;
        }
        // Device lines have one tab; two tabs mark a subsystem line, which is never a match.
        if (!inVendor || line.size() < 2 || line[1] == '\t') continue;  // subsystem lines
        const auto entry = idLine(line.substr(1));
        // A device entry with an empty name does not count as listed.
        if (entry && entry->first == device && !entry->second.empty()) return std::string(entry->second);
    }
    return std::nullopt;
}

LinuxGPUSource::LinuxGPUSource(std::string root) : root_(std::move(root)) {}

std::unique_ptr<GPUDevice> LinuxGPUSource::findAccelerator() {
    const std::string drmFolder = pathUnderRoot(root_, "sys/class/drm");
    std::vector<std::pair<std::uint32_t, std::string>> cards;
    // An unreadable DRM folder leaves no cards, so only the performance-state fallback remains.
    if (DIR* dir = opendir(drmFolder.c_str())) {
        while (const dirent* entry = readdir(dir)) {
            if (const std::optional<std::uint32_t> number = cardNumber(entry->d_name))
                cards.emplace_back(*number, entry->d_name);
        }
        closedir(dir);
    }
    // Sorting the (number, name) pairs orders by number: card2 comes before card10, which string
    // order would reverse.
    std::sort(cards.begin(), cards.end());
    for (const auto& [number, name] : cards) {
        std::string deviceFolder = drmFolder + "/" + name + "/device";
        KeptOpenFile busy(deviceFolder + "/gpu_busy_percent", 1024);
        const std::optional<std::string_view> text = busy.read();
        // A card counts only when its utilisation file both reads and parses; the file opened for
        // the test is moved into the device, not opened again.
        if (!text || !proctext::parseUnsignedText(*text)) continue;
        return std::make_unique<LinuxDRMDevice>(root_, std::move(deviceFolder), std::move(busy));
    }
    // A graphics processor whose driver gives no utilisation (i915) is still one: the sensors read
    // its frequency and power, and the interface offers them.
    if (const std::optional<LinuxGPUStates> states = readLinuxGPUStates(root_)) {
        // amdgpu reports its levels in device/pp_dpm_sclk; other drivers give gt_act_freq_mhz at
        // the card folder itself.
        const bool amdgpu = states->driver == LinuxGPUStates::Driver::amdgpu;
        return std::make_unique<LinuxDRMDevice>(
            root_, states->card + "/device",
            states->card + (amdgpu ? "/device/pp_dpm_sclk" : "/gt_act_freq_mhz"));
    }
    // No card gives a utilisation and no driver gives performance states.
    return nullptr;
}

}  // namespace varnel
