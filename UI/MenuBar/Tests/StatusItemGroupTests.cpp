/*
 * Checks how StatusItemGroup decides when to draw rounds for its status item presenters and an
 * optional combined item, using StatusItemFixture's virtual clock and run loop. Under stable
 * precision, updateAll draws every changed picture in one host batch. A change that comes too soon
 * after the last round is held instead, and a timer is armed for a deferred round that uses the
 * newest model. The tests move time with advanceTo and advance, which fire due timers, and read
 * roundCount, drawCount, cycle and deferredDeadline to see which batches were drawn. Exact
 * precision and reassigned entries pass the hold. Within such a round, a change of values alone
 * can still be refused while a change of appearance or shape is drawn.
 */
#include "UI/MenuBar/StatusItemGroup.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "UI/MenuBar/Tests/Support/StatusItemFixture.h"

namespace varnel {
namespace status_item_group_tests {

using namespace std::chrono_literals;
using namespace varnel::testing;

// Builds a group over the fixture's host and main run loop with the stable minimum interval. It
// gives the model parts for three modules so entries of those kinds have something to draw.
class StatusItemGroupTest : public ::testing::Test, public StatusItemFixture {
protected:
    // start is taken before any call, so batch times are offsets from the fixture's initial
    // virtual time.
    StatusItemGroupTest() : start(main.now()) {
        model->parts[ModuleKind::cpu] = {ring(1)};
        model->parts[ModuleKind::memory] = {level(1)};
        model->parts[ModuleKind::network] = {composition()};
        group = std::make_unique<StatusItemGroup>(host, main, StatusItemPresenter::stableMinimumInterval);
    }

    // setEntries replaces the entries as a whole, so the current list is copied, extended and
    // assigned back. Each call therefore also counts as an assignment of entries.
    std::shared_ptr<StatusItemPresenter> addEntry(ModuleKind kind) {
        auto presenter = std::make_shared<StatusItemPresenter>(host, host.createItem(), renderer, main);
        auto entries = group->entries();
        entries.push_back({presenter, kind, {}});
        group->setEntries(std::move(entries));
        return presenter;
    }

    // Moves virtual time to `start` + `at` (firing any due timer on the way) and calls updateAll
    // with the CPU's ring at `value`.
    void batch(Duration at, std::uint8_t value) {
        // Time moves before the model changes, so a timer that comes due on the way sees the model
        // as the previous batch left it.
        main.advanceTo(start + at);
        model->parts[ModuleKind::cpu] = {ring(value)};
        group->updateAll(model);
    }

