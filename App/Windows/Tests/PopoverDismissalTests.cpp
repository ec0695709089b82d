// The dropdown's dismissal watcher over fake monitors and real notification centres.
#include "App/Windows/PopoverDismissal.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "App/TestSupport/WindowTestSupport.h"

namespace varnel {
namespace popover_dismissal_tests {

using testing::FakeEventMonitoring;

// A key the test's handleKey claims (control with Tab), so delivering it reports it as used.
PopoverKey ctrlTab() {
    PopoverKey key;
    key.isTab = true;
    key.text = "\t";
    key.control = true;
    return key;
}

// A plain key handleKey refuses, so it passes through.
PopoverKey letterA() {
    PopoverKey key;
    key.text = "a";
    return key;
}

struct Watch {
    FakeEventMonitoring events;
    NotificationCenter workspace;
    NotificationCenter distributed;
    // 4242 is taken as this application's process: an activation notice carrying it does not
    // dismiss.
    PopoverDismissal dismissal{events, workspace, distributed, 4242};
    int dismissals = 0;
    int companionsClosed = 0;
    bool companionOpen = false;
    std::vector<std::string> lines;
    std::vector<std::string> keys;
    int own = 0, statusItem = 0, panel = 0;  // window identities

    PopoverDismissalCallbacks callbacks() {
        PopoverDismissalCallbacks c;
        // The three addresses count as own windows; any other pointer, including null, does not.
        c.isOwnWindow = [this](const void* w) { return w == &own || w == &statusItem || w == &panel; };
        // Points with y above 1000 count as status items; clicks there in other applications keep
        // the dropdown.
        c.isStatusItemPoint = [](Point p) { return p.y > 1000; };
        // Claims an Escape only while a companion is open, so a second Escape falls through to
        // dismissal.
        c.closeCompanionOnEscape = [this](const void*) {
            if (!companionOpen) return false;
            companionOpen = false;
            ++companionsClosed;
            return true;
        };
        // Records every key it is offered and claims only control-Tab.
        c.handleKey = [this](const MonitoredEvent& e) {
            keys.push_back(e.key.text);
            return e.key.control && e.key.isTab;
        };
        c.dismiss = [this] { ++dismissals; };
        return c;
    }
};

TEST(PopoverDismissal, StartTwiceLeavesOneMonitorOfEachKindAndFiveObservers) {
    Watch watch;
    watch.dismissal.start(watch.callbacks());
    // A second start replaces the first set of monitors and observers instead of adding to it.
    watch.dismissal.start(watch.callbacks());
    EXPECT_EQ(watch.events.global.size(), 1u);
    EXPECT_EQ(watch.events.local.size(), 1u);
    EXPECT_EQ(watch.events.globalMasks.back(), 0x200000Au);
    EXPECT_EQ(watch.events.localMasks.back(), 0x200040Au);
    // Of the five observers, four are on the workspace centre and one on the distributed centre.
    EXPECT_EQ(watch.workspace.observerCount() + watch.distributed.observerCount(), 5u);
    EXPECT_EQ(watch.distributed.observerCount(), 1u);
    watch.dismissal.stop();
    EXPECT_TRUE(watch.events.global.empty());
    EXPECT_TRUE(watch.events.local.empty());
    EXPECT_EQ(watch.workspace.observerCount() + watch.distributed.observerCount(), 0u);
    // Stopped: nothing dismisses.
    watch.workspace.post(DismissalNotification::screensDidSleep);
    EXPECT_EQ(watch.dismissals, 0);
}

TEST(PopoverDismissal, ARefusedMonitorIsLeftOut) {
    Watch watch;
    // The refused global monitor is left out; the local monitor and all five observers still
    // register.
    watch.events.refuseGlobal = true;
    watch.dismissal.start(watch.callbacks());
    EXPECT_EQ(watch.dismissal.monitorCount(), 1u);
    EXPECT_EQ(watch.dismissal.observerCount(), 5u);
}

TEST(PopoverDismissal, ClicksInOwnWindowsKeepTheDropdownAndOthersDismissWithoutSwallowing) {
    Watch watch;
    watch.dismissal.start(watch.callbacks());
    int settings = 0;
    struct Case {
        const void* window;
        int dismissals;
    };
    const std::vector<Case> cases{
        {&watch.own, 0}, {&watch.statusItem, 0}, {&watch.panel, 0}, {&settings, 1}, {nullptr, 2}};
    for (const auto& c : cases) {
        EXPECT_FALSE(watch.events.deliver(testing::mouseDown(c.window)));  // the click still lands
        EXPECT_EQ(watch.dismissals, c.dismissals);
    }
    MonitoredEvent right = testing::mouseDown(&settings);
    // A right-button press in another window dismisses too, raising the count to 3.
    right.type = MonitoredEventType::rightMouseDown;
    EXPECT_FALSE(watch.events.deliver(right));
    EXPECT_EQ(watch.dismissals, 3);
}

TEST(PopoverDismissal, ClicksInOtherApplicationsDismissUnlessOnAStatusItem) {
    Watch watch;
    watch.dismissal.start(watch.callbacks());
    // y 1010 is above 1000, so this click lands on a status item.
    watch.events.pointer = {100, 1010};
    watch.events.clickElsewhere();
    EXPECT_EQ(watch.dismissals, 0);
    watch.events.pointer = {100, 200};
    watch.events.clickElsewhere();
    EXPECT_EQ(watch.dismissals, 1);
}

TEST(PopoverDismissal, EscapeClosesThePanelFirstAndIsAlwaysSwallowed) {
    Watch watch;
    watch.dismissal.start(watch.callbacks());
    watch.companionOpen = true;
    // The first Escape only closes the companion; the second dismisses. Both return true, so
    // neither is passed on.
    EXPECT_TRUE(watch.events.deliver(testing::escape(&watch.own)));
    EXPECT_EQ(watch.companionsClosed, 1);
    EXPECT_EQ(watch.dismissals, 0);
    EXPECT_TRUE(watch.events.deliver(testing::escape(&watch.own)));
    EXPECT_EQ(watch.dismissals, 1);
    EXPECT_TRUE(watch.keys.empty());  // Escape never reaches module switching
}

TEST(PopoverDismissal, OtherKeysGoToModuleSwitchingAndPassWhenUnused) {
    Watch watch;
    watch.dismissal.start(watch.callbacks());
    // Swallowed because handleKey returned true; the letter is offered too but passes.
    EXPECT_TRUE(watch.events.deliver(testing::keyDown(ctrlTab())));
    EXPECT_FALSE(watch.events.deliver(testing::keyDown(letterA())));
    EXPECT_EQ(watch.keys, (std::vector<std::string>{"\t", "a"}));
    EXPECT_EQ(watch.dismissals, 0);
}

TEST(PopoverDismissal, SystemNotificationsDismissButActivatingThisApplicationDoesNot) {
    Watch watch;
    watch.dismissal.start(watch.callbacks());
    const auto activation = [](std::optional<int> pid) {
        Notification n;
        n.name = DismissalNotification::didActivateApplication;
        // The pid is stored under applicationKey only when given, so the last case has no pid at
        // all.
        if (pid) n.userInfo.emplace(DismissalNotification::applicationKey, *pid);
        return n;
    };
    watch.workspace.post(activation(4242));
    EXPECT_EQ(watch.dismissals, 0);
    watch.workspace.post(activation(77));
    EXPECT_EQ(watch.dismissals, 1);
    watch.workspace.post(activation(std::nullopt));
    EXPECT_EQ(watch.dismissals, 2);
    Notification wrongType;
    wrongType.name = DismissalNotification::didActivateApplication;
    // Only an integer 4242 counts as this application; the string "4242", like another pid or
    // none, dismisses.
    wrongType.userInfo.emplace(DismissalNotification::applicationKey, std::string("4242"));
    watch.workspace.post(wrongType);
    EXPECT_EQ(watch.dismissals, 3);
    watch.workspace.post(DismissalNotification::activeSpaceDidChange);
    watch.workspace.post(DismissalNotification::sessionDidResignActive);
    watch.workspace.post(DismissalNotification::screensDidSleep);
    watch.distributed.post(DismissalNotification::screenIsLocked);
    // Each of the four system notices adds one, from 3 to 7.
    EXPECT_EQ(watch.dismissals, 7);
    // The lock notice comes from the distributed centre only.
    watch.workspace.post(DismissalNotification::screenIsLocked);
    EXPECT_EQ(watch.dismissals, 7);
}

TEST(PopoverDismissal, ADismissalRaisedWhileOneRunsIsDropped) {
    Watch watch;
    auto callbacks = watch.callbacks();
    callbacks.dismiss = [&] {
        ++watch.dismissals;
        // This nested post arrives while the dismissal is still running and is dropped, so the
        // count stays 1.
        watch.workspace.post(DismissalNotification::screensDidSleep);  // re-entering
        // Stopping inside the callback removes the monitors, as monitorCount then shows.
        watch.dismissal.stop();
    };
    watch.dismissal.start(callbacks);
    watch.workspace.post(DismissalNotification::screensDidSleep);
    EXPECT_EQ(watch.dismissals, 1);
    EXPECT_EQ(watch.dismissal.monitorCount(), 0u);
}

TEST(PopoverDismissal, LogLinesOfWatchedClicks) {
    Watch watch;
    watch.dismissal.clickLog =
        Diagnostics([&](DiagnosticLevel, std::string_view line) { watch.lines.emplace_back(line); });
    watch.dismissal.start(watch.callbacks());
    watch.events.pointer = {100, 200};
    watch.events.clickElsewhere();
    // Fractional coordinates are logged as given; y 1012.25 is above 1000, so this click passes.
    watch.events.pointer = {100.5, 1012.25};
    watch.events.clickElsewhere();
    watch.events.deliver(testing::mouseDown(&watch.own, "varnel::PopoverWindow"));
    watch.events.deliver(testing::mouseDown(nullptr));
    watch.events.deliver(testing::keyDown(letterA()));  // keys write nothing
    EXPECT_EQ(watch.lines, (std::vector<std::string>{
                               "popover monitor: click in another app at {100, 200} passes=false",
                               "popover monitor: click in another app at {100.5, 1012.25} passes=true",
                               "popover monitor: MouseButtonPress window=varnel::PopoverWindow passes=true",
                               "popover monitor: MouseButtonPress window=nil passes=false",
                           }));
    // The log callback survives a stop and a start.
    watch.dismissal.stop();
    // The pointer is still at {100.5, 1012.25}; the single click after the restart adds one line,
    // from 4 to 5.
    watch.dismissal.start(watch.callbacks());
    watch.events.clickElsewhere();
    EXPECT_EQ(watch.lines.size(), 5u);
}

}  // namespace popover_dismissal_tests
}  // namespace varnel
