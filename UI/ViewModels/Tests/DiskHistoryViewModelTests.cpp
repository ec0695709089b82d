/*
 * Tests DiskHistoryViewModel, which records the long-range series each chart requests and whether
 * long ranges can be shown. range(chart) reports a chart's range only while the model is
 * available, its storage is usable and saving is enabled. select and closeCharts edit the
 * per-chart requests, and wanted derives the set of series keys from them. Switching saving off
 * empties both the requests and the saved spans. Other tests cover the default actions that do
 * nothing, which writes announce, and the retention and chart lookup helpers.
 */
#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>
#include <vector>
#include "UI/Values/SampleHistory.h"
#include "UI/ViewModels/DiskHistoryViewModel.h"
#include "UI/ViewModels/Tests/Support/WriteCases.h"

namespace varnel {
namespace disk_history_view_model_tests {

using testing::announcementsOf;
using testing::expectAnnouncements;
using testing::writeCase;
using Model = DiskHistoryViewModel;
using Key = Model::SeriesKey;
using Size = Model::Size;
using enum LongHistoryRange;

// A quiet NaN, unequal even to itself, so the NaN write interval announces.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

/// A model whose long ranges are shown.
void showLongRanges(Model& model) {
    // All three flags must be true for showsLongRanges. Storage is usable by default but is set
    // here anyway, so the helper does not depend on that default.
    model.setIsAvailable(true);
    model.setIsStorageUsable(true);
    model.setIsEnabled(true);
}

TEST(DiskHistoryViewModel, StartsDisconnected) {
    // A new model is neither available nor enabled. It keeps thirty days, has no size yet and a
    // write interval of 1800.
    const Model model;
    EXPECT_FALSE(model.isAvailable());
    EXPECT_TRUE(model.isStorageUsable());
    EXPECT_FALSE(model.isEnabled());
    EXPECT_EQ(model.retention(), Model::Retention::thirtyDays);
    EXPECT_EQ(model.size(), std::nullopt);
    EXPECT_EQ(model.writeInterval(), 1800);
    EXPECT_TRUE(model.typicalSize().empty());
    EXPECT_TRUE(model.requests().empty());
    EXPECT_TRUE(model.loaded().empty());
    EXPECT_TRUE(model.reading().empty());
    EXPECT_TRUE(model.saved().empty());
    EXPECT_FALSE(model.showsLongRanges());
    EXPECT_TRUE(model.wanted().empty());
    // The default actions can be called and change nothing.
    model.actions().setEnabled(true);
    model.actions().setRetention(Model::Retention::sevenDays);
    model.actions().refreshSize();
    model.actions().deleteAll();
    EXPECT_EQ(model.retention(), Model::Retention::thirtyDays);  // the action is not the setter
}

// Size kinds count as well as bytes: failed(4096) differs from bytes(4096), while two calculating
// values are equal. Request ids are compared in order. The loaded and saved maps announce on every
// write, even when the same map is written over itself.
TEST(DiskHistoryViewModel, AnnouncesOnlyWritesThatDiffer) {
    using OptionalSize = std::optional<Size>;
    const Model::Loaded loaded{{Key{"cpu.user", sevenDays}, Model::LongSeries{}}};
    const Model::Saved saved{{"cpu.user", emptySeries()}};
    const Model::SeriesKeySet reading{Key{"cpu.user", sevenDays}};

    const std::vector<testing::WriteCase<Model>> cases{
        writeCase<Model>("isAvailable set", VARNEL_PROPERTY(isAvailable, setIsAvailable), false, true, 1),
        writeCase<Model>("isStorageUsable equal", VARNEL_PROPERTY(isStorageUsable, setIsStorageUsable), true,
                         true, 0),
        writeCase<Model>("isEnabled equal", VARNEL_PROPERTY(isEnabled, setIsEnabled), true, true, 0),
        writeCase<Model>("retention equal", VARNEL_PROPERTY(retention, setRetention),
                         Model::Retention::sevenDays, Model::Retention::sevenDays, 0),
        writeCase<Model>("retention differs", VARNEL_PROPERTY(retention, setRetention),
                         Model::Retention::sevenDays, Model::Retention::thirtyDays, 1),
        writeCase<Model>("size bytes 4096 over 4096", VARNEL_PROPERTY(size, setSize),
                         OptionalSize{Size::bytes(4096)}, OptionalSize{Size::bytes(4096)}, 0),
        writeCase<Model>("size failed 4096 over bytes 4096", VARNEL_PROPERTY(size, setSize),
                         OptionalSize{Size::bytes(4096)}, OptionalSize{Size::failed(4096)}, 1),
        writeCase<Model>("size none over none", VARNEL_PROPERTY(size, setSize), OptionalSize{},
                         OptionalSize{}, 0),
        writeCase<Model>("size calculating over calculating", VARNEL_PROPERTY(size, setSize),
                         OptionalSize{Size::calculating()}, OptionalSize{Size::calculating()}, 0),
        writeCase<Model>("writeInterval NaN", VARNEL_PROPERTY(writeInterval, setWriteInterval), nan, nan, 1),
        writeCase<Model>("typicalSize equal", VARNEL_PROPERTY(typicalSize, setTypicalSize),
                         Model::TypicalSizes{{Model::Retention::sevenDays, 100}},
                         Model::TypicalSizes{{Model::Retention::sevenDays, 100}}, 0),
        writeCase<Model>("requests equal", VARNEL_PROPERTY(requests, setRequests),
                         Model::Requests{{"cpu", {sevenDays, {"cpu.user"}}}},
                         Model::Requests{{"cpu", {sevenDays, {"cpu.user"}}}}, 0),
        writeCase<Model>("requests: ids in another order", VARNEL_PROPERTY(requests, setRequests),
                         Model::Requests{{"cpu", {sevenDays, {"cpu.user", "cpu.system"}}}},
                         Model::Requests{{"cpu", {sevenDays, {"cpu.system", "cpu.user"}}}}, 1),
        writeCase<Model>("reading the same members", VARNEL_PROPERTY(reading, setReading), reading, reading,
                         0),
        writeCase<Model>("loaded with identical content", VARNEL_PROPERTY(loaded, setLoaded), loaded, loaded,
                         1),
        writeCase<Model>("saved with identical content", VARNEL_PROPERTY(saved, setSaved), saved, saved, 1),
    };
    expectAnnouncements(cases);
}

TEST(DiskHistoryViewModel, RangeOfAChartNeedsTheLongRangesShown) {
    Model model;
    // select records the request even before long ranges are shown, but range() stays empty until
    // they are.
    model.select(sevenDays, "cpu", {"cpu.user", "cpu.system"});
    EXPECT_EQ(model.range("cpu"), std::nullopt);  // not connected yet
    showLongRanges(model);
    model.select(sevenDays, "cpu", {"cpu.user", "cpu.system"});
    EXPECT_EQ(model.range("cpu"), sevenDays);
    // A chart with no request has no range.
    EXPECT_EQ(model.range("memory"), std::nullopt);

    // Reading stops at the first false: an observer of a disconnected model is not told of the rest.
    Model disconnected;
    EXPECT_EQ(announcementsOf([&] { (void)disconnected.showsLongRanges(); },
                              [&] { disconnected.setIsStorageUsable(false); }),
              0);

    // With all three flags true, range() reads each of them. So switching saving off reaches its
    // reader and hides every chart's range.
    EXPECT_EQ(announcementsOf([&] { (void)model.range("cpu"); }, [&] { model.setIsEnabled(false); }), 1);
    EXPECT_EQ(model.range("cpu"), std::nullopt);
    EXPECT_EQ(model.range("memory"), std::nullopt);
}

TEST(DiskHistoryViewModel, SelectAnnouncesOnlyAChangedRequest) {
    Model model;
    showLongRanges(model);
    // Selects and returns the number of announcements a reader of requests received.
    const auto select = [&](std::optional<LongHistoryRange> range, const char* chart,
                            std::vector<std::string> ids) {
        return announcementsOf([&] { (void)model.requests(); }, [&] { model.select(range, chart, ids); });
    };
    EXPECT_EQ(select(thirtyDays, "cpu", {"cpu.user", "cpu.system"}), 1);
    EXPECT_EQ(select(thirtyDays, "cpu", {"cpu.user", "cpu.system"}), 0);  // the same request
    EXPECT_EQ(select(thirtyDays, "cpu", {"cpu.system", "cpu.user"}), 1);  // another order
    EXPECT_EQ(select(sevenDays, "cpu", {"cpu.system", "cpu.user"}), 1);   // another range
    EXPECT_EQ(select(std::nullopt, "memory", {}), 0);                     // no request to remove
    // Selecting no range for cpu removes its request, leaving none.
    EXPECT_EQ(select(std::nullopt, "cpu", {}), 1);
    EXPECT_TRUE(model.requests().empty());

    model.select(sevenDays, "cpu", {"cpu.user"});
    // closeCharts removes every request. A second call with none left is silent.
    EXPECT_EQ(announcementsOf([&] { (void)model.requests(); }, [&] { model.closeCharts(); }), 1);
    EXPECT_EQ(announcementsOf([&] { (void)model.requests(); }, [&] { model.closeCharts(); }), 0);
}

TEST(DiskHistoryViewModel, WantedPairsEachIdWithItsRequestsRange) {
    Model model;
    // wanted pairs each id with the range of every request that names it. cpu.user, requested by
    // two charts at seven days, is one key.
    model.select(sevenDays, "cpu", {"cpu.user", "cpu.system"});
    model.select(sevenDays, "memory", {"memory.used", "cpu.user"});
    EXPECT_EQ(model.wanted(), (Model::SeriesKeySet{Key{"cpu.user", sevenDays}, Key{"cpu.system", sevenDays},
                                                   Key{"memory.used", sevenDays}}));
    // Moving memory to thirty days gives cpu.user/7, cpu.system/7, memory.used/30 and cpu.user/30.
    model.select(thirtyDays, "memory", {"memory.used", "cpu.user"});
    EXPECT_EQ(model.wanted().size(), 4u);  // cpu.user over both ranges
    EXPECT_TRUE(model.wanted().contains(Key{"cpu.user", thirtyDays}));

    // Loaded series are looked up by both fields.
    model.modifyLoaded([](Model::Loaded& loaded) {
        loaded[Key{"cpu.user", sevenDays}] = Model::LongSeries{};
    });
    // series() looks up a loaded entry by id and range together, so a matching id at another range
    // finds nothing.
    EXPECT_TRUE(model.series("cpu.user", sevenDays).has_value());
    EXPECT_FALSE(model.series("cpu.user", thirtyDays).has_value());
    EXPECT_FALSE(model.series("cpu.system", sevenDays).has_value());
}

TEST(DiskHistoryViewModel, SwitchingSavingOffClosesChartsAndDropsSavedSpans) {
    const struct {
        const char* label;
        bool enabledBefore;
        bool written;
        bool emptied;
        int requestsTold;
        int savedTold;
    } cases[] = {
        {"false over true", true, false, true, 1, 1},
        {"false over false still empties", false, false, true, 1, 1},
        {"true leaves them", true, true, false, 0, 0},
    };
    // Writing isEnabled false empties the requests and saved spans and announces each once, even
    // when saving was already off. Writing true leaves both as they were.
    for (const auto& c : cases) {
        Model model;
        model.setIsEnabled(c.enabledBefore);
        // Each case starts with one request and one saved span, whatever isEnabled was set to.
        model.select(sevenDays, "cpu", {"cpu.user"});
        model.modifySaved([](Model::Saved& saved) { saved["cpu.user"] = emptySeries(); });
        int requestsTold = 0;
        int savedTold = 0;
        Observation ofRequests =
            Observation::rearming([&] { (void)model.requests(); }, [&] { ++requestsTold; });
        Observation ofSaved = Observation::rearming([&] { (void)model.saved(); }, [&] { ++savedTold; });
        model.setIsEnabled(c.written);
        EXPECT_EQ(model.requests().empty(), c.emptied) << c.label;
        EXPECT_EQ(model.saved().empty(), c.emptied) << c.label;
        EXPECT_EQ(requestsTold, c.requestsTold) << c.label;
        EXPECT_EQ(savedTold, c.savedTold) << c.label;
    }

    // With nothing held, switching off again announces nothing.
    Model model;
    EXPECT_EQ(announcementsOf(
                  [&] {
                      (void)model.requests();
                      (void)model.saved();
                  },
                  [&] { model.setIsEnabled(false); }),
              0);
}

TEST(DiskHistoryViewModel, ActionsAnnounceEveryInstallation) {
    Model model;
    std::vector<Model::Retention> asked;
    const auto record = [&](Model::Retention retention) { asked.push_back(retention); };
    // setActions announces on every installation, even of the same callbacks.
    EXPECT_EQ(
        announcementsOf([&] { (void)model.actions(); }, [&] { model.setActions({.setRetention = record}); }),
        1);
    EXPECT_EQ(
        announcementsOf([&] { (void)model.actions(); }, [&] { model.setActions({.setRetention = record}); }),
        1);
    // The installed setRetention receives the value it is called with.
    model.actions().setRetention(Model::Retention::sevenDays);
    EXPECT_EQ(asked, std::vector<Model::Retention>{Model::Retention::sevenDays});
    // The actions left empty are installed as ones that do nothing.
    model.actions().setEnabled(true);
    model.actions().refreshSize();
    model.actions().deleteAll();
}

TEST(DiskHistoryViewModel, RetentionChartsAndSeriesIDs) {
    // Only the raw values 7 and 30 map to a retention.
    EXPECT_EQ(Model::retentionFromRawValue(7), Model::Retention::sevenDays);
    EXPECT_EQ(Model::retentionFromRawValue(30), Model::Retention::thirtyDays);
    EXPECT_EQ(Model::retentionFromRawValue(14), std::nullopt);
    EXPECT_EQ(Model::retentionFromRawValue(0), std::nullopt);
    EXPECT_EQ(Model::title(Model::Retention::sevenDays), "7 days");
    EXPECT_EQ(Model::title(Model::Retention::thirtyDays), "30 days");

    // Each module kind maps to a chart name and a fixed list of series ids. Sensors and weather
    // have no ids, and the GPU id is a separate constant.
    const struct {
        ModuleKind kind;
        const char* chart;
        std::vector<std::string_view> ids;
    } cases[] = {
        {ModuleKind::cpu, "cpu", {"cpu.user", "cpu.system"}},
        {ModuleKind::memory, "memory", {"memory.used", "memory.pressure"}},
        {ModuleKind::network, "network", {"network.in", "network.out"}},
        {ModuleKind::disks, "disks", {"disks.read", "disks.write"}},
        {ModuleKind::battery, "battery", {"battery.charge"}},
        {ModuleKind::sensors, "sensors", {}},
        {ModuleKind::weather, "weather", {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Model::chart(c.kind), c.chart);
        // The span is copied into a vector so it can be compared with the expected ids.
        const std::span<const std::string_view> ids = Model::seriesIDs(c.kind);
        EXPECT_EQ(std::vector<std::string_view>(ids.begin(), ids.end()), c.ids) << c.chart;
    }
    EXPECT_EQ(Model::gpuSeriesID, "gpu.device");
}

}  // namespace disk_history_view_model_tests
}  // namespace varnel
