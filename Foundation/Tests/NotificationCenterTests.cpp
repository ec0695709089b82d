/*
 * Tests a notification center that calls observer blocks for posts that match a name and,
 * optionally, a sending object. Blocks run in the order they were added, either directly inside
 * post or later as jobs on an executor. Observers are removed by the token that addObserver
 * returns. The tests cover typed user info, removal that also stops queued deliveries, blocks that
 * post, add and remove while a post is being delivered, and concurrent use from several threads.
 */
#include "Foundation/NotificationCenter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "Foundation/ManualExecutor.h"

namespace varnel {
namespace notification_center_tests {

constexpr const char* windowDidMove = "NSWindowDidMoveNotification";
constexpr const char* screensChanged = "NSApplicationDidChangeScreenParametersNotification";

TEST(NotificationCenter, DeliversByNameAndObjectInTheOrderObserversWereAdded) {
    NotificationCenter center;
    // The two windows are used only for their distinct addresses; their values play no part.
    const int windowA = 0;
    const int windowB = 0;
    std::vector<std::string> received;
    // The arguments are the name, the object to match (null matches any object), the executor
    // (null delivers inside post), and the block.
    center.addObserver(windowDidMove, &windowA, nullptr,
                       [&](const Notification&) { received.push_back("A"); });
    center.addObserver(windowDidMove, nullptr, nullptr, [&](const Notification& notification) {
        received.push_back(notification.object == &windowA ? "any:A"
                           : notification.object           ? "any:B"
                                                           : "any:-");
    });
    center.addObserver(windowDidMove, &windowB, nullptr,
                       [&](const Notification&) { received.push_back("B"); });
    center.addObserver(screensChanged, nullptr, nullptr,
                       [&](const Notification&) { received.push_back("screens"); });

    center.post(windowDidMove, &windowA);
    center.post(windowDidMove, &windowB);
    center.post(windowDidMove);
    // No observer has this name, so the post reaches nobody.
    center.post("NSWindowDidResizeNotification", &windowA);
    center.post(screensChanged);
    // A post from A reaches the A observer and then the any-object observer; a post from B reaches
    // the any-object observer before the B observer, following the order they were added; a post
    // without an object reaches only the any-object observer.
    EXPECT_EQ(received, (std::vector<std::string>{"A", "any:A", "any:B", "B", "any:-", "screens"}));
}

TEST(NotificationCenter, CarriesTypedInformation) {
    NotificationCenter center;
    std::optional<int> pid;
    bool wrongTypeIsAbsent = false;
    center.addObserver("NSWorkspaceDidActivateApplicationNotification", nullptr, nullptr,
                       [&](const Notification& notification) {
                           // info<T> gives a pointer only when the key is present and holds a T.
                           // It gives null for a key of another type and for a missing key.
                           if (const int* found = notification.info<int>("NSWorkspaceApplicationKey"))
                               pid = *found;
                           wrongTypeIsAbsent =
                               notification.info<std::string>("NSWorkspaceApplicationKey") == nullptr &&
                               notification.info<int>("missing") == nullptr;
                       });
    Notification notification;
    notification.name = "NSWorkspaceDidActivateApplicationNotification";
    notification.userInfo.emplace("NSWorkspaceApplicationKey", 4242);
    center.post(std::move(notification));
    EXPECT_EQ(pid, 4242);
    EXPECT_TRUE(wrongTypeIsAbsent);
}

TEST(NotificationCenter, RemovedObserversGetNothingMoreAlsoFromQueuedPosts) {
    NotificationCenter center;
    ManualExecutor main;
    int queued = 0;
    int direct = 0;
    // This observer names the manual executor, so its block runs only when that executor's jobs
    // run.
    const NotificationToken queuedToken =
        center.addObserver(screensChanged, nullptr, &main, [&](const Notification&) { ++queued; });
    const NotificationToken directToken =
        center.addObserver(screensChanged, nullptr, nullptr, [&](const Notification&) { ++direct; });
    EXPECT_NE(queuedToken, directToken);

    center.post(screensChanged);
    EXPECT_EQ(direct, 1);
    EXPECT_EQ(queued, 0);  // delivered as a job of the queue, never inside post
    main.runUntilIdle();
    EXPECT_EQ(queued, 1);

    // The job queued by this post runs after the removal below and must not call the removed
    // block.
    center.post(screensChanged);  // queued, then removed before the queue runs
    center.removeObserver(queuedToken);
    center.removeObserver(directToken);
    center.removeObserver(directToken);  // twice, and unknown tokens, are ignored
    center.removeObserver(NotificationToken{});
    center.removeObserver(NotificationToken{999});
    main.runUntilIdle();
    center.post(screensChanged);
    main.runUntilIdle();
    EXPECT_EQ(queued, 1);
    EXPECT_EQ(direct, 2);
    // After all removals, no observer is left registered.
    EXPECT_EQ(center.observerCount(), 0u);
}

TEST(NotificationCenter, BlocksMayPostAddAndRemoveWhileDelivering) {
    NotificationCenter center;
    std::vector<std::string> received;
    NotificationToken second;
    NotificationToken self;
    // The block refers to self by reference. self is assigned when addObserver returns, which is
    // before any post can run the block.
    self = center.addObserver("first", nullptr, nullptr, [&](const Notification&) {
        received.push_back("first");
        center.removeObserver(self);    // removes itself
        center.removeObserver(second);  // and the next receiver, which is then not started
        center.addObserver("first", nullptr, nullptr,
                           [&](const Notification&) { received.push_back("added"); });
        // The nested post is delivered synchronously, in the middle of the delivery of "first".
        center.post("nested");
    });
    second = center.addObserver("first", nullptr, nullptr,
                                [&](const Notification&) { received.push_back("second"); });
    center.addObserver("nested", nullptr, nullptr,
                       [&](const Notification&) { received.push_back("nested"); });

    // The first post runs only the first observer, because it removes the second; the observer it
    // adds is skipped. The second post then reaches only the added observer, since both original
    // observers are gone.
    center.post("first");  // the observer added during delivery waits for the next post
    center.post("first");
    EXPECT_EQ(received, (std::vector<std::string>{"first", "nested", "added"}));
}

TEST(NotificationCenter, MayBeUsedFromSeveralThreads) {
    NotificationCenter center;
    std::atomic<int> received = 0;
    std::vector<std::thread> threads;
    // Four threads each add an observer, post once and remove it, 200 times over, giving 800 posts
    // in all.
    for (int thread = 0; thread < 4; ++thread) {
        threads.emplace_back([&] {
            for (int index = 0; index < 200; ++index) {
                const NotificationToken token =
                    center.addObserver("tick", nullptr, nullptr, [&](const Notification&) { ++received; });
                center.post("tick");
                center.removeObserver(token);
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    // Each post is delivered at least to the observer its own thread added just before, so the
    // count reaches at least 800. Observers added by other threads may add more.
    EXPECT_GE(received.load(), 800);  // each post reaches at least its own thread's observer
    EXPECT_EQ(center.observerCount(), 0u);
}

}  // namespace notification_center_tests
}  // namespace varnel
