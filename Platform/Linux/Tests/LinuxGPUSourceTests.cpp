#include <gtest/gtest.h>

#include "Core/Readers/GPUProvider.h"
#include "Platform/Linux/LinuxGPUSource.h"
#include "Platform/Linux/Tests/Support/FixtureTree.h"

namespace varnel {
namespace linux_gpu_source_tests {

using std::chrono::seconds;
using test::FixtureTree;

SampleContext at(int second) {
    SampleContext c;
    c.date = Date(seconds(1'800'000'000 + second));
    c.instant = ContinuousInstant(seconds(10 + second));
    return c;
}

TEST(LinuxGPUSourceTests, TheFirstCardWithAUtilisation) {
    FixtureTree tree("gpu");
    GPUProvider provider(std::make_unique<LinuxGPUSource>(tree.root()));
    std::optional<sampling::GPUSample> s = provider.sample(at(0));
    ASSERT_TRUE(s);
    // card0 gives no utilisation; card1-DP-1 is a connector, not a card.
    EXPECT_EQ(s->model, "Example GPU 15bf");
    EXPECT_FALSE(s->coreCount);
    EXPECT_EQ(s->deviceUtilization, 0.37);
    EXPECT_FALSE(s->rendererUtilization);
    EXPECT_FALSE(s->tilerUtilization);
    EXPECT_EQ(s->memoryInUse, 123456789U);
    EXPECT_FALSE(s->memoryAllocated);

    tree.write("sys/class/drm/card1/device/gpu_busy_percent", "100\n");
    tree.write("sys/class/drm/card1/device/mem_info_gtt_used", "oops\n");
    s = provider.sample(at(1));
    EXPECT_EQ(s->deviceUtilization, 1.0);
    EXPECT_FALSE(s->memoryInUse);
    tree.write("sys/class/drm/card1/device/mem_info_gtt_used", "42\n");
    s = provider.sample(at(1));
    EXPECT_EQ(s->memoryInUse, 42U);
    tree.write("sys/class/drm/card1/device/mem_info_gtt_used", "");
    EXPECT_FALSE(provider.sample(at(1))->memoryInUse);

    // A utilisation that cannot be read lets the card go; the search waits its 60 s.
    tree.write("sys/class/drm/card1/device/gpu_busy_percent", "");
    s = provider.sample(at(2));
    EXPECT_FALSE(s->deviceUtilization);
    EXPECT_EQ(s->model, "Example GPU 15bf");
    EXPECT_FALSE(provider.holdsDevice());
    tree.write("sys/class/drm/card1/device/gpu_busy_percent", "5\n");
    EXPECT_FALSE(provider.sample(at(59))->deviceUtilization);
    EXPECT_EQ(provider.sample(at(60))->deviceUtilization, 0.05);
}

TEST(LinuxGPUSourceTests, NoCardOrNoDatabase) {
    FixtureTree none;
    EXPECT_EQ(LinuxGPUSource(none.root()).findAccelerator(), nullptr);

    FixtureTree tree("gpu");
    tree.remove("usr");
    std::unique_ptr<GPUDevice> device = LinuxGPUSource(tree.root()).findAccelerator();
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->describe(), GPUDescription{});
}

// A driver that gives no utilisation but its performance states (i915) still makes a device: the
// machine has a graphics processor, whose model the sample names and whose figures stay absent. It
// goes once its current state cannot be read, as a card with a utilisation goes.
TEST(LinuxGPUSourceTests, ACardWithOnlyPerformanceStatesIsADeviceWithoutFigures) {
    FixtureTree tree("gpu");
    tree.remove("sys/class/drm/card1");
    tree.write("sys/class/drm/card0/gt_act_freq_mhz", "300\n");
    tree.write("sys/class/drm/card0/gt_RPn_freq_mhz", "300\n");
    tree.write("sys/class/drm/card0/gt_RP0_freq_mhz", "1100\n");
    GPUProvider provider(std::make_unique<LinuxGPUSource>(tree.root()));
    std::optional<sampling::GPUSample> s = provider.sample(at(0));
    ASSERT_TRUE(s);
    EXPECT_EQ(s->model, "Example Integrated GPU");
    EXPECT_FALSE(s->deviceUtilization);
    EXPECT_FALSE(s->memoryInUse);
    EXPECT_TRUE(provider.holdsDevice());

    tree.write("sys/class/drm/card0/gt_act_freq_mhz", "");
    s = provider.sample(at(1));
    EXPECT_FALSE(provider.holdsDevice());

    // Neither a utilisation nor states: no device.
    FixtureTree bare("gpu");
    bare.remove("sys/class/drm/card1");
    EXPECT_EQ(LinuxGPUSource(bare.root()).findAccelerator(), nullptr);
}

TEST(LinuxGPUSourceTests, PCIDatabaseLookup) {
    const std::string_view database =
        "# comment\n"
        "1002  Example Graphics Vendor\n"
        "\t15bf  Example GPU 15bf\n"
        "\t\t1002 15bf  a subsystem\n"
        "\t15c8  Example GPU 15c8  \n"
        "1022  Other vendor\n"
        "\t15bf  Not this one\n"
        "C 00  Unclassified device\n"
        "\t00  Non-VGA\n";
    EXPECT_EQ(pciDeviceName(database, 0x1002, 0x15bf), "Example GPU 15bf");
    EXPECT_EQ(pciDeviceName(database, 0x1002, 0x15c8), "Example GPU 15c8");
    EXPECT_EQ(pciDeviceName(database, 0x1022, 0x15bf), "Not this one");
    EXPECT_FALSE(pciDeviceName(database, 0x1002, 0x1234));
    EXPECT_FALSE(pciDeviceName(database, 0x10de, 0x15bf));
    EXPECT_FALSE(pciDeviceName("", 0x1002, 0x15bf));
}

}  // namespace linux_gpu_source_tests
}  // namespace varnel
