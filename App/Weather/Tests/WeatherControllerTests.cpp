// The application weather controller on virtual time: the real store over a scripted transport and
// a manual executor.
#include "App/Weather/WeatherController.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>
#include "Weather/Store/Tests/Support/WeatherEngineFixture.h"

namespace varnel {
namespace weather_controller_tests {

using namespace weather_store_test;

/// A controller whose stores send through the scripted transport and run on the manual executor;
/// what it tells the application is logged.
struct Controller {
    // With `withCache` the store gets a cache file inside the temporary folder, which the save and
    // delete tests look at. Without it `cacheFile` stays empty and is handed to the environment as
    // is. `storesMade` counts each call of the factory, so a test can check that one store was
    // made.
    explicit Controller(WeatherSettings settings, bool withCache = false) {
        if (withCache) cacheFile = folder.path() / "app" / "weather.json";
        controller = std::make_unique<WeatherController>(
            model, settings, executor,
            [this](const WeatherSettings& given) {
                ++storesMade;
                WeatherStore::Environment environment = clocks.environment(cacheFile);
                environment.transport = transport;
                environment.mainExecutor = &executor;
                // The queue shares the fixture's own executor under a deleter that does nothing,
                // so the store never frees a member of this struct. Requests and main-thread posts
                // then run in the same queue, and one `runUntilIdle` drains both.
                environment.requestQueue = std::shared_ptr<Executor>(&executor, [](Executor*) {});
                environment.diagnostics = Diagnostics::discarding();
                environment.makeProvider = [](WeatherProviderID id, std::optional<std::string> baseURL) {
                    return std::make_unique<WordProvider>(id, std::move(baseURL));
                };
                return std::make_shared<WeatherStore>(given, std::move(environment));
            },
            [this](std::function<void()> onChange) {
                // The watch keeps the closure so a test can fire a network change itself. The
                // returned token only stands for the watch, which ends when the controller
                // releases it.
                networkChange = std::move(onChange);
                return std::make_shared<int>(0);
            },
            recorder.diagnostics());
        // Each call is appended in order, so a sequence such as {false, true, false} records every
        // change of the hold.
        controller->allowSuddenTermination = [this](bool allowed) { allowed_.push_back(allowed); };
        controller->onScheduleChange = [this] { ++scheduleChanges; };
        controller->onDataChange = [this] { ++dataChanges; };
        controller->setOnObservation([this](const WeatherObservation& o) { observations.push_back(o); });
    }

    // The controller goes first, then the executor is drained. Posts still queued therefore run
    // with the liveness token cleared, while the transport, clocks and folder they may touch still
    // exist.
    ~Controller() {
        controller.reset();
        executor.runUntilIdle();
    }

    WeatherStore& store() { return *controller->store(); }

