#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "Core/Readers/DiskProvider.h"
#include "Platform/Linux/LinuxDiskSource.h"

namespace varnel {
namespace linux_disk_reader_real_time_tests {

/// The whole block device (its /sys/block name) that holds the file system of `path`; nullopt
/// when that file system has no block device (tmpfs, overlay and other anonymous devices).
std::optional<std::string> wholeDeviceHolding(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return std::nullopt;
    const std::string number = std::to_string(major(info.st_dev)) + ":" + std::to_string(minor(info.st_dev));
    std::error_code error;
    // ".../block/vda" for a whole device, ".../block/vda/vda1" for a partition.
    const std::string device =
        std::filesystem::read_symlink("/sys/dev/block/" + number, error).generic_string();
    if (error) return std::nullopt;
    const std::size_t block = device.rfind("/block/");
    if (block == std::string::npos) return std::nullopt;
    const std::string rest = device.substr(block + 7);
    return rest.substr(0, rest.find('/'));
}

/// Writes `bytes` bytes to a new file `path` and waits until they are on the device.
bool writeAndSync(const std::string& path, std::size_t bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    std::vector<char> chunk(1 << 20);
    for (std::size_t i = 0; i < chunk.size(); ++i)
        chunk[i] = static_cast<char>(i * 131 + 7);
    bool ok = true;
    for (std::size_t done = 0; ok && done < bytes; done += chunk.size())
        ok = ::write(fd, chunk.data(), chunk.size()) == static_cast<ssize_t>(chunk.size());
    ok = ok && ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

TEST(LinuxDiskReaderRealTimeTests, WritingAndSyncingGrowsTheWriteTotalByAtLeastTheBytesWritten) {
    // A folder beside the test program, inside the build tree.
    const std::filesystem::path folder =
        std::filesystem::read_symlink("/proc/self/exe").parent_path() / "disk-write-check";
    std::filesystem::remove_all(folder);
    ASSERT_TRUE(std::filesystem::create_directory(folder));
    const std::optional<std::string> device = wholeDeviceHolding(folder);

    DiskProvider disks(std::make_unique<LinuxDiskSource>(), nullptr);
    SampleContext c;
    c.date = std::chrono::system_clock::now();
    c.instant = ContinuousClock::now();
    c.maxBaselineAge = std::chrono::minutes(1);
    disks.takeBaseline(c);
    const auto tracked = std::find_if(disks.devices().begin(), disks.devices().end(),
                                      [&](const DiskProvider::TrackedDevice& d) {
                                          return device && d.info.bsdName == *device && !d.info.isVirtual;
                                      });
    if (tracked == disks.devices().end()) {
        std::filesystem::remove_all(folder);
        GTEST_SKIP() << folder << " is not on a physical block device the disk reader tracks";
    }

    constexpr std::size_t written = 64 << 20;
    const bool synced = writeAndSync(folder / "data", written);
    c.instant += std::chrono::seconds(1);  // the rates are then the bytes of the window
    const std::optional<sampling::DisksSample> s = disks.sample(c);
    std::filesystem::remove_all(folder);
    ASSERT_TRUE(synced);
    ASSERT_TRUE(s);

    const auto sample = std::find_if(s->devices.begin(), s->devices.end(),
                                     [&](const sampling::DiskDeviceSample& d) { return d.id == *device; });
    ASSERT_NE(sample, s->devices.end()) << *device;
    ASSERT_TRUE(sample->rates);
    EXPECT_GE(sample->rates->writeBytesPerSecond, static_cast<double>(written)) << *device;
    EXPECT_GE(s->total.writeBytesPerSecond, static_cast<double>(written));
}

}  // namespace linux_disk_reader_real_time_tests
}  // namespace varnel
