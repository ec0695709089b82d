/*
 * Answers named system-value queries for a Linux root by building each value's bytes afresh in
 * value(), which both size and read call. A size followed by a read therefore reads the files
 * twice. Texts come out as their characters plus a zero byte, and integers as a clamped
 * native-order int32. An unknown name, or files that are missing or unreadable, give nullopt.
 */
#include "Platform/Linux/LinuxSystemValueSource.h"

#include <algorithm>
#include <charconv>
#include <cstring>

#include "Platform/Linux/KeptOpenFile.h"
#include "Platform/Linux/LinuxCPUClusters.h"
#include "Platform/Linux/ProcText.h"

namespace varnel {

namespace {

// Appends the terminating zero, so "M1" becomes the three bytes 'M', '1', 0.
std::vector<std::uint8_t> textValue(std::string_view text) {
    std::vector<std::uint8_t> bytes(text.begin(), text.end());
    bytes.push_back(0);
    return bytes;
}

// Values outside int32 are clamped rather than wrapped; for example, 5000000000 becomes INT32_MAX
// before its 4 bytes are copied in native order.
std::vector<std::uint8_t> integerValue(std::int64_t value) {
    const auto narrow = static_cast<std::int32_t>(std::clamp<std::int64_t>(value, INT32_MIN, INT32_MAX));
    std::vector<std::uint8_t> bytes(sizeof narrow);
    std::memcpy(bytes.data(), &narrow, sizeof narrow);
    return bytes;
}

// The level number of "hw.perflevel<i>.<field>", when `name` has that form.
std::optional<std::size_t> levelIndex(std::string_view name, std::string_view field) {
    // For "hw.perflevel1.logicalcpu" with field ".logicalcpu", the prefix leaves "1.logicalcpu"
    // and from_chars reads 1, stopping at the dot. The rest must then equal the field exactly, so
    // "hw.perflevel.name" (no digits) and "hw.perflevel1.namex" both give nullopt.
    if (!proctext::consumePrefix(name, "hw.perflevel")) return std::nullopt;
    std::size_t index = 0;
    const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), index);
    if (error != std::errc{} || end == name.data()) return std::nullopt;
    if (std::string_view(end, static_cast<std::size_t>(name.data() + name.size() - end)) != field)
        return std::nullopt;
    return index;
}

}  // namespace

std::optional<std::vector<std::uint8_t>> LinuxSystemValueSource::value(std::string_view name) const {
    if (name == "machdep.cpu.brand_string") {
        // /proc/cpuinfo grows with the number of CPUs; the first processor's block holds the name.
        KeptOpenFile cpuinfo(pathUnderRoot(root_, "proc/cpuinfo"), 64 * 1024);
        const std::optional<std::string_view> text = cpuinfo.read();
        if (!text) return std::nullopt;
        const std::optional<std::string> model = parseCPUInfoModelName(*text);
        if (!model) return std::nullopt;
        return textValue(*model);
    }
    if (name == "hw.model") {
        if (const auto product =
                readTrimmedAttribute(pathUnderRoot(root_, "sys/class/dmi/id/product_name"))) {
            return textValue(*product);
        }
        // The device tree's model is a text with its own terminating zero.
        if (const auto model =
                readTrimmedAttribute(pathUnderRoot(root_, "sys/firmware/devicetree/base/model"))) {
            // Making the view from c_str stops at the first zero, which drops the tree's own
            // terminator. A model that is only a zero byte counts as absent.
            const std::string_view text(model->c_str());
            if (!text.empty()) return textValue(text);
        }
        return std::nullopt;
    }
    if (name == "hw.nperflevels") {
        const std::vector<LinuxCPUCluster> clusters = readLinuxCPUClusters(root_);
        if (clusters.empty()) return std::nullopt;
        return integerValue(static_cast<std::int64_t>(clusters.size()));
    }
    if (const std::optional<std::size_t> index = levelIndex(name, ".name")) {
        // Only a hybrid processor names its two kinds of core (its cpu_core and cpu_atom PMUs).
        const auto listed = [&](std::string_view kind) {
            const std::optional<std::string> cpus =
                readTrimmedAttribute(pathUnderRoot(root_, "sys/devices/" + std::string(kind) + "/cpus"));
            return cpus && !cpus->empty();
        };
        // Index 0 is Performance and 1 is Efficiency, following the fastest-first cluster order. A
        // higher index, a system that is not hybrid, or a cluster count other than two gives no
        // name.
        if (*index > 1 || !listed("cpu_core") || !listed("cpu_atom") ||
            readLinuxCPUClusters(root_).size() != 2)
            return std::nullopt;
        return textValue(*index == 0 ? "Performance" : "Efficiency");
    }
    if (const std::optional<std::size_t> index = levelIndex(name, ".logicalcpu")) {
        const std::vector<LinuxCPUCluster> clusters = readLinuxCPUClusters(root_);
        // An index past the clusters has no value; this includes every index when no cluster is
        // found.
        if (*index >= clusters.size()) return std::nullopt;
        return integerValue(clusters[*index].logicalCPUs);
    }
    return std::nullopt;
}

std::optional<std::size_t> LinuxSystemValueSource::size(std::string_view name) {
    const std::optional<std::vector<std::uint8_t>> bytes = value(name);
    if (!bytes) return std::nullopt;
    return bytes->size();
}

std::optional<std::size_t> LinuxSystemValueSource::read(std::string_view name,
                                                        std::span<std::uint8_t> buffer) {
    const std::optional<std::vector<std::uint8_t>> bytes = value(name);
    // A buffer too small for the whole value gets nothing, not a truncated copy.
    if (!bytes || bytes->size() > buffer.size()) return std::nullopt;
    std::copy(bytes->begin(), bytes->end(), buffer.begin());
    return bytes->size();
}

}  // namespace varnel
