#include "UI/ViewModels/EnergyCountersViewModel.h"

#include <gtest/gtest.h>

#include <memory>

#include "UI/ViewModels/Tests/Support/ChangeCounter.h"

namespace varnel {
namespace {

using testing::ChangeCounter;
using State = EnergyCountersViewModel::State;
using Reason = State::Unavailable;

TEST(EnergyCountersViewModelTests, FreshModelHasNoStateAndActionsThatDoNothing) {
    EnergyCountersViewModel model;
    EXPECT_FALSE(model.state().has_value());
    ChangeCounter state([&] { model.state(); });
    model.setEnabled()(true);
    model.openSystemSettings()();
    model.refreshStatus()();
    EXPECT_EQ(state.count(), 0);
}

TEST(EnergyCountersViewModelTests, StateWritesAnnounceOnlyChanges) {
    EnergyCountersViewModel model;
    ChangeCounter state([&] { model.state(); });
    model.setState(std::nullopt);
    EXPECT_EQ(state.count(), 0);
    model.setState(State::unavailable(Reason::notNow));
    model.setState(State::unavailable(Reason::notNow));
    EXPECT_EQ(state.count(), 1);
    model.setState(State::unavailable(Reason::failed));
    EXPECT_EQ(state.count(), 2);
    EXPECT_EQ(model.state(), State::unavailable(Reason::failed));
    model.setState(State::active());
    model.setState(State::active());
    EXPECT_EQ(state.count(), 3);
}

TEST(EnergyCountersViewModelTests, SwitchIsOffOnlyWhenOffOrWithoutDeveloperID) {
    const struct {
        State state;
        bool isOn;
    } cases[] = {
        {State::unavailable(Reason::notNow), true},
        {State::unavailable(Reason::unsupportedSystem), true},
        {State::unavailable(Reason::failed), true},
        {State::off(), false},
        {State::requiresDeveloperID(), false},
        {State::requiresApproval(), true},
        {State::ready(), true},
        {State::active(), true},
        {State::paused(), true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.state.isOn(), c.isOn) << static_cast<int>(c.state.kind);
}

TEST(EnergyCountersViewModelTests, InstallingAnActionAlwaysAnnouncesAndAWeakOneOutlivesItsOwner) {
    EnergyCountersViewModel model;
    ChangeCounter action([&] { model.refreshStatus(); });

    int refreshes = 0;
    auto controller = std::make_shared<int>(0);
    const EnergyCountersViewModel::Action refresh = [weak = std::weak_ptr<int>(controller), &refreshes] {
        if (weak.lock()) ++refreshes;
    };
    model.setRefreshStatus(refresh);
    model.setRefreshStatus(refresh);
    EXPECT_EQ(action.count(), 2);

    model.refreshStatus()();
    controller.reset();
    model.refreshStatus()();
    EXPECT_EQ(refreshes, 1);
}

}  // namespace
}  // namespace varnel
