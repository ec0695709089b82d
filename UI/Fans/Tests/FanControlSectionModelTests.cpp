/*
 * Tests the fan control section's pure helpers: the status text, switch and approval button for
 * each state; the approval sentences on the supervisor and systemd roads; the same texts in the
 * energy counters section and the sensor dropdown's fans card; when the curve row shows; the notes
 * in each temperature unit; and the curve thumbnail's line and drawing calls. Each case builds
 * states or a FanControlViewModel directly and compares the returned strings and flags with exact
 * expected values.
 */
#include "UI/Fans/FanControlSectionModel.h"

#include <gtest/gtest.h>
#include "UI/Drawing/RecordingCanvas.h"
#include "UI/Fans/FanControls.h"
#include "UI/Settings/EnergyCountersSectionModel.h"

namespace varnel {
namespace fan_control_section_model_tests {

using State = FanControlViewModel::State;

// A missing title means the state shows no status at all, as for off.
TEST(FanControlSectionModel, StatusSwitchAndButtonForEveryState) {
    struct Case {
        State state;
        std::optional<std::string> title;
        bool switchOn;
        bool switchEnabled;
        // Whether the approve button is offered when no HelperApproval is passed; only the two
        // approval states expect it.
        bool approval;
        /// A status of one line, without a detail.
        bool oneLine = false;
    };
    // Both unavailable cases expect the switch on and enabled, while notOffered and
    // requiresDeveloperID expect it off and disabled; only the noFans case has a one-line status.
    const Case cases[] = {
        {State::unavailable(State::Unavailable::failed), "The helper couldn\u2019t be installed", true, true,
         false},
        {State::unavailable(State::Unavailable::hardwareMismatch), "Not available on this computer", true,
         true, false},
        {State::notOffered(), "Not available for these fans yet", false, false, false},
        {State::notOffered(State::NotOffered::noFans), "This computer has no fans that can be controlled.",
         false, false, false, true},
        {State::off(), std::nullopt, false, true, false},
        {State::requiresDeveloperID(), "Requires the installed package", false, false, false},
        {State::requiresApproval(), "Waiting for approval", true, true, true},
        {State::requiresApproval(HelperApprovalState::denied), "Approval refused", true, true, true},
        {State::ready(), "On, all fans automatic", true, true, false},
        {State::active(), "On, a fan at a fixed speed", true, true, false},
    };
    for (const Case& c : cases) {
        // The state's numeric value labels a failing case.
        SCOPED_TRACE(static_cast<int>(c.state.value()));
        const auto status = FanControlSectionModel::status(c.state);
        // Compares optionals, so a status that appears where none is expected fails, and so does
        // the reverse.
        EXPECT_EQ(status ? std::optional(status->title) : std::nullopt, c.title);
        if (status) {
            // ASSERT returns from the test, so the first case with the wrong detail presence ends
            // the whole test.
            ASSERT_EQ(status->detail.has_value(), !c.oneLine);
            // What is shown here names no other platform.
            for (const char* word : {"Mac", "macOS", "System Settings", "Developer ID"})
                EXPECT_EQ(status->detail.value_or(status->title).find(word), std::string::npos)
                    << status->detail.value_or(status->title);
        }
        EXPECT_EQ(c.state.isOn(), c.switchOn);
        EXPECT_EQ(FanControlSectionModel::switchEnabled(c.state), c.switchEnabled);
        EXPECT_EQ(FanControlSectionModel::asksForApproval(c.state), c.approval);
    }
    // The plain notOffered state explains itself by naming the configuration file that lists the
    // drivers it controls.
    EXPECT_EQ(FanControlSectionModel::status(State::notOffered())->detail,
              "Varnel only controls fans whose driver is listed in /etc/varnel/fan-control.json.");
}

// The supervisor asks nobody: root's command is the supervisor's as it runs here (its full path,
// its configuration file where that isn't the default, quoted where a shell needs it), given once
// on the page, by the status; no button asks again, and polkit, which systemd's road names, is
// named nowhere.
TEST(FanControlSectionModel, ApprovalNamesTheRoadAndTheService) {
    // The same service name runs through every expected sentence, so only the command differs
    // between cases.
    const std::string service = "com.ostrand.VarnelZuvuz.helper";
    // The installed binary with no configuration argument: no word needs shell quoting.
    const HelperApproval packaged{
        HelperApprovalRoad::supervisor, service, {"/usr/libexec/varnel/varnel-services", "approve", service}};
    // A configuration path with a space and an apostrophe is expected in single quotes, with the
    // apostrophe written as '\'', while the plain binary path stays bare.
    const HelperApproval developers{
        HelperApprovalRoad::supervisor,
        service,
        {"/tmp/varnel-helpers-Ab1/bin/varnel-services", "approve", service, "/tmp/my helpers/it's.json"}};
    const std::pair<const HelperApproval*, std::string> cases[] = {
        {&packaged, "As root, run \u201C/usr/libexec/varnel/varnel-services approve " + service + "\u201D."},
        {&developers, "As root, run \u201C/tmp/varnel-helpers-Ab1/bin/varnel-services approve " + service +
                          " '/tmp/my helpers/it'\\''s.json'\u201D."},
    };
    for (const auto& [approval, sentence] : cases) {
        const auto waiting = FanControlSectionModel::status(State::requiresApproval(), *approval);
        ASSERT_TRUE(waiting && waiting->detail && waiting->command);
        EXPECT_EQ(*waiting->detail, sentence);
        // The command to copy must be exactly the text between the sentence's quotes.
        EXPECT_EQ("As root, run \u201C" + *waiting->command + "\u201D.", sentence) << "copied as quoted";
        // The supervisor road never offers the button, even while waiting.
        EXPECT_FALSE(FanControlSectionModel::asksForApproval(State::requiresApproval(), approval->road));
        const auto notes = FanControlSectionModel::notes(TemperatureUnit::celsius, *approval);
        // No note repeats the command; the status alone gives it.
        for (const std::string& note : notes)
            EXPECT_EQ(note.find("varnel-services"), std::string::npos) << "once on the page: " << note;
        // The first note says that root approves the helper and points at the status for the
        // command.
        EXPECT_EQ(notes[0],
                  "When you turn this on, Varnel asks for a helper with administrator privileges that only "
                  "changes the fans\u2019 speed; root approves it with the command the status then gives.");
        for (const std::string& text : {*waiting->detail, notes[0]})
            EXPECT_EQ(text.find("polkit"), std::string::npos) << text;
    }
    // A switch that can't be turned on: the status says why, and nothing else does.
    for (const State state :
         {State::notOffered(State::NotOffered::noFans), State::notOffered(), State::requiresDeveloperID()})
        EXPECT_FALSE(FanControlSectionModel::showsNotes(state)) << static_cast<int>(state.value());
    // Off, waiting and ready states show the notes.
    for (const State state : {State::off(), State::requiresApproval(), State::ready()})
        EXPECT_TRUE(FanControlSectionModel::showsNotes(state)) << static_cast<int>(state.value());
    const HelperApproval supervisor = packaged;

    // The systemd road has no command; its detail names the service followed by " when", its
    // button is offered, and its first note names polkit.
    const HelperApproval systemd{HelperApprovalRoad::systemd, service, {}};
    EXPECT_NE(
        FanControlSectionModel::status(State::requiresApproval(), systemd)->detail->find(service + " when"),
        std::string::npos);
    EXPECT_TRUE(FanControlSectionModel::asksForApproval(State::requiresApproval(), systemd.road));
    EXPECT_NE(FanControlSectionModel::notes(TemperatureUnit::celsius, systemd)[0].find("polkit"),
              std::string::npos);
}

// Fan control and exact power say the same of their helper's approval: waiting, refused or given,
// on each road, with what to do next; a refusal is a state of its own, so that it shows at once.
TEST(FanControlSectionModel, ApprovalTextsFollowTheAnswerOnEachRoad) {
    using Energy = EnergyCountersViewModel::State;
    const std::string service = "com.ostrand.VarnelZuvuz.helper";
    const std::vector<std::string> command{"/tmp/varnel-helpers-Ab1/bin/varnel-services", "approve", service,
                                           "/tmp/varnel-helpers-Ab1/services.json"};
    // The expected sentence: a configuration path that needs no shell quoting, inside typographic
    // quotes.
    const std::string rootCommand =
        "As root, run \u201C/tmp/varnel-helpers-Ab1/bin/varnel-services approve " + service +
        " /tmp/varnel-helpers-Ab1/services.json\u201D.";
    // approved maps to ready, the other two answers to requiresApproval with waiting or denied.
    enum class Answer { waiting, denied, approved };
    struct Case {
        HelperApprovalRoad road;
        Answer answer;
        std::string fanTitle;
        std::string energyTitle;
        /// The detail of waiting or refused; what an approved helper does otherwise.
        std::optional<std::string> detail;
        // Whether the fan section's ask button and the energy section's opensSystemSettings flag
        // are set; only systemd, while waiting or refused, expects them.
        bool button;
    };
    // A supervisor refusal puts who refused before the same root sentence; the systemd sentences
    // name polkit and point at the button.
    const Case cases[] = {
        {HelperApprovalRoad::supervisor, Answer::waiting, "Waiting for approval", "Waiting for approval",
         rootCommand, false},
        {HelperApprovalRoad::supervisor, Answer::denied, "Approval refused", "Approval refused",
         "Root refused " + service + ". " + rootCommand, false},
        {HelperApprovalRoad::supervisor, Answer::approved, "On, all fans automatic", "On, standing by",
         std::nullopt, false},
        {HelperApprovalRoad::systemd, Answer::waiting, "Waiting for approval", "Waiting for approval",
         "An administrator approves " + service +
             " when the system asks for a password (polkit); \u201CAsk for Approval\u2026\u201D asks again.",
         true},
        {HelperApprovalRoad::systemd, Answer::denied, "Approval refused", "Approval refused",
         "An administrator refused " + service +
             " when polkit asked, or the request was dismissed. With an administrator at hand, choose "
             "\u201CAsk for Approval\u2026\u201D to ask again.",
         true},
        {HelperApprovalRoad::systemd, Answer::approved, "On, all fans automatic", "On, standing by",
         std::nullopt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(static_cast<int>(c.road)) + " " +
                     std::to_string(static_cast<int>(c.answer)));
        // Only the supervisor road carries the command vector.
        const HelperApproval approval{
            c.road, service, c.road == HelperApprovalRoad::supervisor ? command : std::vector<std::string>{}};
        const auto waits =
            c.answer == Answer::denied ? HelperApprovalState::denied : HelperApprovalState::waiting;
        const State fan = c.answer == Answer::approved ? State::ready() : State::requiresApproval(waits);
        const Energy energy =
            c.answer == Answer::approved ? Energy::ready() : Energy::requiresApproval(waits);
        const auto fanStatus = FanControlSectionModel::status(fan, approval);
        const auto energySection = energyCountersSection(energy, approval);
        // Both sections must give a detail in every case, the approved one included.
        ASSERT_TRUE(fanStatus && fanStatus->detail && energySection && energySection->status &&
                    energySection->status->detail);
        EXPECT_EQ(fanStatus->title, c.fanTitle);
        EXPECT_EQ(energySection->status->title, c.energyTitle);
        if (c.detail) {
            EXPECT_EQ(*fanStatus->detail, *c.detail);
            EXPECT_EQ(*energySection->status->detail, *c.detail);
        } else {
            // The substring "approv" catches approve, approved and approval in an approved
            // helper's detail.
            EXPECT_EQ(fanStatus->detail->find("approv"), std::string::npos) << *fanStatus->detail;
        }
        EXPECT_EQ(FanControlSectionModel::asksForApproval(fan, c.road), c.button);
        EXPECT_EQ(energySection->opensSystemSettings, c.button);
        // Root's command, to copy, exactly as the sentence quotes it: only while root is to answer.
        const std::optional<std::string> copied =
            c.road == HelperApprovalRoad::supervisor && c.answer != Answer::approved
                ? std::optional<std::string>("/tmp/varnel-helpers-Ab1/bin/varnel-services approve " +
                                             service + " /tmp/varnel-helpers-Ab1/services.json")
                : std::nullopt;
        EXPECT_EQ(fanStatus->command, copied);
        EXPECT_EQ(energySection->status->command, copied);
        if (copied) {
            EXPECT_NE(fanStatus->detail->find("\u201C" + *copied + "\u201D"), std::string::npos);
        }
        if (c.road == HelperApprovalRoad::supervisor) {
            // The supervisor road never mentions polkit.
            EXPECT_EQ(fanStatus->detail->find("polkit"), std::string::npos);
        }

        // The sensors dropdown's fans card says what the settings section says while the helper
        // waits or was refused, and nothing once it is approved (the controls take over).
        FanControlViewModel model;
        model.approval = approval;
        model.setState(fan);
        const auto card = FanControls::cardStatus(model);
        // Once approved, neither ready nor active gives a card status.
        if (c.answer == Answer::approved) {
            EXPECT_EQ(card, std::nullopt);
            model.setState(State::active());
            EXPECT_EQ(FanControls::cardStatus(model), std::nullopt);
        } else {
            EXPECT_EQ(card, fanStatus);
        }
    }
    // Off, notOffered and a failed install give no card status either, though the settings section
    // gives the last two a status.
    for (const State state :
         {State::off(), State::notOffered(), State::unavailable(State::Unavailable::failed)}) {
        FanControlViewModel model;
        model.setState(state);
        EXPECT_EQ(FanControls::cardStatus(model), std::nullopt) << static_cast<int>(state.value());
    }
    // A refusal and a wait are different states: the one replacing the other is announced.
    EXPECT_NE(State::requiresApproval(HelperApprovalState::denied), State::requiresApproval());
    EXPECT_NE(Energy::requiresApproval(HelperApprovalState::denied), Energy::requiresApproval());
    // requiresApproval() defaults to waiting, and ready carries no approval at all.
    EXPECT_EQ(State::requiresApproval().approval(), HelperApprovalState::waiting);
    EXPECT_EQ(State::ready().approval(), std::nullopt);
}

TEST(FanControlSectionModel, CurveRowOnlyWhileControlledWithACurve) {
    // A curve alone is not enough: the row stays hidden in the model's initial state and while
    // waiting for approval, shows once ready, and hides again when the curve is emptied.
    FanControlViewModel model;
    model.setCustomCurve({{50, 0}, {80, 1}});
    EXPECT_FALSE(FanControlSectionModel::showsCurveRow(model));
    model.setState(State::requiresApproval());
    EXPECT_FALSE(FanControlSectionModel::showsCurveRow(model));
    model.setState(State::ready());
    EXPECT_TRUE(FanControlSectionModel::showsCurveRow(model));
    model.setCustomCurve({});
    EXPECT_FALSE(FanControlSectionModel::showsCurveRow(model));
}

TEST(FanControlSectionModel, ThirdNoteNamesBothTemperaturesInTheUnit) {
    // The third note gives two thresholds, 100 and 110 °C, which read 212 and 230 °F, each with a
    // narrow no-break space before the degree sign.
    const auto celsius = FanControlSectionModel::notes(TemperatureUnit::celsius);
    EXPECT_NE(celsius[2].find("stays above 100\u202f\u00b0C with a fan"), std::string::npos) << celsius[2];
    EXPECT_NE(celsius[2].find("stays above 110\u202f\u00b0C. Turning"), std::string::npos) << celsius[2];
    const auto fahrenheit = FanControlSectionModel::notes(TemperatureUnit::fahrenheit);
    EXPECT_NE(fahrenheit[2].find("212\u202f\u00b0F with a fan"), std::string::npos) << fahrenheit[2];
    EXPECT_NE(fahrenheit[2].find("230\u202f\u00b0F. Turning"), std::string::npos) << fahrenheit[2];
    // Every Fahrenheit note must have its %@ placeholders filled.
    for (const std::string& note : fahrenheit) {
        EXPECT_EQ(note.find("Mac"), std::string::npos) << note;
        EXPECT_EQ(note.find("%@"), std::string::npos) << note;
    }
    // The second note is expected to be the same in both units.
    EXPECT_EQ(celsius[1], fahrenheit[1]);
}

// Collects the points of a path's move and line elements in order and skips any other element, so
// that a line can be compared as a list of points.
std::vector<Point> linePoints(const CanvasPath& path) {
    std::vector<Point> points;
    for (const auto& element : path.elements()) {
        if (const auto* move = std::get_if<CanvasPath::MoveTo>(&element)) points.push_back(move->point);
        if (const auto* line = std::get_if<CanvasPath::LineTo>(&element)) points.push_back(line->point);
    }
    return points;
}

TEST(FanControlSectionModel, ThumbnailMapsCornersAndHoldsFractions) {
    // The rect spans x 10…74 and y 20…48; 30 °C at fraction 0 maps to the bottom left (10, 48) and
    // 100 °C at 1 to the top right (74, 20), each expected twice.
    const Rect rect{10, 20, 64, 28};
    // An empty curve draws nothing.
    EXPECT_TRUE(FanControlSectionModel::thumbnailLine({}, rect).isEmpty());
    EXPECT_EQ(linePoints(FanControlSectionModel::thumbnailLine({{30, 0}, {100, 1}}, rect)),
              (std::vector<Point>{{10, 48}, {10, 48}, {74, 20}, {74, 20}}));
    // One point: a flat line across the whole thumbnail; 1.2 is drawn at the top edge.
    EXPECT_EQ(linePoints(FanControlSectionModel::thumbnailLine({{65, 1.2}}, rect)),
              (std::vector<Point>{{10, 20}, {42, 20}, {74, 20}}));

    // The recording canvas captures the drawing calls in order: a fill, then the stroke's
    // settings, then the stroke itself.
    RecordingCanvas canvas;
    FanControlSectionModel::drawThumbnail(canvas, {{65, 0.5}}, rect, AppearanceVariant::light);
    std::vector<CanvasCall::Kind> kinds;
    for (const CanvasCall& call : canvas.calls())
        kinds.push_back(call.kind);
    using K = CanvasCall::Kind;
    EXPECT_EQ(kinds, (std::vector<K>{K::setFillColor, K::fillPath, K::setStrokeColor, K::setLineWidth,
                                     K::setLineCap, K::setLineJoin, K::setMiterLimit, K::strokePath}));
    // The line width of 1.5 and the miter limit of 10 are checked by their positions in the call
    // list.
    EXPECT_EQ(canvas.calls()[3].numbers, std::vector<double>{1.5});
    EXPECT_EQ(canvas.calls()[6].numbers, std::vector<double>{10});
}

}  // namespace fan_control_section_model_tests
}  // namespace varnel
