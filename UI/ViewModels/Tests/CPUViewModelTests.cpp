/*
 * Tests CPUViewModel and GPUViewModel: which writes announce, the starting values, and the totals
 * and per-level averages derived from stored fields. It also covers the placeholder series handed
 * out when no live history is held. Each derived reading is checked to be told only about the
 * fields it reads, so an observer of total hears a system write but not an uptime write. A batch
 * test shows that writes inside a MutationBatch are delivered after it ends, once per observer, in
 * the order of the first changed field each observer read.
 */
#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>
#include <vector>
#include "Foundation/Observation.h"
#include "UI/Values/SampleHistory.h"
#include "UI/ViewModels/CPUViewModel.h"
#include "UI/ViewModels/GPUViewModel.h"
#include "UI/ViewModels/Tests/Support/WriteCases.h"

namespace varnel {
namespace cpu_view_model_tests {

using testing::announcementsOf;
using testing::expectAnnouncements;
using testing::writeCase;

// A quiet NaN, unequal to everything including itself, so NaN writes are expected to announce.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// One frequency entry named Performance at the given hertz. The other fields stay fixed, so two
// results differ only in frequency.
CPUPerformance performanceAt(double hertz) {
    return CPUPerformance{{{.id = "0", .title = "Performance", .hertz = hertz}}, 5.5, false};
}

// A shared SampleHistory over the given values. Each call makes a new object, so later checks can
// compare series by identity.
SharedSeries seriesOf(std::vector<double> values) {
    return std::make_shared<const SampleHistory>(60, values, std::chrono::seconds(2), Date{});
}

// Checks the series a model hands out when it holds no live history. It must be non-null, hold no
// samples, and be a SampleHistory whose capacity is 1.
void expectEmptyPlaceholder(const SharedSeries& series) {
    ASSERT_NE(series, nullptr);
    EXPECT_EQ(series->count(), 0u);
    // The cast yields null unless the series is a SampleHistory, which the next assertion catches.
    const auto* history = dynamic_cast<const SampleHistory*>(series.get());
    ASSERT_NE(history, nullptr);
    EXPECT_EQ(history->capacity(), 1u);
}

TEST(CPUViewModel, AnnouncesOnlyWritesThatDiffer) {
    using Model = CPUViewModel;
    using Levels = std::vector<CoreLevel>;
    using Cores = std::vector<CoreLoad>;
    using Load = std::optional<LoadAverage>;
    using Performance = std::optional<CPUPerformance>;
    // These fixtures are reused as both held and written values, so the equal cases test content
    // rather than identity.
    const Levels levels{{0, "Efficiency"}, {1, "Performance"}};
    const Cores cores{{0, 0, 0.25}, {1, 1, 0.5}};
    const ProcessList rows = makeProcessList({{.pid = 10, .name = "a", .value = 0.5}});
    // A live entry whose user and system series are distinct objects.
    const Model::History history{{HistoryRange::live, CPUHistory{seriesOf({0.1}), seriesOf({0.2})}}};

    // Levels compare by their optional system name, and cores by both level and usage. A NaN usage
    // makes even identical core lists differ. CPU performance has a tolerance: 2.404 over 2.401
    // GHz, 3 MHz apart, is silent yet still stored, while 2.406 over 2.401 GHz, 5 MHz apart,
    // announces. Writing the same history map still announces, and a NaN live window announces.
    const std::vector<testing::WriteCase<Model>> cases{
        writeCase<Model>("hasData set", VARNEL_PROPERTY(hasData, setHasData), false, true, 1),
        writeCase<Model>("hasData equal", VARNEL_PROPERTY(hasData, setHasData), true, true, 0),
        writeCase<Model>("user equal", VARNEL_PROPERTY(user, setUser), 0.3, 0.3, 0),
        writeCase<Model>("user differs", VARNEL_PROPERTY(user, setUser), 0.3, 0.4, 1),
        writeCase<Model>("user NaN over NaN", VARNEL_PROPERTY(user, setUser), nan, nan, 1),
        writeCase<Model>("system NaN over 0", VARNEL_PROPERTY(system, setSystem), 0.0, nan, 1),
        writeCase<Model>("uptime equal", VARNEL_PROPERTY(uptime, setUptime), 3600.0, 3600.0, 0),
        writeCase<Model>("levels equal", VARNEL_PROPERTY(levels, setLevels), levels, levels, 0),
        writeCase<Model>("levels: one system name differs", VARNEL_PROPERTY(levels, setLevels), levels,
                         Levels{{0, "Efficiency"}, {1, std::nullopt}}, 1),
        writeCase<Model>("cores equal", VARNEL_PROPERTY(cores, setCores), cores, cores, 0),
        writeCase<Model>("cores: one usage differs", VARNEL_PROPERTY(cores, setCores), cores,
                         Cores{{0, 0, 0.25}, {1, 1, 0.75}}, 1),
        writeCase<Model>("cores: one level differs", VARNEL_PROPERTY(cores, setCores), cores,
                         Cores{{0, 0, 0.25}, {1, 0, 0.5}}, 1),
        writeCase<Model>("cores: a NaN usage", VARNEL_PROPERTY(cores, setCores), Cores{{0, 0, nan}},
                         Cores{{0, 0, nan}}, 1),
        writeCase<Model>("loadAverage none over none", VARNEL_PROPERTY(loadAverage, setLoadAverage), Load{},
                         Load{}, 0),
        writeCase<Model>("loadAverage value over none", VARNEL_PROPERTY(loadAverage, setLoadAverage), Load{},
                         Load{LoadAverage{1, 2, 3}}, 1),
        writeCase<Model>("loadAverage equal", VARNEL_PROPERTY(loadAverage, setLoadAverage),
                         Load{LoadAverage{1, 2, 3}}, Load{LoadAverage{1, 2, 3}}, 0),
        writeCase<Model>("loadAverage fifteen differs", VARNEL_PROPERTY(loadAverage, setLoadAverage),
                         Load{LoadAverage{1, 2, 3}}, Load{LoadAverage{1, 2, 4}}, 1),
        writeCase<Model>("processes none over none", VARNEL_PROPERTY(processes, setProcesses), ProcessList{},
                         ProcessList{}, 0),
        writeCase<Model>("processes an equal list", VARNEL_PROPERTY(processes, setProcesses), rows,
                         makeProcessList({{.pid = 10, .name = "a", .value = 0.5}}), 0),
        writeCase<Model>("processes group count differs", VARNEL_PROPERTY(processes, setProcesses), rows,
                         makeProcessList({{.pid = 10, .name = "a", .value = 0.5, .groupCount = 2}}), 1),
        writeCase<Model>("processes cleared", VARNEL_PROPERTY(processes, setProcesses), rows, ProcessList{},
                         1),
        writeCase<Model>("performance 2.404 over 2.401 GHz", VARNEL_PROPERTY(performance, setPerformance),
                         Performance{performanceAt(2.401e9)}, Performance{performanceAt(2.404e9)}, 0,
                         [](const Model& model) {
                             EXPECT_EQ(model.performance()->frequencies[0].hertz, 2.404e9);  // the newer kept
                         }),
        writeCase<Model>("performance 2.406 over 2.401 GHz", VARNEL_PROPERTY(performance, setPerformance),
                         Performance{performanceAt(2.401e9)}, Performance{performanceAt(2.406e9)}, 1),
        writeCase<Model>("performance none over none", VARNEL_PROPERTY(performance, setPerformance),
                         Performance{}, Performance{}, 0),
        writeCase<Model>("performance none over a value", VARNEL_PROPERTY(performance, setPerformance),
                         Performance{performanceAt(2.4e9)}, Performance{}, 1),
        writeCase<Model>("history with identical content", VARNEL_PROPERTY(history, setHistory), history,
                         history, 1),
        writeCase<Model>("liveWindow equal", VARNEL_PROPERTY(liveWindow, setLiveWindow), 120.0, 120.0, 0),
        writeCase<Model>("liveWindow NaN", VARNEL_PROPERTY(liveWindow, setLiveWindow), 120.0, nan, 1),
        writeCase<Model>("selectedRange equal", VARNEL_PROPERTY(selectedRange, setSelectedRange),
                         HistoryRange::live, HistoryRange::live, 0),
        writeCase<Model>("selectedRange differs", VARNEL_PROPERTY(selectedRange, setSelectedRange),
                         HistoryRange::live, HistoryRange::day, 1),
    };
    // Runs every case in the table.
    expectAnnouncements(cases);
}

TEST(CPUViewModel, StartsEmpty) {
    // With no readings, total is 0 and idle is 1. The live window starts at 120 and the live range
    // is chosen.
    const CPUViewModel model;
    EXPECT_FALSE(model.hasData());
    EXPECT_EQ(model.total(), 0);
    EXPECT_EQ(model.idle(), 1);
    // With no cores stored, no level has an average.
    EXPECT_EQ(model.average(0), std::nullopt);
    EXPECT_EQ(model.average(1), std::nullopt);
    EXPECT_TRUE(model.cores(0).empty());
    EXPECT_EQ(model.loadAverage(), std::nullopt);
    EXPECT_EQ(model.processes(), nullptr);
    EXPECT_EQ(model.performance(), std::nullopt);
    EXPECT_EQ(model.liveWindow(), 120);
    EXPECT_EQ(model.selectedRange(), HistoryRange::live);
    EXPECT_TRUE(model.history().empty());
    // With an empty history, live() still returns a series for both user and system, and each is
    // the empty placeholder.
    const CPUHistory live = model.live();
    expectEmptyPlaceholder(live.user);
    expectEmptyPlaceholder(live.system);
}

TEST(CPUViewModel, TotalAndIdle) {
    const struct {
        double user, system, total, idle;
    } cases[] = {
        {0.7, 0.5, 1, 0},           // capped; nothing idle
        {0.25, 0.5, 0.75, 0.25},    //
        {0.5, 0.5, 1, 0},           // a sum of exactly 1
        {nan, 0.5, 1, 0},           // a sum that is not a number
        {0.25, -0.5, -0.25, 1.25},  // as written: only the top is capped
    };
    for (const auto& c : cases) {
        // A fresh model for each case, so no earlier write carries over.
        CPUViewModel model;
        model.setUser(c.user);
        model.setSystem(c.system);
        EXPECT_EQ(model.total(), c.total) << c.user << " + " << c.system;
        EXPECT_EQ(model.idle(), c.idle) << c.user << " + " << c.system;
    }
}

TEST(CPUViewModel, CoresAndAverageOfALevel) {
    CPUViewModel model;
    // average(level) is the mean usage of the cores on that level. Level 1 holds 0.25 and 0.5,
    // giving 0.375. Level 0 holds only 0.875. Level 2 has no cores and so no average. cores(level)
    // filters the list and keeps the stored order.
    model.setCores({{0, 1, 0.25}, {1, 0, 0.875}, {2, 1, 0.5}});
    EXPECT_EQ(model.average(1), 0.375);
    EXPECT_EQ(model.average(0), 0.875);
    EXPECT_EQ(model.average(2), std::nullopt);
    EXPECT_EQ(model.cores(1), (std::vector<CoreLoad>{{0, 1, 0.25}, {2, 1, 0.5}}));  // stored order
    EXPECT_TRUE(model.cores(2).empty());
}

TEST(CPUViewModel, DerivedValuesRegisterWhatTheyRead) {
    CPUViewModel model;
    // Each derived reading is told when a field it reads changes: total and idle on user or
    // system, average on cores. total does not read uptime, so an uptime write is silent to it.
    EXPECT_EQ(announcementsOf([&] { (void)model.total(); }, [&] { model.setSystem(0.5); }), 1);
    EXPECT_EQ(announcementsOf([&] { (void)model.idle(); }, [&] { model.setUser(0.1); }), 1);
    EXPECT_EQ(announcementsOf([&] { (void)model.average(0); }, [&] { model.setCores({{0, 0, 1}}); }), 1);
    EXPECT_EQ(announcementsOf([&] { (void)model.total(); }, [&] { model.setUptime(5); }), 0);

    // The live history: the stored entry once a range holds one, replaced in place.
    const SharedSeries user = seriesOf({0.1, 0.2});
    // modifyHistory edits the stored map in place and announces once to a reader of live().
    // Afterwards live() returns the stored series object itself.
    EXPECT_EQ(announcementsOf([&] { (void)model.live(); },
                              [&] {
                                  model.modifyHistory([&](CPUViewModel::History& history) {
                                      history[HistoryRange::live] = CPUHistory{user, user};
                                  });
                              }),
              1);
    EXPECT_EQ(model.live().user, user);
}

// One batch of writes reaches each observer once, after the batch, in the order the fields changed.
TEST(CPUViewModel, OneBatchIsOneDeliveryPerObserverInFieldOrder) {
    CPUViewModel model;
    // Records the name of each observer in the order the observers are called.
    std::vector<std::string> told;
    Observation ofCores =
        Observation::rearming([&] { (void)model.cores(); }, [&] { told.push_back("cores"); });
    Observation ofTotal =
        Observation::rearming([&] { (void)model.total(); }, [&] { told.push_back("total"); });
    Observation ofSystem =
        Observation::rearming([&] { (void)model.system(); }, [&] { told.push_back("system"); });
    Observation ofUptime =
        Observation::rearming([&] { (void)model.uptime(); }, [&] { told.push_back("uptime"); });
    {
        // Deliveries wait while the batch exists. The empty check inside the block shows nothing
        // arrives before it closes.
        MutationBatch batch;
        // hasData has no observer here, so its change is delivered to no one.
        model.setHasData(true);
        model.setUser(0.25);
        model.setSystem(0.5);
        model.setCores({{0, 0, 0.75}});
        model.setUptime(0);  // equal: silent
        // user is written a second time, yet total is still told only once.
        model.setUser(0.3);
        EXPECT_TRUE(told.empty());
    }
    // Each observer is placed by the first changed field it read. total reads user, which was
    // written first. system comes next, then cores. The uptime write was equal, so it is silent.
    EXPECT_EQ(told, (std::vector<std::string>{"total", "system", "cores"}));
}

// Name and utilizations are optional: none over none and equal values are silent, a NaN renderer
// value announces, and clearing a value announces. GPU performance compares hertz exactly, so one
// extra hertz over 1.2e9 announces, unlike the CPU tolerance. A change of temperature unit alone
// also announces.
TEST(GPUViewModel, AnnouncesOnlyWritesThatDiffer) {
    using Model = GPUViewModel;
    using Name = std::optional<std::string>;
    using Fraction = std::optional<double>;
    using Performance = std::optional<GPUPerformance>;
    const GPUPerformance hot{1.2e9, 8, 61, TemperatureUnit::celsius};
    const Model::History history{{HistoryRange::live, seriesOf({0.5})}};

    const std::vector<testing::WriteCase<Model>> cases{
        writeCase<Model>("hasData equal", VARNEL_PROPERTY(hasData, setHasData), false, false, 0),
        writeCase<Model>("name none over none", VARNEL_PROPERTY(name, setName), Name{}, Name{}, 0),
        writeCase<Model>("name equal", VARNEL_PROPERTY(name, setName), Name{"GPU"}, Name{"GPU"}, 0),
        writeCase<Model>("name value over none", VARNEL_PROPERTY(name, setName), Name{}, Name{"GPU"}, 1),
        writeCase<Model>("device none over none", VARNEL_PROPERTY(deviceUtilization, setDeviceUtilization),
                         Fraction{}, Fraction{}, 0),
        writeCase<Model>("device equal", VARNEL_PROPERTY(deviceUtilization, setDeviceUtilization),
                         Fraction{0.5}, Fraction{0.5}, 0),
        writeCase<Model>("renderer NaN", VARNEL_PROPERTY(rendererUtilization, setRendererUtilization),
                         Fraction{nan}, Fraction{nan}, 1),
        writeCase<Model>("tiler none over a value", VARNEL_PROPERTY(tilerUtilization, setTilerUtilization),
                         Fraction{0.5}, Fraction{}, 1),
        writeCase<Model>("memory value over none", VARNEL_PROPERTY(memoryInUseBytes, setMemoryInUseBytes),
                         Fraction{}, Fraction{1e9}, 1),
        writeCase<Model>("performance none over none", VARNEL_PROPERTY(performance, setPerformance),
                         Performance{}, Performance{}, 0),
        writeCase<Model>("performance none over a value", VARNEL_PROPERTY(performance, setPerformance),
                         Performance{hot}, Performance{}, 1),
        writeCase<Model>("performance equal", VARNEL_PROPERTY(performance, setPerformance), Performance{hot},
                         Performance{hot}, 0),
        writeCase<Model>("performance unit differs", VARNEL_PROPERTY(performance, setPerformance),
                         Performance{hot},
                         Performance{GPUPerformance{1.2e9, 8, 61, TemperatureUnit::fahrenheit}}, 1),
        writeCase<Model>("performance hertz exactly", VARNEL_PROPERTY(performance, setPerformance),
                         Performance{hot},
                         Performance{GPUPerformance{1.2e9 + 1, 8, 61, TemperatureUnit::celsius}}, 1),
        writeCase<Model>("history with identical content", VARNEL_PROPERTY(history, setHistory), history,
                         history, 1),
        writeCase<Model>("liveWindow differs", VARNEL_PROPERTY(liveWindow, setLiveWindow), 120.0, 240.0, 1),
    };
    expectAnnouncements(cases);
}

TEST(GPUViewModel, StartsEmptyAndServesTheLiveSeries) {
    // live() serves only the live range's entry. An hour entry still leaves the placeholder. Once
    // a live entry is stored, that same series object is returned.
    GPUViewModel model;
    EXPECT_FALSE(model.hasData());
    EXPECT_EQ(model.name(), std::nullopt);
    EXPECT_EQ(model.deviceUtilization(), std::nullopt);
    EXPECT_EQ(model.performance(), std::nullopt);
    EXPECT_EQ(model.liveWindow(), 120);
    expectEmptyPlaceholder(model.live());

    const SharedSeries live = seriesOf({0.5});
    model.modifyHistory(
        [&](GPUViewModel::History& history) { history[HistoryRange::hour] = seriesOf({0.1}); });
    expectEmptyPlaceholder(model.live());  // another range's entry is not the live one
    model.modifyHistory([&](GPUViewModel::History& history) { history[HistoryRange::live] = live; });
    EXPECT_EQ(model.live(), live);
}

}  // namespace cpu_view_model_tests
}  // namespace varnel
