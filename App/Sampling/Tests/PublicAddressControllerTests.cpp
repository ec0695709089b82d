// When the public address is looked up, on virtual time with a fake resolver and a fake path
// monitor: caching per network, spacing, postponement, old answers, losing the path, disabling.
#include "App/Sampling/PublicAddressController.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Foundation/ManualExecutor.h"
#include "Foundation/Sleep.h"

namespace varnel {
namespace public_address_controller_tests {

using std::chrono::minutes;
using std::chrono::seconds;

/// Answers "203.0.113.<n>" for the n-th lookup after `delay` of virtual time (or `answer`'s text).
struct FakeResolver {
    // One entry per lookup, holding the `hasIPv4` it was asked with. Its size is both the lookup
    // count and the number that `answer` turns into the address.
    std::vector<bool> asked;  // hasIPv4 of every lookup
    Duration delay = seconds(1);
    std::function<std::optional<std::string>(int)> answer = [](int n) {
        return "203.0.113." + std::to_string(n);
    };
    // Counts only lookups that reached their answer. A lookup whose sleep ends early returns
    // `nullopt` before the count goes up.
    int finished = 0;

    static Task<std::optional<std::string>> run(FakeResolver* self, int call) {
        Executor& executor = co_await currentExecutor();
        // The sleep runs on the current executor's virtual clock. The lookup therefore answers
        // only when the executor is advanced by `delay` or more.
        if (!co_await sleepUntil(executor.now() + self->delay, Duration::zero())) co_return std::nullopt;
        ++self->finished;
        co_return self->answer(call);
    }
};

// Raises the flag it is given while it exists and lowers it on destruction, so a test can see
// whether the controller still holds a monitor.
struct FakeMonitor final : NetworkPathMonitor {
    explicit FakeMonitor(bool* running) : running_(running) { *running_ = true; }
    ~FakeMonitor() override { *running_ = false; }
    bool* running_;
};

struct ControllerFixture {
    ManualExecutor main;
    NetworkViewModel model;
    FakeResolver resolver;
    // The second field is the IPv4 flag: `networkC` below has none, and its lookup is asked with
    // `false`.
    NetworkPath current{"wlan0|192.0.2.1|40|192.0.2.10", true};
    std::function<void(const NetworkPath&)> onPath;
    bool monitorRunning = false;
    int monitorsMade = 0;
    PublicAddressController controller{
        model,
        main,
        [this](bool hasIPv4) {
            resolver.asked.push_back(hasIPv4);
            return FakeResolver::run(&resolver, static_cast<int>(resolver.asked.size()));
        },
        [this] { return main.now(); },
        [](Duration d) { return PublicAddressController::sleepOnExecutor(d); },
        [this](std::function<void(const NetworkPath&)> handler) -> std::unique_ptr<NetworkPathMonitor> {
            ++monitorsMade;
            onPath = std::move(handler);
            // The first path is posted rather than delivered at once, so it reaches the controller
            // only when the executor runs; `open` drains the executor for this reason.
            main.post([this] { onPath(current); });
            return std::make_unique<FakeMonitor>(&monitorRunning);
        }};

    ~ControllerFixture() {
        // Cancelled tasks end at the executor's next turn: let them, so no frame outlives the test.
        controller.update(false, false);
        main.runUntilIdle();
    }