    TemporaryFolder folder;
    std::optional<std::filesystem::path> cacheFile;
    ManualExecutor executor;
    VirtualClocks clocks;
    DiagnosticsRecorder recorder;
    std::shared_ptr<ScriptedTransport> transport = std::make_shared<ScriptedTransport>(clocks);
    WeatherModuleModel model;
    std::unique_ptr<WeatherController> controller;
    std::function<void()> networkChange;
    int storesMade = 0;
    int scheduleChanges = 0;
    int dataChanges = 0;
    std::vector<bool> allowed_;
    std::vector<WeatherObservation> observations;
};

// Copies the settings with weather turned off, as `apply` needs for the stop path.
WeatherSettings off(WeatherSettings settings) {
    settings.isEnabled = false;
    return settings;
}

// The second `apply` with equal settings must reuse the store. The only extra schedule call comes
// from `apply` itself, and `setVisibility(true, false)` leaves the menu-bar demand on the primary
// place A.
TEST(WeatherController, EnablingTwiceMakesOneStore) {
    const WeatherSettings settings = settingsWith({"A", "B"});
    Controller c(settings);
    c.controller->apply(settings);
    ASSERT_TRUE(c.controller->store());
    const std::shared_ptr<WeatherStore> first = c.controller->store();
    EXPECT_EQ(c.model.source(), first);
    c.controller->setVisibility(true, false);
    const int before = c.scheduleChanges;
    c.controller->apply(settings);
    EXPECT_EQ(c.storesMade, 1);
    EXPECT_EQ(c.controller->store(), first);
    EXPECT_EQ(c.model.source(), first);
    EXPECT_EQ(c.scheduleChanges, before + 1);
    EXPECT_EQ(first->demand().menuBarLocationIDs, std::set<UUID>{placeID("A")});
}

// Each row sets the selection and visibility, then checks both halves of the demand. In "no
// places" both views are open, yet the demand stays empty because there is no primary place.
TEST(WeatherController, Demand) {
    struct Case {
        const char* name;
        std::vector<std::string_view> places;
        std::optional<std::string_view> selected;
        bool menuBar;
        bool popover;
        std::set<UUID> menuBarIDs;
        std::optional<UUID> popoverID;
    };
    const Case cases[]{
        {"status item only", {"A", "B"}, std::nullopt, true, false, {placeID("A")}, std::nullopt},
        {"dropdown on a chosen place", {"A", "B"}, "B", false, true, {}, placeID("B")},
        {"dropdown on the primary place", {"A", "B"}, std::nullopt, true, true, {placeID("A")}, placeID("A")},
        {"no places", {}, std::nullopt, true, true, {}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Controller controller(settingsWith(c.places));
        // The selection is set before `apply`. `apply` keeps it because B is among the saved
        // places.
        if (c.selected) controller.model.setSelectedLocationID(placeID(*c.selected).text());
        controller.controller->apply(settingsWith(c.places));
        controller.controller->setVisibility(c.menuBar, c.popover);
        EXPECT_EQ(controller.store().demand().menuBarLocationIDs, c.menuBarIDs);
        EXPECT_EQ(controller.store().demand().popoverLocationID, c.popoverID);
    }
}

TEST(WeatherController, RemovingTheShownPlaceClearsTheSelection) {
    Controller c(settingsWith({"A", "B"}));
    c.controller->apply(settingsWith({"A", "B"}));
    c.model.setSelectedLocationID(placeID("B").text());
    c.controller->setVisibility(false, true);
    EXPECT_EQ(c.store().demand().popoverLocationID, placeID("B"));
    // B is no longer saved, so `apply` clears the selection before it sends the demand. The
    // dropdown then falls back to the primary place A.
    c.controller->apply(settingsWith({"A"}));
    EXPECT_EQ(c.model.selectedLocationID(), std::nullopt);
    EXPECT_EQ(c.store().demand().popoverLocationID, placeID("A"));
}

TEST(WeatherController, DeadlineRequestsAndObservations) {
    Controller c(settingsWith({"A"}));
    c.controller->apply(settingsWith({"A"}));
    c.controller->setVisibility(true, false);
    // Nothing fetched yet: due at once, with the store's tolerance.
    const std::optional<ExternalDeadline> deadline = c.controller->nextDeadline();
    ASSERT_TRUE(deadline.has_value());
    EXPECT_EQ(deadline->instant, c.clocks.continuous);
    EXPECT_EQ(deadline->tolerance, c.store().deadlineTolerance());

    // `runDueWork` only starts the request. The scripted answer and the main-thread posts arrive
    // once the executor is drained.
    c.controller->runDueWork();
    c.executor.runUntilIdle();
    ASSERT_EQ(c.transport->sent.size(), 1u);
    ASSERT_TRUE(c.store().states().at(placeID("A")).report.has_value());
    ASSERT_EQ(c.observations.size(), 1u);
    EXPECT_EQ(c.observations[0].locationID, placeID("A").text());
    EXPECT_GE(c.dataChanges, 1);
    // Several changes in one turn: one call.
    c.dataChanges = 0;
    // Two state changes in the same turn go through one pending flag, so a single post calls
    // `onDataChange` once.
    WeatherStoreTestAccess::setState(c.store(), placeID("A"), WeatherState{std::nullopt, true, std::nullopt});
    WeatherStoreTestAccess::setState(c.store(), placeID("A"),
                                     WeatherState{std::nullopt, false, std::nullopt});
    c.executor.runUntilIdle();
    EXPECT_EQ(c.dataChanges, 1);
    // The next deadline lies ahead now.
    ASSERT_TRUE(c.controller->nextDeadline().has_value());
    EXPECT_GT(c.controller->nextDeadline()->instant, c.clocks.continuous);
}

TEST(WeatherController, ANetworkChangeMakesAnOfflinePlaceDue) {
    Controller c(settingsWith({"A"}));
    c.controller->apply(settingsWith({"A"}));
    c.controller->setVisibility(true, false);
    // Every request fails as offline. After the pass the place is not due, and only the
    // network-change closure makes it due again.
    c.transport->answer = [](const WeatherRequest&) {
        return ScriptedAnswer(std::unexpected(WeatherError::offline()));
    };
    c.controller->runDueWork();
    c.executor.runUntilIdle();
    ASSERT_FALSE(c.store().isDue(placeID("A"), c.clocks.wall));
    ASSERT_TRUE(c.networkChange);
    c.networkChange();
    EXPECT_TRUE(c.store().isDue(placeID("A"), c.clocks.wall));
}

// The hold sequence: false once the fetched report leaves the cache unsaved, true after
// `willSleep` saved it, and false again after the second pass leaves unsaved data.
TEST(WeatherController, UnsavedDataHoldsTerminationAndSleepOrDisablingSaves) {
    const WeatherSettings settings = settingsWith({"A"});
    Controller c(settings, true);
    c.controller->apply(settings);
    c.controller->setVisibility(true, false);
    c.controller->runDueWork();
    c.executor.runUntilIdle();
    ASSERT_TRUE(c.store().hasUnsavedCache());
    EXPECT_TRUE(c.controller->holdsSuddenTermination());

    c.controller->willSleep();
    EXPECT_FALSE(c.store().hasUnsavedCache());
    EXPECT_TRUE(std::filesystem::exists(*c.cacheFile));
    WeatherStoreTestAccess::tracking(c.store()).clear();
    c.controller->runDueWork();
    c.executor.runUntilIdle();
    EXPECT_EQ(c.allowed_, (std::vector<bool>{false, true, false}));

    // Off: the file is deleted with the store, termination allowed again, the store gone.
    c.model.setHighlightedDay(c.clocks.wall);
    c.controller->apply(off(settings));
    EXPECT_EQ(c.controller->store(), nullptr);
    EXPECT_EQ(c.model.source(), nullptr);
    EXPECT_FALSE(std::filesystem::exists(*c.cacheFile));
    // The fourth entry, true, is `stopStore` releasing the hold.
    EXPECT_EQ(c.allowed_, (std::vector<bool>{false, true, false, true}));
    EXPECT_FALSE(c.controller->holdsSuddenTermination());
    EXPECT_EQ(c.model.highlightedDay(), std::nullopt);
    EXPECT_EQ(c.controller->nextDeadline(), std::nullopt);
}

TEST(WeatherController, ASleepThatCannotSaveKeepsHoldingTermination) {
    const WeatherSettings settings = settingsWith({"A"});
    Controller c(settings, true);
    std::filesystem::create_directories(*c.cacheFile / "x");  // the rename fails
    c.controller->apply(settings);
    c.controller->setVisibility(true, false);
    c.controller->runDueWork();
    c.executor.runUntilIdle();
    c.controller->willSleep();
    EXPECT_TRUE(c.store().hasUnsavedCache());
    EXPECT_TRUE(c.controller->holdsSuddenTermination());
    EXPECT_TRUE(c.store().cacheFailure().has_value());
    // Only the first `false` is recorded: the failed save leaves the cache unsaved, so the hold
    // never changes again.
    EXPECT_EQ(c.allowed_, std::vector<bool>{false});
}

// The first `showDay` posts one presentation. The second only replaces the pending day, so the
// panel is asked once, for the later day.
TEST(WeatherController, DaysAskedBeforeTheDisplayPassShareOnePresentation) {
    const WeatherSettings settings = settingsWith({"A"});
    Controller c(settings);
    c.controller->apply(settings);
    WeatherStoreTestAccess::setState(
        c.store(), placeID("A"), WeatherState{reportOf(placeID("A"), c.clocks.wall), false, std::nullopt});
    std::vector<Date> shown;
    c.controller->presentDay = [&](const WeatherLocation&, const WeatherReport&, Date day, const std::string&,
                                   std::function<void()>) {
        shown.push_back(day);
        return true;
    };
    int closes = 0;
    c.controller->closePanel = [&] { ++closes; };
    c.controller->showDay(placeID("A").text(), c.clocks.wall, "weather.day.1");
    c.controller->showDay(placeID("A").text(), c.clocks.wall + std::chrono::hours(24), "weather.day.2");
    EXPECT_EQ(c.model.highlightedDay(), c.clocks.wall + std::chrono::hours(24));
    c.executor.runUntilIdle();
    EXPECT_EQ(shown, std::vector<Date>{c.clocks.wall + std::chrono::hours(24)});

    // Closing the dropdown closes the panel and clears the day.
    c.controller->setVisibility(true, true);
    c.controller->setVisibility(true, false);
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(c.model.highlightedDay(), std::nullopt);

    // A place that is not saved shows nothing.
    c.controller->showDay(placeID("Z").text(), c.clocks.wall, "weather.day.1");
    EXPECT_FALSE(c.controller->pendingDay().has_value());
}

// The request's answer is delivered only after the controller is gone. The test passes when
// everything reached through the cleared liveness token does nothing and the teardown does not
// fail.
TEST(WeatherController, DestroyedWithARequestInFlight) {
    auto c = std::make_unique<Controller>(settingsWith({"A"}));
    c->controller->apply(settingsWith({"A"}));
    c->controller->setVisibility(true, false);
    c->controller->runDueWork();
    ASSERT_TRUE(c->store().isInFlight());
    c->controller.reset();
    c->model.setSource(nullptr);
    c->executor.runUntilIdle();
    c.reset();
}

}  // namespace weather_controller_tests
}  // namespace varnel
