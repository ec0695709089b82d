/*
 * Tests the copy confirmation record, which holds a generation counter and a showing flag for each
 * copied identity. It covers the function that writes text to the clipboard and bumps that record,
 * and the task that hides the record again after a delay. A fake clipboard makes write failure
 * controllable, and a manual executor moves time forward only when a test tells it to.
 */
#include "UI/Dropdown/CopyConfirmations.h"

#include <gtest/gtest.h>

#include <chrono>
#include "Foundation/ManualExecutor.h"
#include "Foundation/TaskHandle.h"

namespace varnel {
namespace copy_confirmations_tests {

using namespace std::chrono_literals;

// A clipboard that keeps what it is given, or refuses every write and keeps what it held.
class FakeClipboard final : public Clipboard {
public:
    bool refuses = false;
    std::optional<std::string> held = "before";
    void setText(std::string_view text) override {
        if (!refuses) held = std::string(text);
    }
    std::optional<std::string> text() const override { return held; }
};

TEST(CopyConfirmations, OneConfirmationPerIdentity) {
    CopyConfirmations confirmations;
    // The same key returns the same shared record, so a change made through one handle is seen by
    // the next lookup. A new key starts from the default record.
    const auto wifi = confirmations.confirmation("en0");
    wifi->generation = 3;
    EXPECT_EQ(confirmations.confirmation("en0"), wifi);
    EXPECT_EQ(*confirmations.confirmation("en1"), CopyConfirmation{});
    EXPECT_EQ(confirmations.size(), 2u);
}

TEST(CopyConfirmations, RefusedWriteChangesNothing) {
    FakeClipboard clipboard;
    clipboard.refuses = true;
    CopyConfirmation confirmation{4, false};
    EXPECT_FALSE(copyAndConfirm(confirmation, "10.0.0.2", clipboard));
    EXPECT_EQ(confirmation, (CopyConfirmation{4, false}));
    EXPECT_EQ(clipboard.held, "before");

    clipboard.refuses = false;
    // A write that succeeds returns true, bumps the generation from 4 to 5 and turns the
    // confirmation on.
    EXPECT_TRUE(copyAndConfirm(confirmation, "10.0.0.2", clipboard));
    EXPECT_EQ(confirmation, (CopyConfirmation{5, true}));
    EXPECT_EQ(clipboard.held, "10.0.0.2");
}

TEST(CopyConfirmations, HidingTaskEndsTheConfirmationOfItsGenerationOnly) {
    ManualExecutor executor;
    auto confirmation = std::make_shared<CopyConfirmation>(CopyConfirmation{1, true});
    int changes = 0;
    TaskHandle task = spawn(executor, hideConfirmation(confirmation, [&changes] { ++changes; }));
    // The hide fires at exactly 1000 ms: at 999 ms the confirmation still shows, and one more
    // millisecond ends it and calls the callback once.
    executor.advance(999ms);
    EXPECT_TRUE(confirmation->isShowing);
    executor.advance(1ms);
    EXPECT_EQ(*confirmation, (CopyConfirmation{1, false}));
    EXPECT_EQ(changes, 1);

    // A newer copy during the sleep: the older task leaves it alone.
    *confirmation = {2, true};
    // This task starts at generation 2. A copy at 500 ms moves the record to generation 3, and
    // when the timer ends at 1000 ms the record is left showing and the callback is not called. A
    // task only hides the generation it began with.
    TaskHandle stale = spawn(executor, hideConfirmation(confirmation, [&changes] { ++changes; }));
    executor.advance(500ms);
    *confirmation = {3, true};
    executor.advance(600ms);
    EXPECT_EQ(*confirmation, (CopyConfirmation{3, true}));
    EXPECT_EQ(changes, 1);
}

TEST(CopyConfirmations, CancelledTaskTouchesNothing) {
    ManualExecutor executor;
    auto confirmation = std::make_shared<CopyConfirmation>(CopyConfirmation{1, true});
    int changes = 0;
    {
        TaskHandle task = spawn(executor, hideConfirmation(confirmation, [&changes] { ++changes; }));
        executor.advance(300ms);
    }  // the view went away
    executor.advance(2s);
    EXPECT_EQ(*confirmation, (CopyConfirmation{1, true}));
    EXPECT_EQ(changes, 0);

    // Cancelled after the timer fired but before the task resumed.
    TaskHandle late = spawn(executor, hideConfirmation(confirmation, [&changes] { ++changes; }));
    // Running until idle lets the task start and register its timer, so nextDeadline has a value
    // to step up to.
    executor.runUntilIdle();
    executor.advanceTo(*executor.nextDeadline() - 1ns);
    late.cancel();
    executor.advance(1s);
    EXPECT_EQ(*confirmation, (CopyConfirmation{1, true}));
    EXPECT_EQ(changes, 0);
}

}  // namespace copy_confirmations_tests
}  // namespace varnel
