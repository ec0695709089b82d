/*
 * Checks when BatteryViewModel tells its observers about a write, and what a new model holds. A
 * table of write cases sets a held value, writes another over it and counts the announcements. An
 * equal value is silent. A NaN figure always announces because it equals nothing. A history write
 * announces even when the same map is written again. Further tests pin the starting values and
 * show that hasData follows level and no other field.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <vector>
#include "UI/Values/SampleHistory.h"
#include "UI/ViewModels/BatteryViewModel.h"
#include "UI/ViewModels/Tests/Support/WriteCases.h"

namespace varnel {
namespace battery_view_model_tests {

using testing::announcementsOf;
using testing::expectAnnouncements;
using testing::writeCase;

// A quiet NaN compares unequal even to itself. So the NaN cases expect one announcement, where
// equal numbers expect none.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// Each case, as its label reads, holds the first value and writes the second over it. It expects
// the given count of announcements to an observer of that property.
TEST(BatteryViewModel, AnnouncesOnlyWritesThatDiffer) {
    using Model = BatteryViewModel;
    using Flag = std::optional<bool>;
    using Figure = std::optional<double>;
    using Hold = std::optional<BatteryChargeHold>;
    using Condition = std::optional<BatteryCondition>;
    using State = std::optional<BatteryState>;
    using Count = std::optional<std::int64_t>;
    // Used as both the held and the written value, so the 80-over-80 case shows that an equal
    // charge limit is silent. The 90-over-80 and no-limit-over-80 cases do announce.
    const Hold limit80 = BatteryChargeHold::chargeLimit(80);
    // One hour-range entry. The same map is both held and written, and that case still expects one
    // announcement, so equal content does not silence a history write.
    const Model::History history{
        {HistoryRange::hour, std::make_shared<const SampleHistory>(60, std::vector<double>{0.5},
                                                                   std::chrono::seconds(60), Date{})}};

    // other("Normal") differs from normal(), so the kind of condition counts and not only its
    // text. The processes case builds two separate lists with equal rows and stays silent, so rows
    // are compared rather than list objects.
    const std::vector<testing::WriteCase<Model>> cases{
        writeCase<Model>("isPresent false over none", VARNEL_PROPERTY(isPresent, setIsPresent), Flag{},
                         Flag{false}, 1),
        writeCase<Model>("isPresent equal", VARNEL_PROPERTY(isPresent, setIsPresent), Flag{true}, Flag{true},
                         0),
        writeCase<Model>("level none over none", VARNEL_PROPERTY(level, setLevel), Figure{}, Figure{}, 0),
        writeCase<Model>("level value over none", VARNEL_PROPERTY(level, setLevel), Figure{}, Figure{0.5}, 1),
        writeCase<Model>("level equal", VARNEL_PROPERTY(level, setLevel), Figure{0.5}, Figure{0.5}, 0),
        writeCase<Model>("level NaN", VARNEL_PROPERTY(level, setLevel), Figure{nan}, Figure{nan}, 1),
        writeCase<Model>("state differs", VARNEL_PROPERTY(state, setState), State{BatteryState::charging},
                         State{BatteryState::charged}, 1),
        writeCase<Model>("chargeHold limit 80 over 80", VARNEL_PROPERTY(chargeHold, setChargeHold), limit80,
                         limit80, 0),
        writeCase<Model>("chargeHold limit 90 over 80", VARNEL_PROPERTY(chargeHold, setChargeHold), limit80,
                         Hold{BatteryChargeHold::chargeLimit(90)}, 1),
        writeCase<Model>("chargeHold no limit over 80", VARNEL_PROPERTY(chargeHold, setChargeHold), limit80,
                         Hold{BatteryChargeHold::chargeLimit()}, 1),
        writeCase<Model>("chargeHold onHold over none", VARNEL_PROPERTY(chargeHold, setChargeHold), Hold{},
                         Hold{BatteryChargeHold::onHold()}, 1),
        writeCase<Model>("chargeHold none over none", VARNEL_PROPERTY(chargeHold, setChargeHold), Hold{},
                         Hold{}, 0),
        writeCase<Model>("condition other, same text", VARNEL_PROPERTY(condition, setCondition),
                         Condition{BatteryCondition::other("Poor")},
                         Condition{BatteryCondition::other("Poor")}, 0),
        writeCase<Model>("condition other, another text", VARNEL_PROPERTY(condition, setCondition),
                         Condition{BatteryCondition::other("Poor")},
                         Condition{BatteryCondition::other("Fair")}, 1),
        writeCase<Model>("condition normal over other", VARNEL_PROPERTY(condition, setCondition),
                         Condition{BatteryCondition::other("Normal")}, Condition{BatteryCondition::normal()},
                         1),
        writeCase<Model>("timeRemaining equal", VARNEL_PROPERTY(timeRemaining, setTimeRemaining), Figure{600},
                         Figure{600}, 0),
        writeCase<Model>("cycleCount differs", VARNEL_PROPERTY(cycleCount, setCycleCount), Count{10},
                         Count{11}, 1),
        writeCase<Model>("health none over a value", VARNEL_PROPERTY(health, setHealth), Figure{0.9},
                         Figure{}, 1),
        writeCase<Model>("batteryPower equal", VARNEL_PROPERTY(batteryPower, setBatteryPower), Figure{-7.5},
                         Figure{-7.5}, 0),
        writeCase<Model>("adapterWatts value over none", VARNEL_PROPERTY(adapterWatts, setAdapterWatts),
                         Figure{}, Figure{65}, 1),
        writeCase<Model>("systemPower NaN", VARNEL_PROPERTY(systemPower, setSystemPower), Figure{},
                         Figure{nan}, 1),
        writeCase<Model>("processes equal", VARNEL_PROPERTY(processes, setProcesses),
                         makeProcessList({{.pid = 2, .name = "p", .value = 120}}),
                         makeProcessList({{.pid = 2, .name = "p", .value = 120}}), 0),
        writeCase<Model>("history with identical content", VARNEL_PROPERTY(history, setHistory), history,
                         history, 1),
        writeCase<Model>("liveWindow equal", VARNEL_PROPERTY(liveWindow, setLiveWindow), 3600.0, 3600.0, 0),
        writeCase<Model>("selectedRange live over hour", VARNEL_PROPERTY(selectedRange, setSelectedRange),
                         HistoryRange::hour, HistoryRange::live, 1),
    };
    // Runs every case in the table.
    expectAnnouncements(cases);
}

TEST(BatteryViewModel, StartsUnknownOnTheHourRange) {
    // A fresh model knows nothing. Every optional reading is empty, processes is null because no
    // list is held, and history is empty. The live window starts at 3600 and the hour range is
    // chosen.
    const BatteryViewModel model;
    EXPECT_EQ(model.isPresent(), std::nullopt);
    EXPECT_FALSE(model.hasData());
    EXPECT_EQ(model.level(), std::nullopt);
    EXPECT_EQ(model.state(), std::nullopt);
    EXPECT_EQ(model.chargeHold(), std::nullopt);
    EXPECT_EQ(model.timeRemaining(), std::nullopt);
    EXPECT_EQ(model.cycleCount(), std::nullopt);
    EXPECT_EQ(model.health(), std::nullopt);
    EXPECT_EQ(model.condition(), std::nullopt);
    EXPECT_EQ(model.batteryPower(), std::nullopt);
    EXPECT_EQ(model.adapterWatts(), std::nullopt);
    EXPECT_EQ(model.systemPower(), std::nullopt);
    EXPECT_EQ(model.processes(), nullptr);
    EXPECT_TRUE(model.history().empty());
    EXPECT_EQ(model.liveWindow(), 3600);
    EXPECT_EQ(model.selectedRange(), HistoryRange::hour);
}

// hasData is told only when level itself changes. 0.5 over none announces once, 0.5 over 0.5 is
// silent, and a state write does not reach it at all.
TEST(BatteryViewModel, HasDataFollowsTheLevel) {
    BatteryViewModel model;
    EXPECT_EQ(announcementsOf([&] { (void)model.hasData(); }, [&] { model.setLevel(0.5); }), 1);
    EXPECT_TRUE(model.hasData());
    EXPECT_EQ(announcementsOf([&] { (void)model.hasData(); }, [&] { model.setLevel(0.5); }), 0);
    EXPECT_EQ(
        announcementsOf([&] { (void)model.hasData(); }, [&] { model.setState(BatteryState::charging); }), 0);
    // Clearing the level makes hasData false again, so no other field written here keeps it true.
    model.setLevel(std::nullopt);
    EXPECT_FALSE(model.hasData());
}

}  // namespace battery_view_model_tests
}  // namespace varnel