    // As these tests use `update`, the first argument enables the feature and the second says
    // whether the dropdown is open.
    void open() {
        controller.update(true, true);
        main.runUntilIdle();
    }
    void report(NetworkPath path) {
        current = std::move(path);
        // Paths can arrive only while a monitor exists; the handler is then called directly and
        // the work it schedules is drained.
        ASSERT_TRUE(monitorRunning);
        onPath(current);
        main.runUntilIdle();
    }
    const PublicAddressState& state() const { return model.publicAddress(); }
    std::size_t lookups() const { return resolver.asked.size(); }
};

const NetworkPath networkB{"eth0|198.51.100.1|46|198.51.100.7", true};
const NetworkPath networkC{"eth1||06|2001:db8::7", false};

TEST(PublicAddressControllerTests,
     first_open_loads_shows_and_caches_then_reopening_uses_the_cache_for_30_minutes) {
    ControllerFixture f;
    EXPECT_EQ(f.state(), PublicAddressState::disabled());
    f.open();
    EXPECT_EQ(f.state(), PublicAddressState::loading());
    EXPECT_EQ(f.lookups(), 1u);
    f.main.advance(seconds(1));
    EXPECT_EQ(f.state(), PublicAddressState::value("203.0.113.1"));
    EXPECT_EQ(f.controller.cacheCount(), 1u);

    f.controller.update(true, false);  // closed: the model keeps its state
    EXPECT_FALSE(f.monitorRunning);
    EXPECT_EQ(f.state(), PublicAddressState::value("203.0.113.1"));
    // After 29 minutes the cached answer is reused with no lookup. After 31 minutes in all,
    // opening starts a second lookup.
    f.main.advance(minutes(29));
    f.open();
    EXPECT_EQ(f.state(), PublicAddressState::value("203.0.113.1"));
    EXPECT_EQ(f.lookups(), 1u);

    f.controller.update(true, false);
    f.main.advance(minutes(2));
    f.open();
    EXPECT_EQ(f.state(), PublicAddressState::loading());
    EXPECT_EQ(f.lookups(), 2u);
    f.main.advance(seconds(1));
    EXPECT_EQ(f.state(), PublicAddressState::value("203.0.113.2"));
}

TEST(PublicAddressControllerTests, a_new_network_soon_after_a_lookup_is_postponed_once) {
    ControllerFixture f;
    f.open();
    f.main.advance(seconds(2));
    // Network B arrives 2 s after a lookup started, so its lookup waits until 5 s after that start
    // instead of running now.
    f.report(networkB);
    EXPECT_EQ(f.state(), PublicAddressState::loading());
    EXPECT_TRUE(f.controller.hasDeferredLookup());
    EXPECT_EQ(f.lookups(), 1u);
    f.main.advance(seconds(1));
    f.report(networkC);  // no second postponed lookup
    f.main.advance(seconds(1) + std::chrono::milliseconds(999));
    EXPECT_EQ(f.lookups(), 1u);
    f.main.advance(std::chrono::milliseconds(1));  // 5 s after the first lookup's start
    ASSERT_EQ(f.lookups(), 2u);
    // The postponed lookup fires at 5 s for network C, which is current by then. C has no IPv4, so
    // the lookup is asked with `false`.
    EXPECT_EQ(f.resolver.asked.back(), false) << "looks up for the network current when it fires";
    f.main.advance(seconds(1));
    EXPECT_EQ(f.state(), PublicAddressState::value("203.0.113.2"));
    f.report(networkB);  // B has no answer yet and the last lookup started 1 s ago
    EXPECT_EQ(f.state(), PublicAddressState::loading());
    f.report(networkC);  // C's cached answer cancels the postponed lookup
    EXPECT_EQ(f.state(), PublicAddressState::value("203.0.113.2"));
    EXPECT_FALSE(f.controller.hasDeferredLookup());
    f.main.advance(minutes(1));
    EXPECT_EQ(f.lookups(), 2u);
}

TEST(PublicAddressControllerTests, an_answer_for_the_current_network_cancels_the_postponed_lookup) {
    ControllerFixture f;
    f.resolver.delay = seconds(4);
    const NetworkPath a = f.current;
    f.open();
    f.main.advance(seconds(1));
    // The lookup for A runs from 0 to 4 s. B arrives at 1 s, and its lookup is postponed to 5 s.
    f.report(networkB);  // postponed to 5 s
    f.main.advance(seconds(1));
    f.report(a);  // back: the running lookup is for it
    f.main.advance(seconds(2));
    // A is current again when its answer arrives at 4 s, so the answer is shown and the postponed
    // lookup for B is dropped.
    EXPECT_EQ(f.state(), PublicAddressState::value("203.0.113.1"));
    EXPECT_FALSE(f.controller.hasDeferredLookup());
    f.main.advance(minutes(1));
    EXPECT_EQ(f.lookups(), 1u);
}

TEST(PublicAddressControllerTests, an_old_networks_answer_is_cached_but_not_shown) {
    ControllerFixture f;
    f.resolver.delay = seconds(4);
    const NetworkPath a = f.current;
    f.open();
    f.main.advance(seconds(1));
    f.report(networkB);
    // A's answer arrives at 4 s while B is current. It fills the cache but leaves the state at
    // `loading`.
    f.main.advance(seconds(3));  // A's answer arrives while B is current
    EXPECT_EQ(f.resolver.finished, 1);
    EXPECT_EQ(f.state(), PublicAddressState::loading());
    EXPECT_EQ(f.controller.cacheCount(), 1u);
    f.main.advance(seconds(1));  // B's postponed lookup
    EXPECT_EQ(f.lookups(), 2u);
    f.main.advance(seconds(4));
    EXPECT_EQ(f.state(), PublicAddressState::value("203.0.113.2"));
    // Returning to A shows its cached answer without another lookup.
    f.report(a);
    EXPECT_EQ(f.state(), PublicAddressState::value("203.0.113.1"));
    EXPECT_EQ(f.lookups(), 2u);
}

TEST(PublicAddressControllerTests, same_identity_changes_only_the_ipv4_flag) {
    ControllerFixture f;
    f.open();
    f.main.advance(seconds(1));
    // Same identity with a different IPv4 flag: only the flag changes, and no new lookup starts.
    // The next `refresh` asks with `false`.
    f.report(NetworkPath{f.current.identity, false});
    EXPECT_FALSE(f.controller.hasIPv4());
    EXPECT_EQ(f.lookups(), 1u);
    f.main.advance(seconds(10));
    f.controller.refresh();
    f.main.runUntilIdle();
    EXPECT_EQ(f.resolver.asked, (std::vector<bool>{true, false}));
}

TEST(PublicAddressControllerTests, losing_the_path_fails_at_once_and_drops_the_running_lookup) {
    ControllerFixture f;
    f.open();
    // A path with no identity fails at once, and the running lookup's answer is neither shown nor
    // cached.
    f.report(NetworkPath{std::nullopt, true});
    EXPECT_EQ(f.state(), PublicAddressState::failed());
    f.main.advance(minutes(1));
    EXPECT_EQ(f.state(), PublicAddressState::failed());
    EXPECT_EQ(f.controller.cacheCount(), 0u);
    EXPECT_EQ(f.controller.currentNetwork(), std::nullopt);
}

TEST(PublicAddressControllerTests, no_answer_fails_and_caches_nothing) {
    ControllerFixture f;
    // A lookup that returns no text fails and leaves the cache empty.
    f.resolver.answer = [](int) { return std::nullopt; };
    f.open();
    f.main.advance(seconds(1));
    EXPECT_EQ(f.state(), PublicAddressState::failed());
    EXPECT_EQ(f.controller.cacheCount(), 0u);
}

TEST(PublicAddressControllerTests, disabling_empties_everything_and_enabling_starts_from_scratch) {
    ControllerFixture f;
    f.open();
    f.main.advance(seconds(1));
    f.controller.update(false, true);
    EXPECT_EQ(f.state(), PublicAddressState::disabled());
    EXPECT_EQ(f.controller.cacheCount(), 0u);
    EXPECT_FALSE(f.monitorRunning);
    // The reopening comes 1 s after the previous lookup and still starts one at once, with a new
    // monitor.
    f.open();  // within 5 s of the last lookup, but no start time is remembered
    EXPECT_EQ(f.monitorsMade, 2);
    EXPECT_EQ(f.lookups(), 2u);
    EXPECT_EQ(f.state(), PublicAddressState::loading());

    f.controller.update(false, true);  // a running lookup is cancelled and applies nothing
    f.main.advance(minutes(1));
    EXPECT_EQ(f.state(), PublicAddressState::disabled());
    // The second lookup was cancelled by disabling, so only the first one ever finished.
    EXPECT_EQ(f.resolver.finished, 1);
}

TEST(PublicAddressControllerTests, refresh_bypasses_cache_and_spacing_only_while_open) {
    ControllerFixture f;
    f.open();
    f.main.advance(seconds(1));
    // Only 1 s after a cached answer, `refresh` starts a new lookup anyway.
    f.controller.refresh();
    f.main.runUntilIdle();
    EXPECT_EQ(f.lookups(), 2u);
    EXPECT_EQ(f.state(), PublicAddressState::loading());
    f.main.advance(seconds(1));
    EXPECT_EQ(f.state(), PublicAddressState::value("203.0.113.2"));

    f.controller.update(true, false);  // Network → CPU
    EXPECT_FALSE(f.monitorRunning);
    EXPECT_EQ(f.controller.currentNetwork(), std::nullopt);
    // With the dropdown closed there is no current network, and `refresh` starts nothing.
    f.controller.refresh();
    f.main.runUntilIdle();
    EXPECT_EQ(f.lookups(), 2u);
}

TEST(PublicAddressControllerTests, closing_keeps_a_running_lookup_that_fills_the_cache) {
    ControllerFixture f;
    f.open();
    // Closing right after opening keeps the running lookup. At 1 s its answer fills the cache but
    // is not shown.
    f.controller.update(true, false);
    f.main.advance(seconds(1));
    EXPECT_EQ(f.controller.cacheCount(), 1u);
    EXPECT_EQ(f.state(), PublicAddressState::loading()) << "not the current network any more";
    // Reopening reads the cache that the closed-time lookup filled.
    f.open();
    EXPECT_EQ(f.state(), PublicAddressState::value("203.0.113.1"));
}

TEST(PublicAddressControllerTests, destroying_the_controller_mid_lookup_applies_nothing) {
    ManualExecutor main;
    NetworkViewModel model;
    FakeResolver resolver;
    bool running = false;
    auto controller = std::make_unique<PublicAddressController>(
        model, main,
        [&](bool v) {
            resolver.asked.push_back(v);
            return FakeResolver::run(&resolver, 1);
        },
        [&] { return main.now(); }, [](Duration d) { return PublicAddressController::sleepOnExecutor(d); },
        [&](std::function<void(const NetworkPath&)> handler) -> std::unique_ptr<NetworkPathMonitor> {
            // The handler is copied into the posted task, so it can be called after this factory
            // returns.
            main.post([handler] { handler(NetworkPath{"lo|||", true}); });
            return std::make_unique<FakeMonitor>(&running);
        });
    controller->update(true, true);
    main.runUntilIdle();
    ASSERT_EQ(resolver.asked.size(), 1u);
    // Destroying the controller destroys its monitor. Advancing past the lookup's delay then
    // leaves the model at `loading`.
    controller.reset();
    EXPECT_FALSE(running);
    main.advance(seconds(2));
    EXPECT_EQ(model.publicAddress(), PublicAddressState::loading());
}

}  // namespace public_address_controller_tests
}  // namespace varnel
