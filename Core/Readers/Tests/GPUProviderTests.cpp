#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Core/Readers/GPUProvider.h"

namespace varnel {
namespace {

using std::chrono::seconds;

/// What the fake device answers; shared with the test so it can change between reads.
struct DeviceState {
    std::optional<PropertyDictionary> statistics;  // nullopt: missing or not a dictionary
    std::optional<PropertyValue> model;
    std::optional<PropertyValue> coreCount;
    int released = 0;
};

class FakeDevice final : public GPUDevice {
public:
    explicit FakeDevice(DeviceState* state) : state_(state) {}
    ~FakeDevice() override { ++state_->released; }
    const PropertyDictionary* readStatistics() override {
        return state_->statistics ? &*state_->statistics : nullptr;
    }
    std::optional<PropertyValue> searchProperty(std::string_view key) override {
        if (key == GPUPropertyKey::model) return state_->model;
        if (key == GPUPropertyKey::coreCount) return state_->coreCount;
        return std::nullopt;
    }

private:
    DeviceState* state_;
};

class FakeGPUSource final : public GPUSource {
public:
    FakeGPUSource(DeviceState* device, bool* present, int* searches)
        : device_(device), present_(present), searches_(searches) {}
    std::unique_ptr<GPUDevice> findAccelerator() override {
        ++*searches_;
        if (!*present_) return nullptr;
        return std::make_unique<FakeDevice>(device_);
    }

private:
    DeviceState* device_;
    bool* present_;
    int* searches_;
};

SampleContext at(int second) {
    SampleContext c;
    c.date = Date(seconds(1'800'000'000 + second));
    c.instant = ContinuousInstant(seconds(500 + second));
    return c;
}

struct GPUProviderTest : ::testing::Test {
    DeviceState device;
    bool present = true;
    int searches = 0;
    GPUProvider provider{std::make_unique<FakeGPUSource>(&device, &present, &searches)};
};

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double infinity = std::numeric_limits<double>::infinity();

TEST_F(GPUProviderTest, UtilizationsMustBeNonBooleanNumbersWithin0To100) {
    struct Case {
        PropertyValue value;
        std::optional<double> fraction;
    };
    const Case cases[] = {
        {std::int64_t{100}, 1.0},
        {std::int64_t{40}, 0.4},
        {std::int64_t{0}, 0.0},
        {62.5, 0.625},
        {100.5, std::nullopt},
        {-1.0, std::nullopt},
        {std::int64_t{-1}, std::nullopt},
        {std::int64_t{101}, std::nullopt},
        {nan, std::nullopt},
        {infinity, std::nullopt},
        {true, std::nullopt},
        {std::string("50"), std::nullopt},
        {std::monostate{}, std::nullopt},
    };
    device.model = std::string("Fake GPU");
    for (const Case& c : cases) {
        device.statistics = PropertyDictionary{{"Device Utilization %", c.value},
                                               {"Renderer Utilization %", c.value},
                                               {"Tiler Utilization %", c.value}};
        const std::optional<GPUSample> s = provider.sample(at(0));
        ASSERT_TRUE(s);
        EXPECT_EQ(s->deviceUtilization, c.fraction) << c.value.index();
        EXPECT_EQ(s->rendererUtilization, c.fraction) << c.value.index();
        EXPECT_EQ(s->tilerUtilization, c.fraction) << c.value.index();
    }
    EXPECT_EQ(searches, 1);  // the device is held across reads
}

TEST_F(GPUProviderTest, MemoryFiguresMustBeWholeNonNegativeNumbers) {
    struct Case {
        PropertyValue value;
        std::optional<std::uint64_t> bytes;
    };
    const Case cases[] = {
        {std::int64_t{0}, 0},
        {std::int64_t{1'234'567'890'123}, 1'234'567'890'123},
        {std::int64_t{-5}, std::nullopt},
        {4096.0, std::nullopt},  // a floating-point number is not a byte count
        {true, std::nullopt},
        {std::string("4096"), std::nullopt},
    };
    for (const Case& c : cases) {
        device.statistics =
            PropertyDictionary{{"In use system memory", c.value}, {"Alloc system memory", c.value}};
        const std::optional<GPUSample> s = provider.sample(at(0));
        EXPECT_EQ(s->memoryInUse, c.bytes) << c.value.index();
        EXPECT_EQ(s->memoryAllocated, c.bytes) << c.value.index();
        EXPECT_FALSE(s->deviceUtilization);
    }
}

TEST_F(GPUProviderTest, ModelAndCoreCountOfTheDeviceFound) {
    struct Case {
        std::optional<PropertyValue> model;
        std::optional<std::string> modelText;
        std::optional<PropertyValue> coreCount;
        std::optional<std::int64_t> cores;
    };
    const Case cases[] = {
        {std::string("Example GPU"), "Example GPU", std::int64_t{12}, 12},
        {PropertyData{{'G', 'P', 'U', 0, 'x'}}, "GPU", 10.0, 10},
        {PropertyData{{'G', 0xFF}}, "G\xEF\xBF\xBD", true, std::nullopt},
        {PropertyData{{0, 'x'}}, std::nullopt, std::string("8"), std::nullopt},
        {std::string(), std::nullopt, std::nullopt, std::nullopt},
        {std::int64_t{7}, std::nullopt, std::nullopt, std::nullopt},
        {std::nullopt, std::nullopt, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        DeviceState state;
        state.statistics = PropertyDictionary{};
        state.model = c.model;
        state.coreCount = c.coreCount;
        bool found = true;
        int count = 0;
        GPUProvider reader(std::make_unique<FakeGPUSource>(&state, &found, &count));
        const std::optional<GPUSample> s = reader.sample(at(0));
        ASSERT_TRUE(s);
        EXPECT_EQ(s->model, c.modelText);
        EXPECT_EQ(s->coreCount, c.cores);
    }
}

TEST_F(GPUProviderTest, SearchesAtMostEverySixtySecondsWhileNoneIsFound) {
    present = false;
    const std::optional<GPUSample> first = provider.sample(at(0));
    ASSERT_TRUE(first);  // always a sample
    EXPECT_FALSE(first->deviceUtilization);
    EXPECT_FALSE(first->model);
    EXPECT_EQ(first->timestamp, at(0).date);
    provider.sample(at(30));
    provider.sample(at(59));
    EXPECT_EQ(searches, 1);
    provider.sample(at(60));
    EXPECT_EQ(searches, 2);

    present = true;
    device.model = std::string("Found");
    device.statistics = PropertyDictionary{{"Device Utilization %", std::int64_t{25}}};
    EXPECT_FALSE(provider.sample(at(100))->deviceUtilization);  // 40 s after the last search
    EXPECT_EQ(searches, 2);
    const std::optional<GPUSample> s = provider.sample(at(120));
    EXPECT_EQ(searches, 3);
    EXPECT_EQ(s->deviceUtilization, 0.25);
    EXPECT_EQ(s->model, "Found");
    provider.sample(at(500));
    EXPECT_EQ(searches, 3);  // never while one is held
}

TEST_F(GPUProviderTest, ADeviceWhoseStatisticsVanishIsLetGo) {
    device.model = std::string("Kept model");
    device.statistics = PropertyDictionary{{"Device Utilization %", std::int64_t{50}}};
    EXPECT_EQ(provider.sample(at(0))->deviceUtilization, 0.5);

    device.statistics.reset();
    const std::optional<GPUSample> s = provider.sample(at(10));
    ASSERT_TRUE(s);
    EXPECT_FALSE(s->deviceUtilization);
    EXPECT_EQ(s->model, "Kept model");  // the last device's description stays
    EXPECT_FALSE(provider.holdsDevice());
    EXPECT_EQ(device.released, 1);

    // The last search was at 0 s: the next one waits until 60 s.
    device.statistics = PropertyDictionary{{"Device Utilization %", std::int64_t{75}}};
    EXPECT_FALSE(provider.sample(at(59))->deviceUtilization);
    EXPECT_EQ(searches, 1);
    EXPECT_EQ(provider.sample(at(60))->deviceUtilization, 0.75);
    EXPECT_EQ(searches, 2);
}

TEST_F(GPUProviderTest, ASearchThatFindsNothingKeepsTheLastDescription) {
    device.model = std::string("Old");
    device.coreCount = std::int64_t{8};
    device.statistics = PropertyDictionary{};
    provider.sample(at(0));
    device.statistics.reset();
    provider.sample(at(1));  // let go
    present = false;
    const std::optional<GPUSample> s = provider.sample(at(61));
    EXPECT_EQ(searches, 2);
    EXPECT_EQ(s->model, "Old");
    EXPECT_EQ(s->coreCount, 8);
}

}  // namespace
}  // namespace varnel
