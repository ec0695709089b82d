// The Linux sensor back ends on this machine's own files. Each test skips, naming the folder, when
// the machine has no such source; where there is one, its figures are compared with a plain read
// of the same file.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "Platform/Linux/LinuxDeviceTreeSource.h"
#include "Platform/Linux/LinuxHIDTemperatureSource.h"
#include "Platform/Linux/LinuxIOReportSource.h"
#include "Platform/Linux/LinuxSMCBackend.h"
#include "Platform/Linux/LinuxSensorMap.h"
#include "Platform/Linux/LinuxSystemValueSource.h"
#include "Sensors/Access/HardwareDescription.h"
#include "Sensors/Access/SMCDataType.h"
#include "Sensors/Access/SMCDecoder.h"

namespace varnel {
namespace linux_sensors_real_data_tests {

// True only for an existing directory with at least one entry; the error_code overloads keep a
// missing or unreadable folder from throwing.
bool hasEntries(const char* folder) {
    std::error_code error;
    return std::filesystem::is_directory(folder, error) && !std::filesystem::is_empty(folder, error);
}

// The first number in the file as text, or nullopt when the file cannot be opened or read, as when
// a driver has no figure at the moment.
std::optional<double> plainNumber(const std::string& path) {
    std::ifstream file(path);
    double value = 0;
    if (!(file >> value)) return std::nullopt;
    return value;
}

// The logical CPUs summed over every performance level must equal the kernel's count of online
// processors, so no CPU is left out or counted twice.
TEST(LinuxSensorsRealDataTests, HardwareDescriptionOfThisMachine) {
    LinuxSystemValueSource values("/");
    LinuxDeviceTreeSource deviceTree("/");
    const HardwareDescription hardware = HardwareDescription::current(values, deviceTree);
    EXPECT_FALSE(hardware.chip.name.empty()) << "no model name in /proc/cpuinfo";
    long cpus = 0;
    for (const PerformanceLevelInfo& level : hardware.levels)
        cpus += level.logicalCPUs;
    EXPECT_EQ(cpus, ::sysconf(_SC_NPROCESSORS_ONLN));
}

TEST(LinuxSensorsRealDataTests, HwmonTemperaturesAndFans) {
    if (!hasEntries("/sys/class/hwmon")) GTEST_SKIP() << "this machine has no /sys/class/hwmon devices";
    auto backend = LinuxSMCBackend::make(mapLinuxSensors("/"));
    ASSERT_NE(backend, nullptr) << "hwmon devices but no key";
    int compared = 0;
    for (const LinuxSensorEntry& entry : backend->entries()) {
        // Only keys read from a single file and decoded as floats are compared with the plain
        // read.
        if (entry.files.size() != 1 || entry.info.type != SMCDataType::float_) continue;
        const std::optional<double> plain = plainNumber(entry.files[0]);
        const std::optional<SMCBytes> bytes = backend->read(entry.key, entry.info);
        if (!plain) continue;  // the driver has no figure now (ENODATA, EIO)
        ASSERT_TRUE(bytes) << entry.key.description() << " " << entry.files[0];
        // Milli conversion divides the raw figure by 1000, so a file holding 45000 is compared
        // with a decoded 45.0.
        const double scale = entry.conversion == LinuxSensorConversion::milli ? 1000.0 : 1.0;
        // Live figures move between the two reads: a generous bound.
        EXPECT_NEAR(*SMCDecoder::decode(*bytes, entry.info), *plain / scale, 5.0) << entry.label;
        ++compared;
    }
    // A machine whose inputs all lacked a figure is reported as skipped instead of passing with
    // nothing checked.
    if (compared == 0) GTEST_SKIP() << "no readable temperature or fan input in /sys/class/hwmon";
}

TEST(LinuxSensorsRealDataTests, HIDFallbackTemperatures) {
    const HIDProductNames names{"gas gauge battery", "NAND CH0 temp"};
    auto source = LinuxHIDTemperatureSource::make("/", names);
    if (!source)
        GTEST_SKIP() << "no battery temp in /sys/class/power_supply and no nvme device in /sys/class/hwmon";
    // Every reading the source keeps must lie inside the −20 to 150 °C range it filters by.
    for (const auto& [name, values] : source->readTemperatures(names))
        for (const double celsius : values) {
            EXPECT_GE(celsius, -20) << name;
            EXPECT_LE(celsius, 150) << name;
        }
}

TEST(LinuxSensorsRealDataTests, CPUChannels) {
    if (!hasEntries("/sys/class/powercap")) GTEST_SKIP() << "this machine has no /sys/class/powercap zones";
    if (linuxPowercapZones("/", "package-0").empty())
        GTEST_SKIP() << "no package-0 zone in /sys/class/powercap";
    auto source = LinuxIOReportSource::make("/", IOReportKind::cpu);
    // A failed make without root is taken as counters only root may read; as root the source must
    // build.
    if (!source && ::geteuid() != 0) GTEST_SKIP() << "/sys/class/powercap energy counters are root-only here";
    ASSERT_TRUE(source);
    // The delta is measured from the reference, so takeReference must succeed first; CPU energy
    // since then cannot be negative.
    ASSERT_TRUE((*source)->takeReference());
    const auto delta = (*source)->readDelta();
    ASSERT_TRUE(delta);
    ASSERT_TRUE(delta->energy.contains("CPU Energy"));
    EXPECT_GE(delta->energy.at("CPU Energy"), 0);
}

TEST(LinuxSensorsRealDataTests, GPUChannels) {
    if (!hasEntries("/sys/class/drm")) GTEST_SKIP() << "this machine has no /sys/class/drm cards";
    auto source = LinuxIOReportSource::make("/", IOReportKind::gpu);
    if (!source) GTEST_SKIP() << "no i915 or amdgpu card with an energy counter under /sys/class/drm";
    // Same order as for the CPU: a reference first, then a delta that must carry the GPU energy
    // channel.
    ASSERT_TRUE((*source)->takeReference());
    const auto delta = (*source)->readDelta();
    ASSERT_TRUE(delta);
    EXPECT_TRUE(delta->energy.contains("GPU Energy"));
}

}  // namespace linux_sensors_real_data_tests
}  // namespace varnel
