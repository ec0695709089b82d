/*
 * Checks the memory view model: which writes announce, what a new model holds, and how used bytes
 * and the used fraction are derived. Used bytes sum app, wired and compressed memory, leave cached
 * and free memory out, and are divided by the total only when the total is a positive number. The
 * derived values announce only when a write changes one of their inputs.
 */
#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <vector>
#include "UI/Values/SampleHistory.h"
#include "UI/ViewModels/MemoryViewModel.h"
#include "UI/ViewModels/Tests/Support/WriteCases.h"

namespace varnel {
namespace memory_view_model_tests {

using testing::announcementsOf;
using testing::expectAnnouncements;
using testing::writeCase;

// NaN never equals itself, so NaN written over NaN announces.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
// Bytes in one gibibyte, 2^30.
constexpr double GiB = 1024.0 * 1024.0 * 1024.0;

TEST(MemoryViewModel, AnnouncesOnlyWritesThatDiffer) {
    using Model = MemoryViewModel;
    using Bytes = std::optional<double>;
    // An empty live history entry, written over itself below, is still expected to announce once.
    const Model::History history{{HistoryRange::live, MemoryHistory{}}};

    // Each case gives a label, getter and setter, a first value, a second value and the
    // announcements expected for writing the second.
    const std::vector<testing::WriteCase<Model>> cases{
        writeCase<Model>("hasData set", VARNEL_PROPERTY(hasData, setHasData), false, true, 1),
        writeCase<Model>("totalBytes equal", VARNEL_PROPERTY(totalBytes, setTotalBytes), 16 * GiB, 16 * GiB,
                         0),
        writeCase<Model>("appBytes differs", VARNEL_PROPERTY(appBytes, setAppBytes), 4 * GiB, 4 * GiB + 1, 1),
        writeCase<Model>("wiredBytes NaN", VARNEL_PROPERTY(wiredBytes, setWiredBytes), nan, nan, 1),
        writeCase<Model>("compressedBytes equal", VARNEL_PROPERTY(compressedBytes, setCompressedBytes), 1.0,
                         1.0, 0),
        writeCase<Model>("cachedBytes differs", VARNEL_PROPERTY(cachedBytes, setCachedBytes), 0.0, 1.0, 1),
        writeCase<Model>("freeBytes equal", VARNEL_PROPERTY(freeBytes, setFreeBytes), 2.0, 2.0, 0),
        writeCase<Model>("pressure none over none", VARNEL_PROPERTY(pressure, setPressure), Bytes{}, Bytes{},
                         0),
        writeCase<Model>("pressure value over none", VARNEL_PROPERTY(pressure, setPressure), Bytes{},
                         Bytes{0.2}, 1),
        writeCase<Model>("pressureLevel equal", VARNEL_PROPERTY(pressureLevel, setPressureLevel),
                         PressureLevel::warning, PressureLevel::warning, 0),
        writeCase<Model>("pressureLevel differs", VARNEL_PROPERTY(pressureLevel, setPressureLevel),
                         PressureLevel::normal, PressureLevel::critical, 1),
        writeCase<Model>("swapUsedBytes none over none", VARNEL_PROPERTY(swapUsedBytes, setSwapUsedBytes),
                         Bytes{}, Bytes{}, 0),
        writeCase<Model>("swapUsedBytes value over none", VARNEL_PROPERTY(swapUsedBytes, setSwapUsedBytes),
                         Bytes{}, Bytes{GiB}, 1),
        writeCase<Model>("swapTotalBytes equal", VARNEL_PROPERTY(swapTotalBytes, setSwapTotalBytes),
                         Bytes{GiB}, Bytes{GiB}, 0),
        writeCase<Model>("processes equal", VARNEL_PROPERTY(processes, setProcesses),
                         makeProcessList({{.pid = 1, .name = "x", .value = GiB}}),
                         makeProcessList({{.pid = 1, .name = "x", .value = GiB}}), 0),
        writeCase<Model>("processes bundle differs", VARNEL_PROPERTY(processes, setProcesses),
                         makeProcessList({{.pid = 1, .name = "x", .value = GiB}}),
                         makeProcessList({{.pid = 1, .name = "x", .desktopFileID = "org.x", .value = GiB}}),
                         1),
        writeCase<Model>("history with identical content", VARNEL_PROPERTY(history, setHistory), history,
                         history, 1),
        writeCase<Model>("liveWindow equal", VARNEL_PROPERTY(liveWindow, setLiveWindow), 120.0, 120.0, 0),
        writeCase<Model>("selectedRange differs", VARNEL_PROPERTY(selectedRange, setSelectedRange),
                         HistoryRange::live, HistoryRange::hour, 1),
    };
    expectAnnouncements(cases);
}

TEST(MemoryViewModel, StartsEmpty) {
    const MemoryViewModel model;
    EXPECT_FALSE(model.hasData());
    // With nothing set, used bytes and the used fraction are both 0.
    EXPECT_EQ(model.usedBytes(), 0);
    EXPECT_EQ(model.usedFraction(), 0);
    EXPECT_EQ(model.pressure(), std::nullopt);
    EXPECT_EQ(model.pressureLevel(), PressureLevel::normal);
    EXPECT_EQ(model.swapUsedBytes(), std::nullopt);
    // A new model has no process list at all, not an empty one.
    EXPECT_EQ(model.processes(), nullptr);
    EXPECT_EQ(model.liveWindow(), 120);
    EXPECT_EQ(model.selectedRange(), HistoryRange::live);
    const MemoryHistory live = model.live();
    // Both live series exist from the start, each empty and sized for one sample.
    for (const SharedSeries& series : {live.used, live.pressure}) {
        ASSERT_NE(series, nullptr);
        EXPECT_EQ(series->count(), 0u);
        EXPECT_EQ(dynamic_cast<const SampleHistory&>(*series).capacity(), 1u);
    }
}

// Used bytes are app + wired + compressed: 4 + 2 + 1 = 7 GiB, and 7/16 gives 0.4375; a zero, NaN
// or negative total gives a fraction of 0 instead of a division.
TEST(MemoryViewModel, UsedBytesAndFraction) {
    const struct {
        double total;
        double usedFraction;
    } cases[] = {
        {16 * GiB, 0.4375},
        {0, 0},    // no total
        {nan, 0},  // a total that is not a number
        {-GiB, 0},
    };
    for (const auto& c : cases) {
        MemoryViewModel model;
        model.setAppBytes(4 * GiB);
        model.setWiredBytes(2 * GiB);
        model.setCompressedBytes(1 * GiB);
        model.setCachedBytes(3 * GiB);  // not used memory
        model.setFreeBytes(5 * GiB);
        // The total is set after the parts, so each row differs only in it.
        model.setTotalBytes(c.total);
        EXPECT_EQ(model.usedBytes(), 7 * GiB);
        EXPECT_EQ(model.usedFraction(), c.usedFraction) << c.total;
    }

    // Compressed bytes feed both derived values, so writing them announces to a reader of the
    // fraction; cached bytes feed neither, so readers of used bytes hear nothing.
    MemoryViewModel model;
    model.setTotalBytes(16 * GiB);
    EXPECT_EQ(announcementsOf([&] { (void)model.usedFraction(); }, [&] { model.setCompressedBytes(GiB); }),
              1);
    EXPECT_EQ(announcementsOf([&] { (void)model.usedBytes(); }, [&] { model.setCachedBytes(GiB); }), 0);
}

}  // namespace memory_view_model_tests
}  // namespace varnel
