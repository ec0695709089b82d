#include "UI/ViewModels/DiskHistoryViewModel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "UI/ViewModels/Tests/Support/ChangeCounter.h"

namespace varnel {
namespace {

using testing::ChangeCounter;
using Model = DiskHistoryViewModel;
using Key = Model::SeriesKey;
using enum LongHistoryRange;

void connect(Model& model) {
    model.setIsAvailable(true);
    model.setIsEnabled(true);
}

TEST(DiskHistoryViewModelTests, FreshModelHoldsTheInitialValuesAndItsActionsDoNothing) {
    Model model;
    EXPECT_FALSE(model.isAvailable());
    EXPECT_TRUE(model.isStorageUsable());
    EXPECT_FALSE(model.isEnabled());
    EXPECT_EQ(model.retention(), Model::Retention::thirtyDays);
    EXPECT_FALSE(model.size().has_value());
    EXPECT_EQ(model.writeInterval(), 1800);
    EXPECT_TRUE(model.typicalSize().empty());
    EXPECT_TRUE(model.requests().empty());
    EXPECT_TRUE(model.loaded().empty());
    EXPECT_TRUE(model.reading().empty());
    EXPECT_TRUE(model.saved().empty());
    EXPECT_FALSE(model.showsLongRanges());
    EXPECT_TRUE(model.wanted().empty());

    ChangeCounter everything([&] {
        model.isEnabled();
        model.retention();
        model.size();
        model.requests();
    });
    model.setEnabled()(true);
    model.setRetentionAction()(Model::Retention::sevenDays);
    model.refreshSize()();
    model.deleteAll()();
    EXPECT_EQ(everything.count(), 0);
    EXPECT_FALSE(model.isEnabled());
}

TEST(DiskHistoryViewModelTests, RangeOfAChartNeedsLongRangesShownAndItsOwnRequest) {
    Model model;
    connect(model);
    model.select(sevenDays, "cpu", {"cpu.user", "cpu.system"});
    EXPECT_EQ(model.range("cpu"), sevenDays);
    EXPECT_EQ(model.range("memory"), std::nullopt);

    model.setIsStorageUsable(false);
    EXPECT_FALSE(model.showsLongRanges());
    EXPECT_EQ(model.range("cpu"), std::nullopt);
    model.setIsStorageUsable(true);

    model.setIsEnabled(false);
    EXPECT_EQ(model.range("cpu"), std::nullopt);
    EXPECT_EQ(model.range("memory"), std::nullopt);
}

TEST(DiskHistoryViewModelTests, SelectAnnouncesOnlyRealChanges) {
    Model model;
    ChangeCounter requests([&] { model.requests(); });

    model.select(thirtyDays, "cpu", {"cpu.user", "cpu.system"});
    model.select(thirtyDays, "cpu", {"cpu.user", "cpu.system"});
    EXPECT_EQ(requests.count(), 1);

    model.select(thirtyDays, "cpu", {"cpu.system", "cpu.user"});  // order matters
    EXPECT_EQ(requests.count(), 2);

    model.select(std::nullopt, "memory", {"memory.used"});
    EXPECT_EQ(requests.count(), 2);

    model.select(std::nullopt, "cpu", {});
    EXPECT_EQ(requests.count(), 3);
    EXPECT_TRUE(model.requests().empty());

    model.closeCharts();
    EXPECT_EQ(requests.count(), 3);
    model.select(sevenDays, "disks", {"disks.read"});
    model.closeCharts();
    EXPECT_EQ(requests.count(), 5);
    EXPECT_TRUE(model.requests().empty());
}

TEST(DiskHistoryViewModelTests, WantedPairsEveryRequestedSeriesWithItsRangeOnce) {
    Model model;
    model.select(sevenDays, "cpu", {"cpu.user", "cpu.system"});
    model.select(sevenDays, "memory", {"memory.used", "cpu.user"});
    EXPECT_EQ(
        model.wanted(),
        (std::set<Key>{{"cpu.user", sevenDays}, {"cpu.system", sevenDays}, {"memory.used", sevenDays}}));

    model.select(thirtyDays, "memory", {"cpu.user"});
    EXPECT_EQ(model.wanted(),
              (std::set<Key>{{"cpu.user", sevenDays}, {"cpu.system", sevenDays}, {"cpu.user", thirtyDays}}));
}

TEST(DiskHistoryViewModelTests, SwitchingOffEmptiesRequestsAndSavedEvenWhenAlreadyOff) {
    Model model;
    model.select(sevenDays, "cpu", {"cpu.user"});
    model.modifySaved([](auto& saved) { saved["cpu.user"] = nullptr; });
    ChangeCounter requests([&] { model.requests(); });
    ChangeCounter saved([&] { model.saved(); });

    model.setIsEnabled(false);  // already false
    EXPECT_TRUE(model.requests().empty());
    EXPECT_TRUE(model.saved().empty());
    EXPECT_EQ(requests.count(), 1);
    EXPECT_EQ(saved.count(), 1);

    model.setIsEnabled(false);  // nothing left to empty: silent
    EXPECT_EQ(requests.count(), 1);
    EXPECT_EQ(saved.count(), 1);

    model.setIsEnabled(true);
    model.select(sevenDays, "cpu", {"cpu.user"});
    model.setSaved({{"cpu.user", nullptr}});
    model.setIsEnabled(true);
    EXPECT_EQ(model.requests().size(), 1u);
    EXPECT_EQ(model.saved().size(), 1u);
}

TEST(DiskHistoryViewModelTests, SetterEqualityPerProperty) {
    Model model;
    ChangeCounter size([&] { model.size(); });
    ChangeCounter interval([&] { model.writeInterval(); });
    ChangeCounter loaded([&] { model.loaded(); });
    ChangeCounter retention([&] { model.retention(); });
    ChangeCounter actions([&] { model.refreshSize(); });

    model.setSize(Model::Size::bytes(4096));
    model.setSize(Model::Size::bytes(4096));
    EXPECT_EQ(size.count(), 1);
    model.setSize(Model::Size::failed(4096));
    EXPECT_EQ(size.count(), 2);
    model.setSize(Model::Size::calculating());
    model.setSize(Model::Size::calculating());
    EXPECT_EQ(size.count(), 3);

    model.setWriteInterval(1800);
    EXPECT_EQ(interval.count(), 0);
    model.setWriteInterval(std::numeric_limits<double>::quiet_NaN());
    model.setWriteInterval(std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(interval.count(), 2);

    model.setLoaded({});
    EXPECT_EQ(loaded.count(), 1);

    model.setRetention(Model::Retention::thirtyDays);
    EXPECT_EQ(retention.count(), 0);

    const Model::Action nothing = [] {};
    model.setRefreshSize(nothing);
    model.setRefreshSize(nothing);
    EXPECT_EQ(actions.count(), 2);
}

TEST(DiskHistoryViewModelTests, SeriesReadsTheLoadedEntryOfItsKey) {
    Model model;
    const Date first = Date{} + std::chrono::hours(24);
    model.modifyLoaded([&](auto& loaded) { loaded[Key{"cpu.user", sevenDays}] = {nullptr, first}; });
    ASSERT_TRUE(model.series("cpu.user", sevenDays).has_value());
    EXPECT_EQ(model.series("cpu.user", sevenDays)->firstSaved, first);
    EXPECT_FALSE(model.series("cpu.user", thirtyDays).has_value());
    EXPECT_FALSE(model.series("cpu.system", sevenDays).has_value());
}

TEST(DiskHistoryViewModelTests, RetentionRawValuesChartIdsAndSeriesTable) {
    EXPECT_EQ(retentionFromRawValue(7), Model::Retention::sevenDays);
    EXPECT_EQ(retentionFromRawValue(30), Model::Retention::thirtyDays);
    EXPECT_EQ(retentionFromRawValue(14), std::nullopt);
    EXPECT_EQ(title(Model::Retention::sevenDays), "7 days");

    EXPECT_EQ(Model::chart(ModuleKind::disks), "disks");
    const auto ids = [](ModuleKind kind) {
        const auto span = Model::seriesIDs(kind);
        return std::vector<std::string_view>(span.begin(), span.end());
    };
    EXPECT_EQ(ids(ModuleKind::cpu), (std::vector<std::string_view>{"cpu.user", "cpu.system"}));
    EXPECT_EQ(ids(ModuleKind::battery), (std::vector<std::string_view>{"battery.charge"}));
    EXPECT_TRUE(ids(ModuleKind::sensors).empty());
    EXPECT_TRUE(ids(ModuleKind::weather).empty());
}

}  // namespace
}  // namespace varnel
