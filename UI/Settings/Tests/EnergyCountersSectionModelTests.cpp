// The "Exact power" section: absent without a state, for each of the nine states its switch,
// status row and button, and the approval texts of each road.
#include "UI/Settings/EnergyCountersSectionModel.h"

#include <gtest/gtest.h>

namespace varnel {
namespace energy_counters_section_model_tests {

using State = EnergyCountersViewModel::State;
using Reason = State::Unavailable;

TEST(EnergyCountersSectionModel, AbsentWithoutAState) { EXPECT_FALSE(energyCountersSection(std::nullopt)); }

TEST(EnergyCountersSectionModel, EachStateWithItsSwitchRowAndButton) {
    struct Case {
        const char* name;
        State state;
        bool on;
        bool enabled;
        std::optional<std::string> title;
        bool detail;
        bool button;
        /// Where the machine has no energy counters the switch is not offered.
        bool switchShown = true;
    };
    const Case cases[] = {
        {"notNow", State::unavailable(Reason::notNow), true, true, "Not available right now", true, false},
        {"unsupportedSystem", State::unavailable(Reason::unsupportedSystem), true, true,
         "Not available in this version of macOS", false, false, false},
        {"failed", State::unavailable(Reason::failed), true, true, "The helper couldn\u2019t be installed",
         true, false},
        {"off", State::off(), false, true, std::nullopt, false, false},
        {"requiresDeveloperID", State::requiresDeveloperID(), false, false, "Requires Developer ID", true,
         false},
        {"requiresApproval", State::requiresApproval(), true, true, "Waiting for approval", true, true},
        {"denied", State::requiresApproval(HelperApprovalState::denied), true, true, "Approval refused", true,
         true},
        {"ready", State::ready(), true, true, "On, standing by", true, false},
        {"active", State::active(), true, true, "On, working now", true, false},
        {"paused", State::paused(), true, true, "Paused", true, false},
    };
    for (const Case& c : cases) {
        const auto section = energyCountersSection(c.state);
        ASSERT_TRUE(section) << c.name;
        EXPECT_EQ(section->header, "Exact power");
        EXPECT_EQ(section->askSwitch.isOn, c.on) << c.name;
        EXPECT_EQ(section->askSwitch.isEnabled, c.enabled) << c.name;
        EXPECT_EQ(section->showsSwitch, c.switchShown) << c.name;
        EXPECT_EQ(section->status.has_value(), c.title.has_value()) << c.name;
        if (section->status) {
            // The texts are looked up under the keys above; the English shown may be Linux's own.
            EXPECT_FALSE(section->status->title.empty()) << c.name;
            EXPECT_EQ(section->status->detail.has_value(), c.detail) << c.name;
        }
        EXPECT_EQ(section->opensSystemSettings, c.button) << c.name;
        // Nothing speaks of turning on what can't be turned on.
        EXPECT_EQ(section->notes.size(), c.switchShown && c.enabled ? 3u : 0u) << c.name;
        EXPECT_EQ(energyCountersStatus(c.state), section->status) << c.name;
    }
}

// Where systemd starts the helpers it asks an administrator through polkit, and the button asks
// again; where the supervisor does, nobody is asked: root's command names the service, no button
// offers what can't happen, and polkit is named nowhere.
TEST(EnergyCountersSectionModel, ApprovalTextsNameTheRoadAndTheService) {
    const std::string service = "com.ostrand.VarnelZuvuz.energy";
    const auto systemd =
        energyCountersSection(State::requiresApproval(), {HelperApprovalRoad::systemd, service, {}});
    ASSERT_TRUE(systemd && systemd->status && systemd->status->detail);
    EXPECT_EQ(*systemd->status->detail, "An administrator approves " + service +
                                            " when the system asks for a password (polkit); \u201CAsk for "
                                            "Approval\u2026\u201D asks again.");
    EXPECT_TRUE(systemd->opensSystemSettings);
    EXPECT_NE(systemd->notes[0].find("when polkit asks"), std::string::npos) << systemd->notes[0];

    const auto supervisor = energyCountersSection(
        State::requiresApproval(), {HelperApprovalRoad::supervisor,
                                    service,
                                    {"/usr/libexec/varnel/varnel-services", "approve", service}});
    ASSERT_TRUE(supervisor && supervisor->status && supervisor->status->detail);
    EXPECT_EQ(*supervisor->status->detail,
              "As root, run \u201C/usr/libexec/varnel/varnel-services approve " + service + "\u201D.");
    EXPECT_FALSE(supervisor->opensSystemSettings);
    for (const std::string& note : supervisor->notes)
        EXPECT_EQ(note.find("varnel-services"), std::string::npos) << "once on the page: " << note;
    for (const std::string& text : {*supervisor->status->detail, supervisor->notes[0]})
        EXPECT_EQ(text.find("polkit"), std::string::npos) << text;
}

TEST(EnergyCountersSectionModel, WithoutCountersTheStatusNamesTheMachine) {
    const auto section = energyCountersSection(State::unavailable(Reason::unsupportedSystem));
    ASSERT_TRUE(section && section->status);
    EXPECT_EQ(section->status->title,
              "Not available: this computer exposes no energy counters to the system");
    EXPECT_FALSE(section->showsSwitch);
    EXPECT_TRUE(section->notes.empty());
}

TEST(EnergyCountersSectionModel, StatusesCompareByBothTexts) {
    using Status = EnergyCountersSectionContent::Status;
    EXPECT_EQ((Status{"a", std::nullopt, std::nullopt}), (Status{"a", std::nullopt, std::nullopt}));
    EXPECT_NE((Status{"a", std::nullopt, std::nullopt}), (Status{"a", "", std::nullopt}));
    EXPECT_NE((Status{"a", "x", std::nullopt}), (Status{"a", "y", std::nullopt}));
    EXPECT_NE((Status{"a", "x", std::nullopt}), (Status{"a", "x", "c"}));
}

}  // namespace energy_counters_section_model_tests
}  // namespace varnel
