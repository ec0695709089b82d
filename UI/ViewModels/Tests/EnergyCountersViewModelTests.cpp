/*
 * Checks the energy counters view model: it starts with no state and with actions that can be
 * called harmlessly, announces a state write only when the value changes, reports `isOn` and a
 * reason per state case, and announces every action install. Each announcement count comes from
 * `announcementsOf`, whose first closure reads a property and whose second writes.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>
#include "UI/ViewModels/EnergyCountersViewModel.h"
#include "UI/ViewModels/Tests/Support/WriteCases.h"

namespace varnel {
namespace energy_counters_view_model_tests {

using testing::announcementsOf;
using State = EnergyCountersViewModel::State;
using Reason = State::Unavailable;

// No actions are installed yet, and these calls are expected to return without effect.
TEST(EnergyCountersViewModel, StartsUnboundWithActionsThatDoNothing) {
    const EnergyCountersViewModel model;
    EXPECT_EQ(model.state(), std::nullopt);
    model.actions().setEnabled(true);
    model.actions().openSystemSettings();
    model.actions().refreshStatus();
}

// A state write announces only when the stored optional state differs, including a reason change
// or none written over a state.
TEST(EnergyCountersViewModel, StateAnnouncesOnlyAChange) {
    const struct {
        const char* label;
        std::optional<State> stored, written;
        int announcements;
    } cases[] = {
        {"none over none", std::nullopt, std::nullopt, 0},
        {"a state over none", std::nullopt, State::off(), 1},
        {"the same state", State::active(), State::active(), 0},
        {"the same reason", State::unavailable(Reason::notNow), State::unavailable(Reason::notNow), 0},
        {"notNow to failed", State::unavailable(Reason::notNow), State::unavailable(Reason::failed), 1},
        {"ready to paused", State::ready(), State::paused(), 1},
        {"none over a state", State::ready(), std::nullopt, 1},
    };
    for (const auto& c : cases) {
        EnergyCountersViewModel model;
        model.setState(c.stored);
        // Reading `state` in the first closure is what the count is taken against; the write
        // follows in the second.
        EXPECT_EQ(announcementsOf([&] { (void)model.state(); }, [&] { model.setState(c.written); }),
                  c.announcements)
            << c.label;
        // Whether it announced or not, the written value must now be what is read back.
        EXPECT_EQ(model.state(), c.written) << c.label;
    }
}

// Every unavailable reason still counts as on; only `off` and `requiresDeveloperID` read as off.
TEST(EnergyCountersViewModel, IsOnIsFalseOnlyForOffAndRequiresDeveloperID) {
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
    for (const auto& c : cases) {
        // The state's raw value labels a failing row, since the state itself has no printable form
        // here.
        EXPECT_EQ(c.state.isOn(), c.isOn) << static_cast<int>(c.state.value());
    }
    // Only an unavailable state carries a reason; `off` has none.
    EXPECT_EQ(State::off().reason(), std::nullopt);
    EXPECT_EQ(State::unavailable(Reason::failed).reason(), Reason::failed);
}

// Closures cannot be compared, so installing the same refresh action twice still announces both
// times.
TEST(EnergyCountersViewModel, InstallingAnActionAlwaysAnnounces) {
    EnergyCountersViewModel model;
    int refreshes = 0;
    const auto refresh = [&] { ++refreshes; };
    EXPECT_EQ(announcementsOf([&] { (void)model.actions(); },
                              [&] { model.setActions({.refreshStatus = refresh}); }),
              1);
    EXPECT_EQ(announcementsOf([&] { (void)model.actions(); },
                              [&] { model.setActions({.refreshStatus = refresh}); }),
              1);
    // The installed action is the one called, raising the count once.
    model.actions().refreshStatus();
    EXPECT_EQ(refreshes, 1);
    // Installing actions announces to readers of `actions`, not to readers of `state`.
    EXPECT_EQ(announcementsOf([&] { (void)model.state(); }, [&] { model.setActions({}); }), 0);

    // An empty action is installed as one that does nothing, so calling it stays safe.
    model.actions().setEnabled(true);
    model.actions().openSystemSettings();
    model.actions().refreshStatus();
    EXPECT_EQ(refreshes, 1);

    // An action holding its controller weakly does nothing once the controller is gone.
    struct Controller {
        std::vector<bool> switched;
    };
    auto controller = std::make_shared<Controller>();
    // The action holds only a weak pointer, so the model keeps no controller alive.
    model.setActions({.setEnabled = [weak = std::weak_ptr<Controller>(controller)](bool on) {
        if (auto strong = weak.lock()) strong->switched.push_back(on);
    }});
    model.actions().setEnabled(true);
    EXPECT_EQ(controller->switched, std::vector<bool>{true});
    controller.reset();
    // The controller is gone, so `lock` fails and nothing is recorded; the call must simply
    // return.
    model.actions().setEnabled(false);
}

}  // namespace energy_counters_view_model_tests
}  // namespace varnel