    ContinuousInstant start;
    std::unique_ptr<StatusItemGroup> group;
};

TEST_F(StatusItemGroupTest, FirstCallDrawsEveryItemInOneBatchAndMeasuresNoCycle) {
    const auto cpu = addEntry(ModuleKind::cpu);
    const auto memory = addEntry(ModuleKind::memory);
    // Creating presenters changes layers outside any batch. This count is the baseline the round
    // must not add to.
    const int setUp = host.unbatchedChanges();  // the presenters' layers
    group->updateAll(model);
    EXPECT_EQ(group->roundCount(), 1);
    EXPECT_EQ(group->drawCount(), 2);
    EXPECT_TRUE(cpu->current() && memory->current());
    // A single call gives no interval between batches, so there is no cycle yet.
    EXPECT_EQ(group->cycle(), std::nullopt);
    EXPECT_EQ(host.commitCount(), 1);
    EXPECT_EQ(host.unbatchedChanges(), setUp) << "everything the round changes is in its batch";
    // Each presenter asked the model at scale 2 and lent it stable precision.
    EXPECT_EQ(model->scales, (std::vector<int>{2, 2}));
    EXPECT_EQ(model->lentPrecisions, (std::vector<BarPrecision>{BarPrecision::stable, BarPrecision::stable}));

    main.advance(25s);
    group->updateAll(model);
    // A 25 s gap between calls reads as a 10 s cycle. Because the model is unchanged, no second
    // round is drawn.
    EXPECT_EQ(group->cycle(), 10s);
    EXPECT_EQ(group->roundCount(), 1) << "nothing changed";
}

TEST_F(StatusItemGroupTest, SteadyHoldsForFivePointFiveSeconds) {
    addEntry(ModuleKind::cpu);
    // The round at 0 s is drawn. A change 5.4 s later is held with a deferred deadline, and one at
    // 5.5 s is drawn, which clears the deadline and its timer.
    batch(0s, 1);
    batch(5400ms, 2);
    EXPECT_EQ(group->roundCount(), 1);
    EXPECT_TRUE(group->deferredDeadline().has_value());
    batch(5500ms, 3);
    EXPECT_EQ(group->roundCount(), 2);
    EXPECT_EQ(group->deferredDeadline(), std::nullopt);
    EXPECT_EQ(main.timerCount(), 0u);
}

TEST_F(StatusItemGroupTest, ExactNeverHolds) {
    const auto cpu = addEntry(ModuleKind::cpu);
    // Exact precision skips the hold, so every one-second batch with a new value is drawn and no
    // timer is armed. The presenter's stabilizer takes the same precision.
    model->precision = BarPrecision::exact;
    for (int i = 0; i < 5; ++i)
        batch(i * 1s, static_cast<std::uint8_t>(i + 1));
    EXPECT_EQ(group->roundCount(), 5);
    EXPECT_EQ(main.timerCount(), 0u);
    EXPECT_EQ(cpu->stabilizer.precision, BarPrecision::exact);
}

TEST_F(StatusItemGroupTest, RegularBatchesAreDrawnAtTheSteadyInterval) {
    struct Case {
        Duration every;
        int batches;
        std::vector<int> drawn;  // indices of the batches drawn
    };
    // With batches every 2 s, rounds are drawn at 0, 6, 12 and 18 s, each the first batch at least
    // 5.5 s after the last round. With batches every 5 s, rounds fall at 0, 10, 20 and 30 s.
    const std::vector<Case> cases{
        {2s, 10, {0, 3, 6, 9}},
        {5s, 7, {0, 2, 4, 6}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.every.count());
        StatusItemFixture f;
        f.model->parts[ModuleKind::cpu] = {ring(0)};
        StatusItemGroup g(f.host, f.main, StatusItemPresenter::stableMinimumInterval);
        g.setEntries({{std::make_shared<StatusItemPresenter>(f.host, f.host.createItem(), f.renderer, f.main),
                       ModuleKind::cpu,
                       {}}});
        const auto t0 = f.main.now();
        std::vector<int> drawn;
        int timersFired = 0;
        for (int i = 0; i < c.batches; ++i) {
            const auto before = g.roundCount();
            f.main.advanceTo(t0 + i * c.every);
            // A round during advanceTo could only come from the deferred timer. None is expected,
            // because each drawn batch comes before the held round's deadline and cancels its
            // timer.
            if (g.roundCount() != before) ++timersFired;
            f.model->parts[ModuleKind::cpu] = {ring(static_cast<std::uint8_t>(i + 1))};
            const auto rounds = g.roundCount();
            g.updateAll(f.model);
            if (g.roundCount() != rounds) {
                drawn.push_back(i);
                EXPECT_EQ(f.main.timerCount(), 0u) << "the armed timer is cancelled by the drawn round";
            }
        }
        EXPECT_EQ(drawn, c.drawn);
        EXPECT_EQ(timersFired, 0);
    }
}

TEST_F(StatusItemGroupTest, DeferredDeadlineWaitsForTheBatchAfterNext) {
    struct Case {
        Duration cycle;
        Duration deadline;
    };
    // The batch one cycle after the first round is held. With a 2 s cycle its deadline is 9.5 s
    // after the start, and with a 500 ms cycle it is 7 s. That timer is also the run loop's next
    // deadline.
    for (const auto& c : {Case{2s, 9500ms}, Case{500ms, 7s}}) {
        SCOPED_TRACE(c.cycle.count());
        StatusItemFixture f;
        f.model->parts[ModuleKind::cpu] = {ring(0)};
        StatusItemGroup g(f.host, f.main, StatusItemPresenter::stableMinimumInterval);
        g.setEntries({{std::make_shared<StatusItemPresenter>(f.host, f.host.createItem(), f.renderer, f.main),
                       ModuleKind::cpu,
                       {}}});
        const auto t0 = f.main.now();
        g.updateAll(f.model);
        f.main.advance(c.cycle);
        f.model->parts[ModuleKind::cpu] = {ring(9)};
        g.updateAll(f.model);
        EXPECT_EQ(g.deferredDeadline(), t0 + c.deadline);
        EXPECT_EQ(f.main.nextDeadline(), t0 + c.deadline);
    }
}

TEST_F(StatusItemGroupTest, HeldRoundRunsWhenBatchesStopWithTheNewestModel) {
    const auto cpu = addEntry(ModuleKind::cpu);
    batch(0s, 1);
    // The batch at 2 s is held, which arms the timer.
    batch(2s, 2);
    const auto deadline = group->deferredDeadline();
    ASSERT_TRUE(deadline.has_value());

    // A second held round keeps the timer and replaces the pending model.
    auto newer = std::make_shared<FixedRoundModel>(*model);
    newer->parts[ModuleKind::cpu] = {ring(77)};
    main.advanceTo(start + 3s);
    group->updateAll(newer);
    EXPECT_EQ(group->deferredDeadline(), deadline);
    EXPECT_EQ(main.timerCount(), 1u);

    // At the deadline the timer runs a round with the newest model, so the item shows ring 77
    // rather than the 2 the held batch carried.
    main.advanceTo(*deadline);
    EXPECT_EQ(group->roundCount(), 2);
    EXPECT_EQ(cpu->current()->parts, std::vector<BarPart>{ring(77)});
    EXPECT_EQ(group->deferredDeadline(), std::nullopt);
    // The cycle stays at the 1 s between the calls at 2 s and 3 s.
    EXPECT_EQ(group->cycle(), 1s) << "the timer touches neither the last call nor the cycle";
}

TEST_F(StatusItemGroupTest, ShownFiguresAreTheDrawnOnesWhileARoundIsHeld) {
    addEntry(ModuleKind::cpu);
    int drawn = 0;
    // onDrawn counts drawn rounds, including the one the timer runs.
    group->onDrawn = [&] { ++drawn; };
    batch(0s, 10);
    EXPECT_EQ(drawn, 1);
    EXPECT_EQ(group->shownFigures(), (std::map<ModuleKind, std::string>{{ModuleKind::cpu, "10%"}}));
    // Held: the item still shows 10, whatever the model holds.
    batch(2s, 20);
    EXPECT_EQ(drawn, 1);
    EXPECT_EQ(group->shownFigures().at(ModuleKind::cpu), "10%");
    ASSERT_TRUE(group->deferredDeadline().has_value());
    main.advanceTo(*group->deferredDeadline());
    EXPECT_EQ(drawn, 2);
    EXPECT_EQ(group->shownFigures().at(ModuleKind::cpu), "20%");
}

TEST_F(StatusItemGroupTest, PendingModelThatWentAwayEndsTheDeferralWithoutARound) {
    addEntry(ModuleKind::cpu);
    batch(0s, 1);
    {
        // shortLived becomes the pending model of the held round. When the block ends, the test
        // drops its only shared owner.
        auto shortLived = std::make_shared<FixedRoundModel>(*model);
        shortLived->parts[ModuleKind::cpu] = {ring(50)};
        main.advance(2s);
        group->updateAll(shortLived);
    }
    ASSERT_TRUE(group->deferredDeadline().has_value());
    // Past the deadline the pending model is gone, so no round runs, the deadline clears and no
    // timer is left.
    main.advance(20s);
    EXPECT_EQ(group->roundCount(), 1);
    EXPECT_EQ(group->deferredDeadline(), std::nullopt);
    EXPECT_EQ(main.timerCount(), 0u);
}

TEST_F(StatusItemGroupTest, TimerOfAGoneGroupDoesNothing) {
    addEntry(ModuleKind::cpu);
    batch(0s, 1);
    batch(2s, 2);
    // The group is destroyed with its timer armed. Advancing past the deadline must leave no job
    // queued on the run loop.
    group.reset();
    main.advance(20s);
    EXPECT_EQ(main.jobCount(), 0u);
}

TEST_F(StatusItemGroupTest, AssignedEntriesPassTheHold) {
    const auto cpu = addEntry(ModuleKind::cpu);
    batch(0s, 1);
    batch(2s, 2);  // held: a timer is armed
    ASSERT_EQ(main.timerCount(), 1u);

    // Values only: the gate refuses, nothing is drawn and no timer stays armed.
    group->setEntries(group->entries());
    batch(3s, 3);
    EXPECT_EQ(group->roundCount(), 1);
    EXPECT_EQ(main.timerCount(), 0u);
    // Assigning the same entries lets one round past the hold, and entriesChanged is false once
    // that round has run.
    EXPECT_FALSE(group->entriesChanged());

    // A new presenter: drawn at once, with the value change of the old one.
    const auto memory = addEntry(ModuleKind::memory);
    batch(4s, 4);
    EXPECT_EQ(group->roundCount(), 2);
    // The count of 3 is one for the first round, then the CPU's new ring and the memory item's
    // first picture.
    EXPECT_EQ(group->drawCount(), 3);
    EXPECT_EQ(cpu->current()->parts, std::vector<BarPart>{ring(4)});
    EXPECT_TRUE(memory->current().has_value());
}

TEST_F(StatusItemGroupTest, OnlyTheLabelChangedIsNotDrawn) {
    const auto cpu = addEntry(ModuleKind::cpu);
    // With exact precision only the change check decides. The parts are equal, so a new label
    // alone draws nothing.
    model->precision = BarPrecision::exact;
    batch(0s, 1);
    model->labels[ModuleKind::cpu] = "CPU at one percent";
    batch(1s, 1);
    EXPECT_EQ(group->roundCount(), 1);
    EXPECT_EQ(cpu->drawCount(), 1);
}

TEST_F(StatusItemGroupTest, AppearanceOrShapeChangesAreUrgentWhereValuesWait) {
    // Urgency matters in a round that passes the hold because the entries were assigned.
    const auto cpu = addEntry(ModuleKind::cpu);
    batch(0s, 1);
    struct Step {
        const char* name;
        bool dark;
        BarPart part;
        bool drawn;
    };
    const std::vector<Step> steps{
        {"values only", false, ring(2), false},
        {"the other appearance", true, ring(2), true},
        {"a new shape", true, level(2), true},
    };
    for (std::size_t i = 0; i < steps.size(); ++i) {
        SCOPED_TRACE(steps[i].name);
        // Each step sets the entries again so its round passes the hold. Only then does the kind
        // of change decide whether it is drawn.
        main.advanceTo(start + (i + 1) * 1s);
        host.setDark(steps[i].dark);  // the presenter's own check stays queued
        group->setEntries(group->entries());
        model->parts[ModuleKind::cpu] = {steps[i].part};
        const auto rounds = group->roundCount();
        group->updateAll(model);
        EXPECT_EQ(group->roundCount() - rounds, steps[i].drawn ? 1 : 0);
        EXPECT_EQ(main.timerCount(), 0u);
    }
    EXPECT_EQ(cpu->renderedDark(), true);
    // runUntilIdle runs the presenter's queued appearance check, which draws nothing more. The
    // count of 3 is the first round plus the dark round and the shape round.
    main.runUntilIdle();
    EXPECT_EQ(cpu->drawCount(), 3) << "the queued check finds the appearance drawn";
}

TEST_F(StatusItemGroupTest, UpdateDotGoesOnExactlyOneModule) {
    // The model asks for the update dot, and the group puts it on exactly one picture.
    model->dot = true;
    model->parts[ModuleKind::battery] = {battery()};
    const auto cpu = addEntry(ModuleKind::cpu);
    const auto memory = addEntry(ModuleKind::memory);

    group->updateAll(model);
    EXPECT_TRUE(cpu->current()->showsUpdateDot);
    EXPECT_FALSE(memory->current()->showsUpdateDot);

    // The combined item without modules leaves the dot to the first separate item.
    auto combined = std::make_shared<CombinedItemPresenter>(host, host.createItem(), renderer, main);
    // A combined entry with no modules has nothing to carry the dot, so it stays on the CPU item.
    group->setCombined(StatusItemGroup::CombinedEntry{combined, {}});
    main.advance(1s);
    group->updateAll(model);
    EXPECT_TRUE(cpu->current()->showsUpdateDot);

    // With modules, its first module takes it.
    group->setCombined(
        StatusItemGroup::CombinedEntry{combined, {{ModuleKind::network, {}}, {ModuleKind::battery, {}}}});
    main.advance(1s);
    // The combined item's first module, network, takes the dot from the separate items. The
    // combined item keeps one stabilizer per module.
    group->updateAll(model);
    ASSERT_EQ(combined->current().size(), 2u);
    EXPECT_TRUE(combined->current()[0].showsUpdateDot);
    EXPECT_FALSE(combined->current()[1].showsUpdateDot);
    EXPECT_FALSE(cpu->current()->showsUpdateDot);
    EXPECT_FALSE(memory->current()->showsUpdateDot);
    EXPECT_EQ(combined->stabilizers.size(), 2u);
}

TEST_F(StatusItemGroupTest, CombinedModulesCountAsDrawnPictures) {
    auto combined = std::make_shared<CombinedItemPresenter>(host, host.createItem(), renderer, main);
    group->setCombined(
        StatusItemGroup::CombinedEntry{combined, {{ModuleKind::cpu, {}}, {ModuleKind::memory, {}}}});
    model->precision = BarPrecision::exact;
    batch(0s, 1);
    // Each module of the combined item counts as one drawn picture, so the first round counts 2. A
    // change in the CPU's value alone adds 1, and a batch with nothing new draws no round.
    EXPECT_EQ(group->drawCount(), 2);
    batch(1s, 2);  // only the CPU's value
    EXPECT_EQ(group->drawCount(), 3);
    EXPECT_EQ(group->roundCount(), 2);
    batch(2s, 2);
    EXPECT_EQ(group->roundCount(), 2);
}

}  // namespace status_item_group_tests
}  // namespace varnel
