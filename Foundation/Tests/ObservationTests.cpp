/*
 * Tests change tracking between Observed properties and Observation handles. Reads made while an
 * Observation's tracking closure runs register that property, and a later write that the
 * property's equality calls a change delivers the callback. Once observations then stop, while
 * rearming ones run the closure again to track afresh. MutationBatch, and each modify, groups
 * writes so that observers are told once after the outermost scope closes, in the order the
 * properties first changed. The remaining tests cover removal and registration during delivery,
 * writes made by a callback, nested tracking scopes and properties destroyed while observed.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Foundation/Observation.h"
#include "Foundation/Observed.h"

namespace varnel {
namespace observation_tests {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();

/// Compares by the value shown: whole degrees.
struct ShownDegreesEqual {
    // 20.4 and 20.1 both round to 20, so they count as equal; 20.6 rounds to 21 and counts as a
    // change.
    bool operator()(double a, double b) const { return std::lround(a) == std::lround(b); }
};

/// A model with a property of each kind of equality.
struct Model {
    // Each field uses a different equality: plain ==, the floating-point rules (NaN unequal to
    // itself, -0 equal to +0), optional and vector element-wise comparison, none for
    // std::function, NeverEqual, and the rounding comparison.
    Observed<int> count{0};
    Observed<double> level{0.0};
    Observed<std::optional<double>> reading;
    Observed<std::vector<double>> values;
    Observed<std::function<void()>> action;  // no equality
    Observed<std::map<std::string, int>, NeverEqual> history;
    Observed<double, ShownDegreesEqual> temperature{20.4};
    Observed<int> other{0};
};

TEST(ObservationTests, RulesOfChange) {
    struct Case {
        const char* name;
        std::function<void(Model&)> prepare;
        std::function<void(Model&)> read;
        std::function<void(Model&)> act;
        int deliveries;
    };
    const auto none = [](Model&) {};
    // In each case, prepare runs before observing so its writes are not seen, read is the tracking
    // closure, and act makes the writes whose deliveries are counted.
    const Case cases[] = {
        {"equal int write is silent", none, [](Model& m) { m.count.get(); }, [](Model& m) { m.count.set(0); },
         0},
        {"2 to 3 notifies once", [](Model& m) { m.count.set(2); }, [](Model& m) { m.count.get(); },
         [](Model& m) { m.count.set(3); }, 1},
        {"each differing write notifies", none, [](Model& m) { m.count.get(); },
         [](Model& m) {
             m.count.set(1);
             m.count.set(2);
         },
         2},
        {"NaN over NaN notifies", [](Model& m) { m.level.set(nan); }, [](Model& m) { m.level.get(); },
         [](Model& m) { m.level.set(nan); }, 1},
        {"-0 over +0 is equal and silent", none, [](Model& m) { m.level.get(); },
         [](Model& m) { m.level.set(-0.0); }, 0},
        {"none over none is silent", none, [](Model& m) { m.reading.get(); },
         [](Model& m) { m.reading.set(std::nullopt); }, 0},
        {"NaN inside an optional notifies", [](Model& m) { m.reading.set(nan); },
         [](Model& m) { m.reading.get(); }, [](Model& m) { m.reading.set(nan); }, 1},
        {"none over a value notifies", [](Model& m) { m.reading.set(1.0); },
         [](Model& m) { m.reading.get(); }, [](Model& m) { m.reading.set(std::nullopt); }, 1},
        {"equal list is silent",
         [](Model& m) {
             m.values.set({1, 2});
         },
         [](Model& m) { m.values.get(); },
         [](Model& m) {
             m.values.set({1, 2});
         },
         0},
        {"list with NaN notifies",
         [](Model& m) {
             m.values.set({1, nan});
         },
         [](Model& m) { m.values.get(); },
         [](Model& m) {
             m.values.set({1, nan});
         },
         1},
        {"type without equality always notifies", none, [](Model& m) { m.action.get(); },
         [](Model& m) { m.action.set(nullptr); }, 1},
        {"never-equal map with the same content notifies",
         [](Model& m) {
             m.history.set({{"a", 1}});
         },
         [](Model& m) { m.history.get(); },
         [](Model& m) {
             m.history.set({{"a", 1}});
         },
         1},
        {"in-place edit that changes nothing notifies", none, [](Model& m) { m.count.get(); },
         [](Model& m) { m.count.modify([](int&) {}); }, 1},
        {"shown-value equality: same whole degree is silent", none, [](Model& m) { m.temperature.get(); },
         [](Model& m) { m.temperature.set(20.1); }, 0},
        {"shown-value equality: next whole degree notifies", none, [](Model& m) { m.temperature.get(); },
         [](Model& m) { m.temperature.set(20.6); }, 1},
        {"write to a field not read is silent", none, [](Model& m) { m.count.get(); },
         [](Model& m) { m.other.set(5); }, 0},
        {"peek registers nothing", none, [](Model& m) { m.count.peek(); }, [](Model& m) { m.count.set(5); },
         0},
        {"several writes in a batch notify once", none,
         [](Model& m) {
             m.count.get();
             m.level.get();
         },
         [](Model& m) {
             MutationBatch batch;
             m.count.set(1);
             m.level.set(2);
             m.count.set(3);
         },
         1},
        {"a batch that changes and restores still notifies once", none, [](Model& m) { m.count.get(); },
         [](Model& m) {
             MutationBatch batch;
             m.count.set(1);
             m.count.set(0);
         },
         1},
        {"writes inside an edit join its batch", none,
         [](Model& m) {
             m.count.get();
             m.other.get();
         },
         [](Model& m) {
             m.count.modify([&](int& c) {
                 c = 4;
                 m.other.set(4);
             });
         },
         1},
    };
    // Every case gets a fresh Model, so values and registrations do not carry over between cases.
    for (const Case& c : cases) {
        Model model;
        c.prepare(model);
        int deliveries = 0;
        // The rearming observation runs read at once to register what it touches, and runs it
        // again after each delivery, which is why two differing writes give two deliveries.
        Observation observation =
            Observation::rearming([&] { c.read(model); }, [&deliveries] { ++deliveries; });
        c.act(model);
        EXPECT_EQ(deliveries, c.deliveries) << c.name;
    }
}

TEST(ObservationTests, EqualWriteKeepsTheNewerValue) {
    Model model;
    int deliveries = 0;
    Observation observation = Observation::rearming([&] { model.temperature.get(); }, [&] { ++deliveries; });
    // set reports whether the write counted as a change, yet the newer value is stored even when
    // it was equal.
    EXPECT_FALSE(model.temperature.set(20.1));
    EXPECT_EQ(model.temperature.peek(), 20.1);
    // 21.0 rounds to 21 while the stored 20.1 rounds to 20, so this write notifies.
    EXPECT_TRUE(model.temperature.set(21.0));
    EXPECT_EQ(deliveries, 1);
}

/// Two switches kept in step, each write of one mirrored into the other inside one batch.
struct Preferences {
    Observed<std::vector<bool>> modules{std::vector<bool>{true, false}};  // [1] is the weather module
    Observed<bool> weatherEnabled{false};

    // Both writes happen in one batch, so no observer sees modules updated while weatherEnabled is
    // not yet mirrored.
    void setModules(std::vector<bool> value) {
        MutationBatch batch;
        modules.set(std::move(value));
        weatherEnabled.set(modules.peek()[1]);
    }
    void setWeatherEnabled(bool value) {
        MutationBatch batch;
        weatherEnabled.set(value);
        // modify always counts as a change. The guard keeps an equal write from notifying the
        // observers of modules.
        if (modules.peek()[1] != value) modules.modify([&](std::vector<bool>& m) { m[1] = value; });
    }
};

TEST(ObservationTests, NestedMutationDeliversOnceWithAConsistentState) {
    Preferences preferences;
    std::vector<std::string> calls;
    const auto consistent = [&] {
        return preferences.modules.peek()[1] == preferences.weatherEnabled.peek();
    };
    Observation both = Observation::rearming(
        [&] {
            preferences.modules.get();
            preferences.weatherEnabled.get();
        },
        [&] { calls.push_back(consistent() ? "both" : "both: inconsistent"); });
    Observation weather =
        Observation::rearming([&] { preferences.weatherEnabled.get(); },
                              [&] { calls.push_back(consistent() ? "weather" : "weather: inconsistent"); });
    Observation modules =
        Observation::rearming([&] { preferences.modules.get(); },
                              [&] { calls.push_back(consistent() ? "modules" : "modules: inconsistent"); });

    preferences.setModules({true, true});
    // modules changed first, so its observers go first in registration order (both, then modules);
    // weather follows for the second change. Each observer is delivered once.
    EXPECT_EQ(calls, (std::vector<std::string>{"both", "modules", "weather"}));
    EXPECT_TRUE(preferences.weatherEnabled.peek());

    calls.clear();
    preferences.setWeatherEnabled(false);
    // This time weatherEnabled changed first, so the weather observer comes before the modules
    // observer.
    EXPECT_EQ(calls, (std::vector<std::string>{"both", "weather", "modules"}));
    EXPECT_FALSE(preferences.modules.peek()[1]);

    calls.clear();
    preferences.setWeatherEnabled(false);  // equal on both sides: nobody hears of it
    EXPECT_TRUE(calls.empty());
}

// Once observations are rebuilt for each case, because each one delivers a single time.
TEST(ObservationTests, DeliveryFollowsTheOrderOfChanges) {
    // A watches x, B watches y, C watches y and x, D watches x; registered in that order.
    Observed<int> x{0};
    Observed<int> y{0};
    std::string order;
    const auto observe = [&] {
        std::vector<Observation> observations;
        observations.push_back(Observation::once([&] { x.get(); }, [&] { order += 'A'; }));
        observations.push_back(Observation::once([&] { y.get(); }, [&] { order += 'B'; }));
        observations.push_back(Observation::once(
            [&] {
                y.get();
                x.get();
            },
            [&] { order += 'C'; }));
        observations.push_back(Observation::once([&] { x.get(); }, [&] { order += 'D'; }));
        return observations;
    };
    struct Case {
        const char* name;
        std::function<void()> act;
        const char* order;
    };
    // With y changed first, B and C go first, then A and D; C hears only once. Unbatched writes
    // deliver right away, so y's second write reaches only B. The edit of x counts as changed
    // ahead of the y written inside it.
    const Case cases[] = {
        {"y then x in a batch",
         [&] {
             MutationBatch batch;
             y.set(1);
             x.set(1);
         },
         "BCAD"},
        {"x then y in a batch",
         [&] {
             MutationBatch batch;
             x.set(2);
             y.set(2);
         },
         "ACDB"},
        {"x then y, each its own mutation",
         [&] {
             x.set(3);
             order += '|';
             y.set(3);
         },
         "ACD|B"},
        {"an edit of x that writes y", [&] { x.modify([&](int&) { y.set(4); }); }, "ACDB"},
    };
    for (const Case& c : cases) {
        order.clear();
        const auto observations = observe();
        c.act();
        EXPECT_EQ(order, c.order) << c.name;
    }
}

TEST(ObservationTests, TrackingRegistersExactlyWhatWasRead) {
    Observed<bool> flag{true};
    Observed<int> a{0};
    Observed<int> b{0};
    Observed<int> untouched{0};
    // This read happens before the Observation exists, so nothing tracks it.
    a.get();  // a read outside any scope registers nothing

    int deliveries = 0;
    Observation observation = Observation::rearming(
        [&] {
            if (flag.get()) {
                a.get();
                a.get();
            } else {
                b.get();
            }
            untouched.peek();
        },
        [&] { ++deliveries; });
    // Reading a twice registers it once, and peek registers nothing.
    EXPECT_EQ(observation.trackedCount(), 2U);  // flag and a, a once

    untouched.set(1);
    b.set(1);
    EXPECT_EQ(deliveries, 0);
    a.set(1);
    EXPECT_EQ(deliveries, 1);

    // The re-run after this delivery takes the else branch, so b replaces a in the tracked set.
    flag.set(false);  // the re-run reads flag and b, no longer a
    EXPECT_EQ(deliveries, 2);
    EXPECT_EQ(observation.trackedCount(), 2U);
    a.set(2);
    EXPECT_EQ(deliveries, 2);
    b.set(2);
    EXPECT_EQ(deliveries, 3);
}

TEST(ObservationTests, NestedScopeCountsForTheEnclosingObservation) {
    Observed<int> outerOnly{0};
    Observed<int> innerOnly{0};
    int outerDeliveries = 0;
    int innerDeliveries = 0;
    Observation inner;
    // The inner Observation is created while the outer closure is tracking, so innerOnly is
    // registered for both of them.
    Observation outer = Observation::once(
        [&] {
            outerOnly.get();
            inner = Observation::once([&] { innerOnly.get(); }, [&] { ++innerDeliveries; });
        },
        [&] { ++outerDeliveries; });
    EXPECT_EQ(outer.trackedCount(), 2U);
    EXPECT_EQ(inner.trackedCount(), 1U);

    innerOnly.set(1);
    EXPECT_EQ(outerDeliveries, 1);
    EXPECT_EQ(innerDeliveries, 1);
    outerOnly.set(1);
    EXPECT_EQ(outerDeliveries, 1);  // one-shot: already delivered
}

TEST(ObservationTests, OneShotAndRearming) {
    Observed<int> x{0};
    int once = 0;
    int rearming = 0;
    Observation oneShot = Observation::once([&] { x.get(); }, [&] { ++once; });
    Observation repeated = Observation::rearming([&] { x.get(); }, [&] { ++rearming; });
    EXPECT_TRUE(oneShot.isActive());

    x.set(1);
    x.set(2);
    EXPECT_EQ(once, 1);
    EXPECT_EQ(rearming, 2);
    // After its delivery, a once observation is inactive and tracks nothing.
    EXPECT_FALSE(oneShot.isActive());
    EXPECT_EQ(oneShot.trackedCount(), 0U);
    EXPECT_TRUE(repeated.isActive());

    repeated.cancel();
    x.set(3);
    EXPECT_EQ(rearming, 2);
    EXPECT_FALSE(repeated.isActive());

    // Moving the handle moves the observation; assigning another cancels the old one.
    int moved = 0;
    Observation first = Observation::rearming([&] { x.get(); }, [&] { ++moved; });
    Observation second = std::move(first);
    x.set(4);
    EXPECT_EQ(moved, 1);
    // Assigning an empty Observation cancels the one the handle held, so x.set(5) reaches nobody.
    second = Observation();
    x.set(5);
    EXPECT_EQ(moved, 1);
}

TEST(ObservationTests, ChangesMadeByTheOwnCallbackAreNotReportedBack) {
    Observed<int> x{0};
    int deliveries = 0;
    // The callback writes x itself when the value exceeds 10. That write is not delivered back to
    // the same observation, but it is rearmed for later writes.
    Observation clamp = Observation::rearming([&] { x.get(); },
                                              [&] {
                                                  ++deliveries;
                                                  if (x.peek() > 10) x.set(10);
                                              });
    x.set(50);
    EXPECT_EQ(deliveries, 1);
    EXPECT_EQ(x.peek(), 10);
    x.set(11);
    EXPECT_EQ(deliveries, 2);
    EXPECT_EQ(clamp.trackedCount(), 1U);
}

TEST(ObservationTests, ObserverRemovedDuringDelivery) {
    Observed<int> x{0};
    std::string calls;
    auto b = std::make_unique<Observation>();
    // A's callback destroys B's handle before B's turn in the same delivery, so B never runs.
    Observation a = Observation::rearming([&] { x.get(); },
                                          [&] {
                                              calls += 'A';
                                              b.reset();  // B is queued behind A
                                          });
    *b = Observation::rearming([&] { x.get(); }, [&] { calls += 'B'; });
    x.set(1);
    EXPECT_EQ(calls, "A");

    // Observations that destroy their own handle in their callback.
    auto self = std::make_unique<Observation>();
    *self = Observation::rearming([&] { x.get(); },
                                  [&] {
                                      calls += 'S';
                                      self.reset();
                                  });
    auto oneShot = std::make_unique<Observation>();
    *oneShot = Observation::once([&] { x.get(); },
                                 [&] {
                                     calls += 'O';
                                     oneShot.reset();
                                 });
    x.set(2);
    x.set(3);
    // set(1) gives A. set(2) gives A, S and O in registration order, with S and O destroying their
    // own handles. set(3) reaches only A.
    EXPECT_EQ(calls, "AASOA");
}

TEST(ObservationTests, ObservationRegisteredDuringDelivery) {
    Observed<int> x{0};
    std::string calls;
    Observation late;
    Observation a = Observation::once([&] { x.get(); },
                                      [&] {
                                          calls += 'A';
                                          // The observation created here tracks x, but it is not
                                          // told of the change whose delivery is running.
                                          late =
                                              Observation::rearming([&] { x.get(); }, [&] { calls += 'L'; });
                                      });
    x.set(1);
    EXPECT_EQ(calls, "A");  // not told of the change that was being delivered
    x.set(2);
    EXPECT_EQ(calls, "AL");
}

TEST(ObservationTests, OperationInsideACallbackDeliversBeforeItsFollowUp) {
    // An operation that closes its batch and then runs a follow-up callback (a store's demand
    // callback): its observers hear of the change first, also when the operation runs inside
    // another observation's callback.
    Observed<int> trigger{0};
    Observed<int> demand{0};
    std::string calls;
    // The batch closes at the end of the inner block, before F is appended. An equal write returns
    // early, so F is skipped.
    const auto setDemand = [&](int value) {
        {
            MutationBatch batch;
            if (!demand.set(value)) return;
        }
        calls += 'F';
    };
    Observation demandObserver = Observation::rearming([&] { demand.get(); }, [&] { calls += 'D'; });
    Observation reaction = Observation::rearming([&] { trigger.get(); },
                                                 [&] {
                                                     calls += 'T';
                                                     setDemand(trigger.peek());
                                                 });
    // The demand observer is told when the batch closes, before the follow-up F runs.
    setDemand(1);
    EXPECT_EQ(calls, "DF");
    calls.clear();
    // Even inside the reaction's callback, closing the nested batch delivers D before F.
    trigger.set(2);
    EXPECT_EQ(calls, "TDF");
    calls.clear();
    // trigger is already 2, so the write is silent and nothing runs.
    trigger.set(2);
    EXPECT_EQ(calls, "");
}

/// The example of Observed.h.
class Thermometer {
public:
    const std::optional<double>& reading() const { return reading_.get(); }
    const std::vector<double>& recent() const { return recent_.get(); }
    int samples() const { return samples_.get(); }
    std::function<void()> onReading;

    // The three fields change inside one batch. onReading is called only after the batch has
    // closed and delivered, and only when the reading itself changed.
    void record(double value) {
        bool changed = false;
        {
            MutationBatch batch;
            changed = reading_.set(value);
            recent_.modify([&](std::vector<double>& r) { r.push_back(value); });
            samples_.set(samples_.peek() + 1);
        }
        if (changed && onReading) onReading();
    }

private:
    Observed<std::optional<double>> reading_;
    // With NeverEqual, each append through modify notifies, even though the reading may be
    // unchanged.
    Observed<std::vector<double>, NeverEqual> recent_;
    Observed<int> samples_{0};
};

TEST(ObservationTests, ObservableClassOperationIsOneBatch) {
    Thermometer thermometer;
    std::vector<std::string> calls;
    Observation readingView =
        Observation::rearming([&] { thermometer.reading(); }, [&] { calls.push_back("reading"); });
    Observation fullView = Observation::rearming(
        [&] {
            thermometer.reading();
            thermometer.recent();
            thermometer.samples();
        },
        [&] {
            // Every field of the operation is in place when anyone is told.
            calls.push_back("full " + std::to_string(thermometer.samples()) + "/" +
                            std::to_string(thermometer.recent().size()));
        });
    thermometer.onReading = [&] { calls.push_back("onReading"); };

    thermometer.record(20);
    thermometer.record(20);  // reading equal: only the full view hears of it
    // The first record changes all three fields, so both views hear and the full view sees 1/1.
    // The second has an equal reading, so only the full view hears (2/2) and onReading is not
    // called.
    EXPECT_EQ(calls, (std::vector<std::string>{"reading", "full 1/1", "onReading", "full 2/2"}));
}

TEST(ObservationTests, PropertyDestroyedWhileObserved) {
    Observed<int> kept{0};
    auto dropped = std::make_unique<Observed<int>>(0);
    int deliveries = 0;
    Observation observation = Observation::rearming(
        [&] {
            kept.get();
            if (dropped) dropped->get();
        },
        [&] { ++deliveries; });
    // Both properties are tracked until dropped is destroyed, and then it leaves the tracked set.
    EXPECT_EQ(observation.trackedCount(), 2U);
    dropped.reset();
    EXPECT_EQ(observation.trackedCount(), 1U);
    kept.set(1);
    EXPECT_EQ(deliveries, 1);
}

}  // namespace observation_tests
}  // namespace varnel
