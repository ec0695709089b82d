/*
 * Tests GPUProvider against a fake GPUSource and GPUDevice whose answers live in a DeviceState, a
 * presence flag and a search counter that the test owns, so each test can change them between
 * reads. Each test calls sample with contexts from at(), moving the clock forward. The checks
 * cover how percentages become fractions, that figures left unset are not kept from an earlier
 * read, and how the model text and core count are cleaned. They also cover the 60-second gap
 * between searches while no device is held, and how a device whose statistics stop is released.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Core/Readers/GPUProvider.h"

namespace varnel {
namespace gpu_provider_tests {

using std::chrono::seconds;

/// What the fake device answers; shared with the test so it can change between reads.
struct DeviceState {
    std::optional<GPUStatistics> statistics;  // nullopt: the device gives none any more
    GPUDescription description;
    // Counts FakeDevice destructions, so a test can see when the provider lets its device go.
    int released = 0;
};

class FakeDevice final : public GPUDevice {
public:
    explicit FakeDevice(DeviceState* state) : state_(state) {}
    ~FakeDevice() override { ++state_->released; }
    bool readStatistics(GPUStatistics& statistics) override {
        // Returning false here simulates a device that stops reporting; the provider is then
        // expected to release it.
        if (!state_->statistics) return false;
        statistics = *state_->statistics;
        return true;
    }
    GPUDescription describe() override { return state_->description; }

private:
    DeviceState* state_;
};

class FakeGPUSource final : public GPUSource {
public:
    FakeGPUSource(DeviceState* device, bool* present, int* searches)
        : device_(device), present_(present), searches_(searches) {}
    // Every search is counted, including ones that find nothing. Each device found shares the same
    // DeviceState, so edits the test makes to it reach the device the provider holds.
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

// Date and instant move by the same number of seconds, so one argument places a sample on both
// clocks.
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
    // Declared after the fields it points into, so it is destroyed first and the device destructor
    // still writes into a live DeviceState.
    GPUProvider provider{std::make_unique<FakeGPUSource>(&device, &present, &searches)};
};

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double infinity = std::numeric_limits<double>::infinity();

TEST_F(GPUProviderTest, UtilizationsMustBeFiniteWithin0To100Percent) {
    struct Case {
        std::optional<double> percent;
        std::optional<double> fraction;
    };
    const Case cases[] = {
        {100.0, 1.0},
        {40.0, 0.4},
        {0.0, 0.0},
        {62.5, 0.625},
        {100.5, std::nullopt},
        {-1.0, std::nullopt},
        {101.0, std::nullopt},
        {nan, std::nullopt},
        {infinity, std::nullopt},
        {-infinity, std::nullopt},
        {std::nullopt, std::nullopt},
    };
    device.description.model = "Fake GPU";
    for (const Case& c : cases) {
        // The same percent goes to all three utilizations and memory is left absent, so one case
        // checks every conversion.
        device.statistics = GPUStatistics{c.percent, c.percent, c.percent, std::nullopt, std::nullopt};
        const std::optional<sampling::GPUSample> s = provider.sample(at(0));
        ASSERT_TRUE(s);
        // The percent labels a failure, with -999 shown when it is absent. Values are divided by
        // 100 (62.5 gives 0.625), and anything outside 0 to 100 or not finite gives no figure.
        EXPECT_EQ(s->deviceUtilization, c.fraction) << c.percent.value_or(-999);
        EXPECT_EQ(s->rendererUtilization, c.fraction) << c.percent.value_or(-999);
        EXPECT_EQ(s->tilerUtilization, c.fraction) << c.percent.value_or(-999);
    }
    EXPECT_EQ(searches, 1);  // the device is held across reads

    // Memory figures pass as given, each absent on its own.
    device.statistics = GPUStatistics{50.0, std::nullopt, std::nullopt, 1'234'567'890'123, std::nullopt};
    const std::optional<sampling::GPUSample> s = provider.sample(at(1));
    // 1,234,567,890,123 is above 32 bits and must pass through unchanged.
    EXPECT_EQ(s->memoryInUse, 1'234'567'890'123U);
    EXPECT_FALSE(s->memoryAllocated);
    EXPECT_EQ(s->deviceUtilization, 0.5);
    EXPECT_FALSE(s->rendererUtilization);
}

TEST_F(GPUProviderTest, FiguresADeviceLeavesUnsetAreAbsentNotStale) {
    // A device that sets only what it read this time: the previous read's figures must not stay.
    class Partial final : public GPUDevice {
    public:
        explicit Partial(int* reads) : reads_(reads) {}
        bool readStatistics(GPUStatistics& statistics) override {
            // Post-increment means only the first read sets fields. Later reads succeed without
            // touching the struct, so the second sample is empty only if the provider hands in
            // fresh statistics each time.
            if ((*reads_)++ == 0) {
                statistics.deviceUtilization = 30.0;
                statistics.memoryInUse = 4096;
            }
            return true;
        }
        GPUDescription describe() override { return {}; }

    private:
        int* reads_;
    };
    class Source final : public GPUSource {
    public:
        explicit Source(int* reads) : reads_(reads) {}
        std::unique_ptr<GPUDevice> findAccelerator() override { return std::make_unique<Partial>(reads_); }

    private:
        int* reads_;
    };
    int reads = 0;
    GPUProvider reader(std::make_unique<Source>(&reads));
    EXPECT_EQ(reader.sample(at(0))->memoryInUse, 4096U);
    const std::optional<sampling::GPUSample> second = reader.sample(at(1));
    EXPECT_FALSE(second->deviceUtilization);
    EXPECT_FALSE(second->memoryInUse);
}

TEST_F(GPUProviderTest, ModelAndCoreCountOfTheDeviceFound) {
    struct Case {
        std::optional<std::string> model;
        std::optional<std::string> modelText;
        std::optional<std::int64_t> coreCount;
        std::optional<std::int64_t> cores;
    };
    const Case cases[] = {
        {"Example GPU", "Example GPU", 12, 12},
        {std::string("GPU\0x", 5), "GPU", 1, 1},  // a C buffer ends at its first zero byte
        {"G\xFF", "G\xEF\xBF\xBD", 0, std::nullopt},
        {std::string("\0x", 2), std::nullopt, -8, std::nullopt},
        {"", std::nullopt, std::nullopt, std::nullopt},
        {std::nullopt, std::nullopt, std::nullopt, std::nullopt},
    };
    // An embedded zero cuts the model at that byte, and the invalid byte 0xFF becomes the UTF-8
    // replacement character. An empty model or one that starts with a zero byte gives no model,
    // and a core count of zero or below gives no count.
    for (const Case& c : cases) {
        // Fresh state, flag and counter per case, so each reader searches and finds its own
        // device.
        DeviceState state;
        // Empty but present statistics make the read succeed, so the device is kept and its
        // description is used.
        state.statistics = GPUStatistics{};
        state.description = {c.model, c.coreCount};
        bool found = true;
        int count = 0;
        GPUProvider reader(std::make_unique<FakeGPUSource>(&state, &found, &count));
        const std::optional<sampling::GPUSample> s = reader.sample(at(0));
        ASSERT_TRUE(s);
        EXPECT_EQ(s->model, c.modelText);
        EXPECT_EQ(s->coreCount, c.cores);
    }
}

// The searches at 0, 30 and 59 s give a count of 1, and 60 s gives 2. The gap is measured from the
// last search and a gap of exactly 60 s is enough.
TEST_F(GPUProviderTest, SearchesAtMostEverySixtySecondsWhileNoneIsFound) {
    present = false;
    const std::optional<sampling::GPUSample> first = provider.sample(at(0));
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
    device.description.model = "Found";
    device.statistics = GPUStatistics{.deviceUtilization = 25.0};
    EXPECT_FALSE(provider.sample(at(100))->deviceUtilization);  // 40 s after the last search
    EXPECT_EQ(searches, 2);
    const std::optional<sampling::GPUSample> s = provider.sample(at(120));
    EXPECT_EQ(searches, 3);
    EXPECT_EQ(s->deviceUtilization, 0.25);
    EXPECT_EQ(s->model, "Found");
    // 380 s after the search that found the device, no search happens while it is held.
    provider.sample(at(500));
    EXPECT_EQ(searches, 3);  // never while one is held
}

TEST_F(GPUProviderTest, ADeviceWhoseStatisticsVanishIsLetGo) {
    device.description.model = "Kept model";
    device.statistics = GPUStatistics{.deviceUtilization = 50.0};
    EXPECT_EQ(provider.sample(at(0))->deviceUtilization, 0.5);

    // With statistics gone, readStatistics returns false on the next sample.
    device.statistics.reset();
    const std::optional<sampling::GPUSample> s = provider.sample(at(10));
    ASSERT_TRUE(s);
    EXPECT_FALSE(s->deviceUtilization);
    EXPECT_EQ(s->model, "Kept model");  // the last device's description stays
    // The device was destroyed exactly once, so the provider really gave up its unique_ptr.
    EXPECT_FALSE(provider.holdsDevice());
    EXPECT_EQ(device.released, 1);

    // The last search was at 0 s: the next one waits until 60 s.
    device.statistics = GPUStatistics{.deviceUtilization = 75.0};
    // 59 s have passed since the search at 0, so no search happens yet; the release at 10 s does
    // not restart the wait.
    EXPECT_FALSE(provider.sample(at(59))->deviceUtilization);
    EXPECT_EQ(searches, 1);
    EXPECT_EQ(provider.sample(at(60))->deviceUtilization, 0.75);
    EXPECT_EQ(searches, 2);
}

TEST_F(GPUProviderTest, ASearchThatFindsNothingKeepsTheLastDescription) {
    device.description = {"Old", 8};
    device.statistics = GPUStatistics{};
    provider.sample(at(0));
    device.statistics.reset();
    provider.sample(at(1));  // let go
    present = false;
    // 61 s after the search at 0 a new search runs and finds nothing, yet the description read at
    // 0 is still reported.
    const std::optional<sampling::GPUSample> s = provider.sample(at(61));
    EXPECT_EQ(searches, 2);
    EXPECT_EQ(s->model, "Old");
    EXPECT_EQ(s->coreCount, 8);
}

}  // namespace gpu_provider_tests
}  // namespace varnel
