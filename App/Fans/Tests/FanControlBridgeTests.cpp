/*
 * Tests how `bindFanControl` and `copyFanControl` mirror a `FanControlController` into a
 * `FanControlViewModel`, how the model's actions reach the controller, and how
 * `CurveEditorLiveLink` follows the side panel into the sensors controller. `Bridge` builds a
 * controller with the measurement run's registration and connector, in-memory defaults and a
 * manual executor. It seeds two fan readings and counts title calls, after-change calls and editor
 * openings through the closures it hands to `bind`. `Link` pairs a side panel controller with a
 * sensors controller over an engine that records every configuration. `show` drives the side
 * panel's change callback the way the side-panel controller does.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "App/Fans/CurveEditorLiveLink.h"
#include "App/Fans/FanControlBridge.h"
#include "App/Fans/FanControlSettings.h"
#include "App/Fans/MeasurementFanControl.h"
#include "App/Sensors/SensorsController.h"
#include "App/Windows/SidePanelController.h"
#include "Foundation/ManualExecutor.h"
#include "Foundation/MemoryDefaults.h"
#include "Foundation/Observation.h"
#include "UI/ViewModels/DashboardModel.h"

namespace varnel {
namespace fan_control_bridge_tests {

using State = FanControlViewModel::State;
using Choice = FanControlRow::Choice;

// Every reading shares the same 1200 to 5800 RPM bounds, so fans differ only by index and speed;
// the first test expects exactly these bounds in row 0.
FanReading reading(int index, double rpm) {
    FanReading fan;
    fan.index = index;
    fan.rpm = rpm;
    fan.minimumRPM = 1200;
    fan.maximumRPM = 5800;
    return fan;
}

// Fan control without a helper: the measurement run's registration and connector, settings in
// memory; every published value can still change through the fans, curves and GPU trigger.
struct Bridge {
    ManualExecutor main;
    MemoryDefaults defaults;
    // With `chipIsVerified` false and no developer ID signature, the tests see the state
    // `notOffered`. `pause` completes at once and `now` gives a fixed instant, so nothing in the
    // controller waits on real time.
    std::shared_ptr<FanControlController> controller =
        std::make_shared<FanControlController>(FanControlDependencies{
            .registration = std::make_shared<MeasurementFanControl::NoRegistration>(),
            .connector = std::make_shared<MeasurementFanControl::NoConnector>(),
            .defaults = &defaults,
            .keys = fanControlKeys(),
            .appVersion = "1.0",
            .chipIsVerified = false,
            .signedWithDeveloperID = [] { return false; },
            .now = [] { return ContinuousInstant{}; },
            .pause = [](Duration) -> Task<void> { co_return; },
            .main = &main,
        });
    // Held by pointer so a test can destroy the model and check that the binding still calls the
    // after-change closure.
    std::unique_ptr<FanControlViewModel> model = std::make_unique<FanControlViewModel>();
    // Counts every call of the title closure; binding two fans adds 2, and each later copy titles
    // every fan again.
    int titles = 0;
    int afterChanges = 0;
    int editorOpenings = 0;

    // The two readings are in place before `bind`, so the first copy already has two rows; binding
    // is a separate step so a test can act between construction and binding.
    Bridge() { controller->update(std::vector{reading(0, 2000), reading(1, 2100)}); }
    void bind() {
        // The closures are, in order, the row title, the curve editor opening and the after-change
        // call; the tests show binding copies at once without the after-change call, while each
        // later controller change copies and then calls it.
        bindFanControl(
            controller, *model,
            [this](const FanControlFan& fan, int count) {
                ++titles;
                // No name is passed, so the title comes from the index and the count alone: index
                // 0 of 2 gives "Fan 1".
                return FanControlRow::titleFor(fan.index, std::nullopt, count);
            },
            [this] { ++editorOpenings; }, [this] { ++afterChanges; });
    }
    // What an observation of `read` is told while `write` runs.
    template <class Read, class Write>
    int announcements(Read read, Write write) {
        int told = 0;
        // The observation is local, so it counts only what `write` changes among the values `read`
        // touched, and it stops when this returns.
        Observation observation = Observation::rearming(std::function<void()>(read), [&] { ++told; });
        write();
        return told;
    }
};

// Binding copies everything at once but leaves the after-change closure for later changes.
TEST(FanControlBridge, BindingCopiesAtOnceWithoutTheAfterChangeClosure) {
    Bridge t;
    t.bind();
    EXPECT_EQ(t.afterChanges, 0);
    EXPECT_EQ(t.model->state(), State::notOffered());
    ASSERT_EQ(t.model->fans().size(), 2u);
    EXPECT_EQ(t.model->fans()[0], FanControlRow(0, "Fan 1", 2000, 1200, 5800));
    EXPECT_EQ(t.model->fans()[1].title, "Fan 2");
    // With no curve saved, the custom curve shows the balanced factory curve.
    EXPECT_EQ(t.model->customCurve(), viewCurve(FanCurve::balanced()));
    EXPECT_TRUE(t.model->separateCurves().empty());

    // The three factory curves, four points each, and no custom entry.
    ASSERT_EQ(t.model->factoryCurves().size(), 3u);
    // The factory curves are keyed by preset; custom is never among them.
    EXPECT_FALSE(t.model->factoryCurves().contains(FanCurveViewPreset::custom));
    for (const auto& [preset, points] : t.model->factoryCurves())
        EXPECT_EQ(points.size(), 4u) << rawValue(preset);
    EXPECT_EQ(t.model->factoryCurves().at(FanCurveViewPreset::quiet), viewCurve(FanCurve::quiet()));

    // Fan 0 going from 2000 to 2500 RPM is one change and gives exactly one after-change call.
    t.controller->update(std::vector{reading(0, 2500), reading(1, 2100)});
    EXPECT_EQ(t.afterChanges, 1);
}

TEST(FanControlBridge, OneChangedSpeedReplacesTheWholeListAndEveryFanGetsItsTitleAgain) {
    Bridge t;
    t.bind();
    const int titlesAtBind = t.titles;
    // Binding titles each of the two fans once.
    EXPECT_EQ(titlesAtBind, 2);
    int stateChanges = 0;
    // Only fan 1's speed changes, yet the list is written as a whole, so an observer of `fans()`
    // is told once.
    const int told =
        t.announcements([&] { (void)t.model->fans(); },
                        [&] {
                            t.controller->update(std::vector{reading(0, 2000), reading(1, 3000)});
                        });
    Observation stateObservation =
        Observation::rearming([&] { (void)t.model->state(); }, [&] { ++stateChanges; });
    EXPECT_EQ(told, 1);
    // Both fans are titled again, not only the one whose speed changed: 2 at binding plus 2.
    EXPECT_EQ(t.titles, titlesAtBind + 2);
    EXPECT_EQ(t.model->fans()[1].rpm, 3000);
    EXPECT_EQ(stateChanges, 0);
}

TEST(FanControlBridge, AnUnchangedCopyWritesNothingYetCallsTheAfterChangeClosure) {
    Bridge t;
    t.bind();
    int told = 0;
    // Watches every value the model publishes, so any write to any of them counts.
    Observation observation = Observation::rearming(
        [&] {
            (void)t.model->state();
            (void)t.model->fans();
            (void)t.model->customCurve();
            (void)t.model->separateCurves();
            (void)t.model->gpuTriggerOn();
            (void)t.model->gpuThreshold();
            (void)t.model->gpuUsage();
            (void)t.model->gpuActive();
            (void)t.model->gpuUnreadable();
        },
        [&] { ++told; });
    // A threshold the controller does not keep becomes 0.5, which it already was: the trigger's
    // switch alone changes, so only it is written.
    t.model->actions().setGPUTrigger(true, 0.3);
    // One notification: the switch turned on, while the threshold stayed 0.5.
    EXPECT_EQ(told, 1);
    EXPECT_TRUE(t.model->gpuTriggerOn());
    EXPECT_EQ(t.model->gpuThreshold(), 0.5);
    // The after-change closure runs even though only one value was written.
    EXPECT_EQ(t.afterChanges, 1);

    told = 0;
    // A copy straight from an unchanged controller writes none of the watched values, so the
    // observer is told nothing.
    copyFanControl(*t.controller, *t.model, [](const FanControlFan& fan, int count) {
        return FanControlRow::titleFor(fan.index, std::nullopt, count);
    });
    EXPECT_EQ(told, 0);
}

TEST(FanControlBridge, ActionsReachTheControllerAndTheirResultsComeBackThroughTheModel) {
    Bridge t;
    t.bind();
    // Three points with rising temperatures, which the rules accept.
    const FanControlViewModel::Curve own{{40, 0.1}, {60, 0.4}, {80, 0.9}};
    // Saving for fan 1 gives that fan its own curve and answers true.
    EXPECT_TRUE(t.model->actions().saveCurve(own, 1));
    EXPECT_EQ(t.model->separateCurves().at(1), own);
    EXPECT_EQ(t.model->customCurve(1), own);
    // Joining drops fan 1's own curve, so it follows the shared curve again.
    t.model->actions().joinCurve(1);
    EXPECT_TRUE(t.model->separateCurves().empty());
    // A curve the rules refuse (its temperatures fall) changes nothing.
    EXPECT_FALSE(t.model->actions().saveCurve({{80, 0.5}, {40, 0.6}}, std::nullopt));
    EXPECT_EQ(t.model->customCurve(), viewCurve(FanCurve::balanced()));
    // Unlike 0.3 in the earlier test, 0.75 is kept as given.
    t.model->actions().setGPUTrigger(true, 0.75);
    EXPECT_TRUE(t.model->gpuTriggerOn());
    EXPECT_EQ(t.model->gpuThreshold(), 0.75);
    // Not offered on this machine: the switch and the choices change nothing.
    t.model->actions().setEnabled(true);
    t.model->actions().setChoice(0, Choice::fixed(3000));
    EXPECT_EQ(t.model->state(), State::notOffered());
    EXPECT_EQ(t.model->fans()[0].choice, Choice::automatic());
}

TEST(FanControlBridge, OnceTheControllerIsGoneActionsDoNothingAndSaveCurveAnswersFalse) {
    Bridge t;
    t.bind();
    // The binding holds no strong reference that keeps the controller alive, so after this each
    // action has no controller to reach.
    t.controller.reset();
    EXPECT_FALSE(t.model->actions().saveCurve({{40, 0}, {90, 1}}, std::nullopt));
    t.model->actions().setEnabled(true);
    t.model->actions().openSystemSettings();
    t.model->actions().refreshStatus();
    t.model->actions().setChoice(0, Choice::fixed(2000));
    t.model->actions().joinCurve(0);
    t.model->actions().setGPUTrigger(true, 0.75);
    // Nothing reached a controller and nothing was copied back, so the switch stays off.
    EXPECT_FALSE(t.model->gpuTriggerOn());
    // The curve editor is the caller's, installed with the rest: it opens still.
    t.model->actions().openCurveEditor();
    EXPECT_EQ(t.editorOpenings, 1);
}

TEST(FanControlBridge, OnceTheModelIsGoneChangesStillCallTheAfterChangeClosure) {
    Bridge t;
    t.bind();
    t.model.reset();
    // The binding still reacts to controller changes without a model and calls the after-change
    // closure once.
    t.controller->update(std::vector{reading(0, 4000), reading(1, 2100)});
    EXPECT_EQ(t.afterChanges, 1);
}

// Each controller state and choice maps to its view counterpart and back, payload included.
TEST(FanControlBridge, ConversionsKeepEveryCaseAndPayload) {
    using FS = FanControlState;
    EXPECT_EQ(viewState(FS::unavailable(FS::Unavailable::failed)),
              State::unavailable(State::Unavailable::failed));
    EXPECT_EQ(viewState(FS::unavailable(FS::Unavailable::hardwareMismatch)),
              State::unavailable(State::Unavailable::hardwareMismatch));
    EXPECT_EQ(viewState(FS::notOffered()), State::notOffered());
    EXPECT_EQ(viewState(FS::notOffered(FS::NotOffered::noFans)),
              State::notOffered(State::NotOffered::noFans));
    // The reason is part of the value: `notOffered` with `noFans` differs from a plain
    // `notOffered`.
    EXPECT_NE(State::notOffered(State::NotOffered::noFans), State::notOffered());
    EXPECT_EQ(viewState(FS::off()), State::off());
    EXPECT_EQ(viewState(FS::requiresDeveloperID()), State::requiresDeveloperID());
    EXPECT_EQ(viewState(FS::requiresApproval()), State::requiresApproval());
    EXPECT_EQ(viewState(FS::requiresApproval(FS::Approval::denied)),
              State::requiresApproval(HelperApprovalState::denied));
    // An approval state makes `requiresApproval` differ from one without it.
    EXPECT_NE(State::requiresApproval(HelperApprovalState::denied), State::requiresApproval());
    EXPECT_EQ(viewState(FS::ready()), State::ready());
    EXPECT_EQ(viewState(FS::active()), State::active());

    const FanChoice choices[] = {FanChoice::fixed(2450),
                                 FanChoice::automatic(),
                                 FanChoice::curve(FanCurvePreset::quiet),
                                 FanChoice::curve(FanCurvePreset::balanced),
                                 FanChoice::curve(FanCurvePreset::performance),
                                 FanChoice::curve(FanCurvePreset::custom)};
    // Every choice, including a fixed speed with its RPM and each curve preset, survives the trip
    // to the view choice and back.
    for (const FanChoice& choice : choices)
        EXPECT_EQ(fanChoice(viewChoice(choice)), choice);
    EXPECT_EQ(viewChoice(FanChoice::curve(FanCurvePreset::performance)),
              Choice::curve(FanCurveViewPreset::performance));
    // A factory curve converted to view points and back comes out equal to itself.
    EXPECT_EQ(fanCurve(viewCurve(FanCurve::performance())), FanCurve::performance());
}

// The link, on the side panel's change callback as the side-panel controller calls it.
class OneScreen final : public ScreenSource {
public:
    // Returns no screens and a default point; these tests drive the side panel only through
    // `shownID` and `onChange`.
    std::vector<ScreenDescription> screens() const override { return {}; }
    Point cursor() const override { return {}; }
};

// Keeps every configuration it is given, so a test can tell whether the sensors controller formed
// its demand again.
struct NullEngine final : SensorsEngine {
    MetricsStore metrics;
    void registerExtension(SamplingExtensionFactory) override {}
    void configureExtension(ExtensionConfiguration configuration) override {
        configurations.push_back(configuration);
    }
    void suspendExtension() override {}
    MetricsStore& store() override { return metrics; }
    std::vector<ExtensionConfiguration> configurations;
};

struct Link {
    ManualExecutor main;
    OneScreen screens;
    SidePanelController sidePanel{screens, main};
    DashboardModel dashboard;
    NullEngine engine;
    // Default settings, and a closure that gives no object; until `applySensors` runs, the sensors
    // have applied no settings.
    SensorsController sensors{SensorsSettings{}, dashboard, engine, main, [] { return nullptr; }};
    std::vector<bool> changes;

    // Sets the shown panel, then fires the change callback that the link installed on the side
    // panel.
    void show(std::optional<std::string> id) {
        sidePanel.shownID = std::move(id);
        sidePanel.onChange();
    }
    // Applies enabled settings; before this, a curve editor change is only recorded and the engine
    // is not reconfigured.
    void applySensors() {
        SensorsSettings settings;
        settings.isEnabled = true;
        sensors.apply(settings);
    }
};

TEST(CurveEditorLiveLink, OpeningReplacingAndClosingTheEditorFollowTheSidePanel) {
    Link t;
    // The link replaces this callback when it is constructed, so this one must never run.
    t.sidePanel.onChange = [] { ADD_FAILURE() << "the link takes the callback over"; };
    CurveEditorLiveLink link(t.sidePanel, t.sensors);
    link.onChange = [&](bool open) { t.changes.push_back(open); };
    t.applySensors();

    // The count after settings were applied, so any growth comes from the editor opening.
    const std::size_t before = t.engine.configurations.size();
    t.show("fans.curveEditor");
    EXPECT_TRUE(link.isOpen());
    EXPECT_TRUE(t.sensors.curveEditorOpen);
    EXPECT_GT(t.engine.configurations.size(), before);  // the demand was formed again
    EXPECT_TRUE(t.sensors.storeDemand().contains(Demand::live));
    // Showing the editor again while it is open reports no second change.
    t.show("fans.curveEditor");
    EXPECT_EQ(t.changes, std::vector<bool>{true});

    t.show("sensors.history");  // another panel in its place
    EXPECT_FALSE(link.isOpen());
    EXPECT_FALSE(t.sensors.curveEditorOpen);
    EXPECT_FALSE(t.sensors.storeDemand().contains(Demand::live));
    t.show("fans.curveEditor");
    t.show(std::nullopt);  // closed
    // Open, replaced by another panel, open again, closed: each transition is reported once.
    EXPECT_EQ(t.changes, (std::vector<bool>{true, false, true, false}));
}

TEST(CurveEditorLiveLink, BeforeTheSensorsAppliedTheirSettingsAChangeIsRecordedButNotRefreshed) {
    Link t;
    CurveEditorLiveLink link(t.sidePanel, t.sensors);
    link.onChange = [&](bool open) { t.changes.push_back(open); };
    t.show("fans.curveEditor");
    EXPECT_TRUE(t.sensors.curveEditorOpen);
    // The sensors never applied settings, so opening the editor configured nothing.
    EXPECT_TRUE(t.engine.configurations.empty());
    EXPECT_EQ(t.changes, std::vector<bool>{true});
}

TEST(CurveEditorLiveLink, TheSidePanelOutlivingTheLinkCallsNothing) {
    Link t;
    auto link = std::make_unique<CurveEditorLiveLink>(t.sidePanel, t.sensors);
    // The link is destroyed before the side panel changes.
    link.reset();
    t.show("fans.curveEditor");
    // The side panel's change does not reach the destroyed link, so the sensors never see the
    // editor open.
    EXPECT_FALSE(t.sensors.curveEditorOpen);
}

}  // namespace fan_control_bridge_tests
}  // namespace varnel
