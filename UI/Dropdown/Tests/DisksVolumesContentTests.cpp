/*
 * Tests the volume list content built from a DisksViewModel under a US English locale. It covers
 * the empty and count texts, each volume's used fraction, percentage text and bar colour, and each
 * entry's symbol, badge, free text and purgeable line. Expected strings are written with ␣ and
 * passed through narrow before they are compared.
 */
#include "UI/Dropdown/DisksVolumesContent.h"

#include <gtest/gtest.h>

#include <limits>
#include "Foundation/LocaleSource.h"
#include "UI/Dropdown/Tests/Support/NarrowSpace.h"
#include "UI/Values/VNColor.h"
#include "UI/ViewModels/DisksViewModel.h"

namespace varnel {
namespace disks_volumes_content_tests {

using testing::narrow;

// Builds an ext4 volume whose name equals its id, internal and not the boot volume unless told
// otherwise.
VolumeInfo volume(std::string id, double total, double available, bool boot = false, bool internal = true) {
    VolumeInfo info;
    info.id = id;
    info.name = id;
    info.totalBytes = total;
    info.availableBytes = available;
    info.isInternal = internal;
    info.isBoot = boot;
    info.fileSystem = "ext4";
    return info;
}

class DisksVolumesContentTest : public ::testing::Test {
protected:
    void SetUp() override { LocaleSource::current().setLocale("en_US"); }
    DisksViewModel model;
};

// Before data, the empty text reads No data yet and the count stays empty even when a volume is
// present. With data and an empty list, the text switches to No volumes.
TEST_F(DisksVolumesContentTest, EmptyAndCountTexts) {
    EXPECT_EQ(disksVolumesContent(model).emptyText, "No data yet");
    EXPECT_EQ(disksVolumesContent(model).count, "");
    model.setVolumes({volume("/", 100, 50)});
    EXPECT_EQ(disksVolumesContent(model).count, "") << "no count before data";
    model.setHasData(true);
    EXPECT_EQ(disksVolumesContent(model).count, "1 volume");
    EXPECT_FALSE(disksVolumesContent(model).emptyText);
    model.setVolumes({});
    EXPECT_EQ(disksVolumesContent(model).emptyText, "No volumes");
    EXPECT_EQ(disksVolumesContent(model).count, "");
}

TEST_F(DisksVolumesContentTest, UsedFractionPercentAndBarColour) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* name;
        double total;
        double available;
        double fraction;
        const char* text;
        AdaptiveColor color;
        std::optional<double> used = std::nullopt;
    };
    // Without usedBytes the fraction is (total − available) / total, and it must be strictly above
    // 0.9 to turn the bar to the warning colour: 900 / 1000 stays in the disks colour, 901 / 1000
    // does not. A zero or negative total, or unknown free space, reads 0. With usedBytes the
    // fraction is used / (used + available), so 300 / 950 ≈ 0.316, shown as 32 %.
    const Case cases[] = {
        {"exactly 0.9: disks colour", 1'000, 100, 0.9, "90␣%", VNColor::disks},
        {"above 0.9: warning", 1'000, 99, 0.901, "90␣%", VNColor::warning},
        {"full", 1'000, 0, 1, "100␣%", VNColor::warning},
        {"total 0 reads 0 %", 0, 0, 0, "0␣%", VNColor::disks},
        {"negative total reads 0 %", -5, 10, 0, "0␣%", VNColor::disks},
        {"unknown free space reads 0 %", 1'000, nan, 0, "0␣%", VNColor::disks},
        // df's share: 5 % of the blocks kept for root count neither as used nor as available.
        {"root's reserve left out", 1'000, 650, 300.0 / 950, "32␣%", VNColor::disks, 300},
        {"full for users, reserve left", 1'000, 0, 1, "100␣%", VNColor::warning, 950},
    };
    for (const Case& c : cases) {
        // Labels every failing check inside the loop with the case's name.
        SCOPED_TRACE(c.name);
        VolumeInfo info = volume("/", c.total, c.available);
        info.usedBytes = c.used;
        model.setVolumes({info});
        auto shown = disksVolumesContent(model).volumes.at(0);
        EXPECT_DOUBLE_EQ(shown.usedFraction, c.fraction);
        EXPECT_EQ(shown.usedText, narrow(c.text));
        EXPECT_EQ(shown.barColor, c.color);
    }
}

TEST_F(DisksVolumesContentTest, EntryLines) {
    // The boot volume gets the internal drive symbol and the system badge. The external one has
    // neither a badge nor, below, the boot volume's lack of a purgeable line.
    auto boot = volume("/", 500'000'000'000, 123'000'000'000, true);
    auto external = volume("/media/usb", 64'000'000'000, 32'000'000'000, false, false);
    external.fileSystem = "vfat";
    external.purgeableBytes = 2'000'000'000;
    model.setHasData(true);
    model.setVolumes({boot, external});
    auto content = disksVolumesContent(model);
    EXPECT_EQ(content.count, "2 volumes");
    ASSERT_EQ(content.volumes.size(), 2u);
    EXPECT_EQ(content.volumes[0].symbol, "internaldrive");
    EXPECT_EQ(content.volumes[0].badge, "system");
    EXPECT_EQ(content.volumes[0].freeText, narrow("123␣GB free of 500␣GB · ext4"));
    EXPECT_FALSE(content.volumes[0].purgeable);
    EXPECT_FALSE(content.volumes[0].purgeableHelp);
    EXPECT_EQ(content.volumes[1].symbol, "externaldrive");
    EXPECT_FALSE(content.volumes[1].badge);
    // 32 GB and 64 GB read with one decimal, while 123 GB and 500 GB above read with none.
    EXPECT_EQ(content.volumes[1].freeText, narrow("32.0␣GB free of 64.0␣GB · vfat"));
    EXPECT_EQ(content.volumes[1].purgeable, narrow("Purgeable: 2.0␣GB"));
    // Only the volume with purgeable bytes gets the purgeable line and its help.
    EXPECT_TRUE(content.volumes[1].purgeableHelp);
}

TEST_F(DisksVolumesContentTest, FileSystemNamesAreNotTakenForPlaceholders) {
    auto odd = volume("/x", 1'000, 500);
    odd.fileSystem = "%@";
    model.setVolumes({odd});
    // The file system name is printed as it stands, even when it contains a percent sequence.
    EXPECT_EQ(disksVolumesContent(model).volumes[0].freeText, narrow("500␣B free of 1.0␣KB · %@"));
}

}  // namespace disks_volumes_content_tests
}  // namespace varnel
