/*
 * Checks that the disk sample's used share matches df on an ext4 volume that keeps a reserve for
 * root. The test makes a 64 MiB image with 5 % reserved in a fresh temporary folder and
 * loop-mounts it inside `inMountNamespace`. It then reads `statvfsSpace` twice, on the empty
 * volume and after writing 20 MiB. Each time it checks used bytes, available bytes and the
 * rounded-up percent against `df`. The lambda returns the collected mismatch lines, so an empty
 * text passes. When `inMountNamespace` gives no result, the test skips with the reason left in
 * `why`.
 */
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "Core/Samples/DisksSample.h"
#include "Foundation/Tests/Support/MountNamespace.h"
#include "Platform/Linux/LinuxDiskSource.h"

namespace varnel {
namespace linux_volume_fill_tests {

namespace fs = std::filesystem;

// The standard output of `command`, run by the shell.
std::string output(const std::string& command) {
    // Stays empty when `popen` fails, so a missing command shows up as a parse of nothing.
    std::string text;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[256];
        // Each `fgets` reads at most 255 characters, so a longer line arrives in pieces that the
        // loop joins back together.
        while (std::fgets(buffer, sizeof buffer, pipe) != nullptr)
            text += buffer;
        ::pclose(pipe);
    }
    return text;
}

// On a fresh ext4 volume with 5 % of its blocks reserved for root, and again with a file in it, the
// volume's used share is the one df shows (df rounds up to whole percent): used ÷ (used + available),
// where used leaves out the free blocks root keeps. 1 − available ÷ total would count the reserve
// as used and show about 5 points more.
TEST(LinuxVolumeFill, UsedShareIsDfsOnExt4WithReservedBlocks) {
    if (std::system("command -v mkfs.ext4 >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "mkfs.ext4 is not installed";
    // `mkdtemp` rewrites the trailing XXXXXX in place, so `pattern` holds the created folder's
    // path afterwards.
    char pattern[] = "/tmp/varnel-volume-fill-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const fs::path folder = pattern;
    const fs::path image = folder / "ext4.img";
    const fs::path mountPoint = folder / "volume";
    fs::create_directories(mountPoint);
    // `truncate` makes a sparse 64 MiB file, `-F` lets `mkfs.ext4` format a regular file, and `-m
    // 5` reserves 5 % of the blocks for root.
    ASSERT_EQ(std::system(("truncate -s 64M '" + image.string() + "' && mkfs.ext4 -q -F -m 5 '" +
                           image.string() + "' >/dev/null 2>&1")
                              .c_str()),
              0);

    std::string why;
    const auto failure = inMountNamespace(
        [&]() -> std::string {
            if (std::system(
                    ("mount -o loop '" + image.string() + "' '" + mountPoint.string() + "' 2>/dev/null")
                        .c_str()) != 0)
                return "skip: loop devices are refused here (mount -o loop failed)";
            std::string failures;
            // Two passes: the empty volume, then 20 << 20 = 20,971,520 bytes written.
            for (const std::size_t filled : {std::size_t{0}, std::size_t{20} << 20}) {
                if (filled > 0) {
                    // `sync` flushes the write so that statvfs and `df` both see the allocated
                    // blocks.
                    std::ofstream(mountPoint / "filled", std::ios::binary) << std::string(filled, 'x');
                    ::sync();
                }
                const std::optional<VolumeSpace> space = statvfsSpace(mountPoint.string());
                // Without free bytes the reserve cannot be told apart from available space, so the
                // comparison has no meaning.
                if (!space || !space->freeBytes) return "statvfs gave no space";
                sampling::VolumeSample volume;
                volume.totalBytes = space->totalBytes;
                volume.availableBytes = space->availableBytes;
                volume.freeBytes = space->freeBytes;
                std::istringstream df(
                    output("df -B1 --output=used,avail,pcent '" + mountPoint.string() + "' | tail -n 1"));
                std::uint64_t used = 0, available = 0;
                int percent = -1;
                char sign = 0;
                // The last `df` line reads like "used avail pcent%": the percent goes into an int
                // and the trailing '%' into `sign`.
                df >> used >> available >> percent >> sign;
                const double shown = volume.usedFraction() * 100;
                std::ostringstream line;
                line << filled << " bytes written: df " << used << " used, " << available << " available, "
                     << percent << "%; ours " << volume.usedBytes() << ", " << volume.availableBytes << ", "
                     << shown << "%\n";
                // Guards the premise: if free bytes do not exceed available bytes, there is no
                // reserve and both formulas would agree.
                if (*space->freeBytes <= space->availableBytes)
                    failures += "no reserved blocks: " + line.str();
                // `ceil` matches df's rounding up, so 12.1 % must show as 13.
                if (used != volume.usedBytes() || available != volume.availableBytes ||
                    static_cast<int>(std::ceil(shown)) != percent)
                    failures += line.str();
            }
            std::system(("umount '" + mountPoint.string() + "'").c_str());
            return failures;
        },
        why);
    // Removes the image and mount point whether the run passed, failed or skipped.
    fs::remove_all(folder);
    if (!failure) GTEST_SKIP() << why;
    EXPECT_EQ(*failure, "");
}

}  // namespace linux_volume_fill_tests
}  // namespace varnel
