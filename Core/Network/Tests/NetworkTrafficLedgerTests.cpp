/*
 * Checks NetworkTrafficLedger's per-flow accounting. update and updateCounts record cumulative
 * counters for flow ids, and take hands out per-process byte deltas since the last take. close,
 * finish and expireEnded carry a flow past its end so that its last bytes are handed out once.
 * Each test drives one ledger through a sequence of calls and compares take's map with hand-worked
 * totals, using flows() where per-flow state must be checked.
 */
#include <gtest/gtest.h>

#include "Core/Network/NetworkTrafficLedger.h"

namespace varnel {
namespace network_traffic_ledger_tests {

using Traffic = NetworkTrafficLedger::Traffic;
using TrafficByProcess = NetworkTrafficLedger::TrafficByProcess;

// Deltas are measured from the counters at the last take. Flows 1 and 2 both belong to process 10,
// so the first take gives 1000+500 received and 200 sent. A process that moved nothing is left out
// of the map.
TEST(NetworkTrafficLedgerTests, TakeHandsOutEachByteOncePerProcess) {
    NetworkTrafficLedger ledger;
    ledger.update(1, 10, 10, "curl", 1000, 200, false);
    ledger.update(2, 10, 10, "curl-renamed", 500, 0, false);  // same process: the first name stays
    ledger.update(3, 11, 11, "idle", 0, 0, false);
    EXPECT_EQ(ledger.take(), (TrafficByProcess{{10, Traffic{"curl", 1500, 200}}}));
    EXPECT_EQ(ledger.take(), TrafficByProcess{}) << "nothing moved since";

    ledger.update(1, 10, 10, "curl", 1300, 250, false);
    ledger.update(3, 11, 11, "idle", 0, 7, false);
    // Second window: flow 1 moved 1300 − 1000 = 300 received and 250 − 200 = 50 sent, and idle now
    // appears because it sent 7.
    EXPECT_EQ(ledger.take(), (TrafficByProcess{{10, Traffic{"curl", 300, 50}}, {11, Traffic{"idle", 0, 7}}}));
}

TEST(NetworkTrafficLedgerTests, LoopbackFlowsContributeNothingOnceAnyReportShowedLoopback) {
    NetworkTrafficLedger ledger;
    ledger.update(1, 10, 10, "db", 100, 100, true);
    ledger.update(1, 10, 10, "db", 900, 900, false);  // a later report that does not show it
    ledger.update(2, 10, 10, "db", 5, 0, false);
    // Flow 1 stays loopback after its first report, so its 900 bytes count for nothing and only
    // flow 2's 5 received reach process 10.
    EXPECT_EQ(ledger.take(), (TrafficByProcess{{10, Traffic{"db", 5, 0}}}));
    EXPECT_TRUE(ledger.flows().at(1).isLoopback);

    ledger.update(1, 10, 10, "db", 2000, 2000, false);
    ledger.close(1);
    EXPECT_EQ(ledger.take(), TrafficByProcess{}) << "a closed loopback flow is dropped too";
}

TEST(NetworkTrafficLedgerTests, CountOnlyReportsUpdateKnownFlowsAndIgnoreUnknownOnes) {
    NetworkTrafficLedger ledger;
    ledger.update(1, 0, 0, "ghost", 100, 100, false);  // no process id: a count update
    ledger.updateCounts(2, 100, 100);
    EXPECT_TRUE(ledger.flows().empty());

    ledger.update(3, 10, 10, "curl", 100, 0, false);
    ledger.take();
    // A process id of -1 with an empty name also acts as a count update on the known flow 3: 400 −
    // 100 taken = 300.
    ledger.update(3, -1, -1, "", 400, 0, false);
    EXPECT_EQ(ledger.take(), (TrafficByProcess{{10, Traffic{"curl", 300, 0}}}));
}

TEST(NetworkTrafficLedgerTests, AnEndedFlowIsHandedOutOnceAtTheNextTake) {
    NetworkTrafficLedger ledger;
    ledger.update(1, 10, 10, "curl", 1000, 100, false);
    ledger.take();
    ledger.update(1, 10, 10, "curl", 1600, 100, false);
    ledger.update(2, 11, 11, "wget", 50, 0, false);
    ledger.take();
    ledger.close(2);  // nothing left to hand out: dropped
    ledger.close(1);
    ledger.close(99);  // unknown: ignored
    EXPECT_TRUE(ledger.flows().empty());
    EXPECT_EQ(ledger.closed(), TrafficByProcess{});

    ledger.update(3, 10, 10, "curl", 1000, 0, false);
    ledger.update(4, 10, 10, "curl-again", 10, 20, false);
    ledger.close(3);
    ledger.close(4);
    ledger.update(5, 10, 10, "curl-third", 1, 1, false);
    // Closed flows 3 and 4 and open flow 5 all belong to process 10 and merge under the name
    // "curl": 1000+10+1 = 1011 received and 0+20+1 = 21 sent.
    EXPECT_EQ(ledger.take(), (TrafficByProcess{{10, Traffic{"curl", 1011, 21}}}));
    EXPECT_EQ(ledger.take(), TrafficByProcess{});
}

TEST(NetworkTrafficLedgerTests, FinalCountersCountForTheFlowsOwnerOnceEvenWhenTheyComeAfterItsEnd) {
    NetworkTrafficLedger ledger;
    ledger.update(1, 10, 10, "curl", 1000, 100, false);
    ledger.update(2, 11, 11, "wget", 500, 0, false);
    ledger.update(3, 12, 12, "db", 10, 10, true);
    ledger.take();

    // Open when its end is reported: it takes the final counters and is closed.
    ledger.finish(1, 4000, 150);
    // finish closes the open flow 1 and counts its final values: 4000 − 1000 = 3000 received and
    // 150 − 100 = 50 sent.
    EXPECT_FALSE(ledger.flows().contains(1));
    ledger.finish(1, 4000, 150);  // the same report twice adds nothing
    // Seen ended by a read before its final counters came.
    ledger.updateCounts(2, 800, 0);
    ledger.close(2);
    ledger.expireEnded();
    // Flow 2 was last taken at 500, so its final 2000 makes 1500 in all, including the 800 read
    // before its close.
    ledger.finish(2, 2000, 0);
    ledger.finish(2, 1900, 0);  // lower than already counted: nothing
    // Loopback stays out, also at its end; an unknown flow is ignored.
    ledger.finish(3, 9000, 9000);
    ledger.finish(99, 9000, 9000);
    EXPECT_EQ(ledger.take(),
              (TrafficByProcess{{10, Traffic{"curl", 3000, 50}}, {11, Traffic{"wget", 1500, 0}}}));

    // A report later than the second expiry after the end is not counted.
    ledger.update(4, 13, 13, "late", 100, 0, false);
    ledger.close(4);
    ledger.expireEnded();
    ledger.expireEnded();
    // Two expireEnded calls after the close put flow 4 out of reach, so the 700 is ignored and
    // only the 100 from its update is handed out.
    ledger.finish(4, 700, 0);
    EXPECT_EQ(ledger.take(), (TrafficByProcess{{13, Traffic{"late", 100, 0}}}));
}

TEST(NetworkTrafficLedgerTests, CountersThatDropRestartFromTheirNewValue) {
    NetworkTrafficLedger ledger;
    ledger.update(1, 10, 10, "curl", 5000, 5000, false);
    ledger.take();
    // Received fell from 5000 to 100, so the taken mark restarts at the new value instead of going
    // negative.
    ledger.update(1, 10, 10, "curl", 100, 5000, false);
    const NetworkTrafficLedger::Flow& flow = ledger.flows().at(1);
    EXPECT_EQ(flow.takenReceived, 100U);
    ledger.updateCounts(1, 300, 4000);
    // Received gives 300 − 100 = 200. Sent fell from 5000 to 4000 and restarts there, so it adds
    // 0.
    EXPECT_EQ(ledger.take(), (TrafficByProcess{{10, Traffic{"curl", 200, 0}}}));
}

TEST(NetworkTrafficLedgerTests, AFlowReportedUnderAnotherProcessStartsAgainAndDropsItsUntakenBytes) {
    NetworkTrafficLedger ledger;
    ledger.update(1, 10, 10, "parent", 1000, 0, false);
    ledger.take();
    ledger.update(1, 10, 10, "parent", 1500, 0, false);
    ledger.update(1, 20, 20, "child", 1800, 0, true);
    const NetworkTrafficLedger::Flow& flow = ledger.flows().at(1);
    EXPECT_EQ(flow.pid, 20);
    EXPECT_EQ(flow.name, "child");
    // Moving to process 20 restarts the flow: the parent's untaken 500 bytes are dropped and the
    // taken mark is 0.
    EXPECT_EQ(flow.takenReceived, 0U);
    EXPECT_TRUE(flow.isLoopback);

    ledger.update(1, 30, 31, "worker", 2000, 0, false);  // attributed to another process
    // Another process restarts the flow from zero again, and this report is not loopback, so the
    // whole 2000 goes to 31, the key of the result, under the new name.
    EXPECT_EQ(ledger.take(), (TrafficByProcess{{31, Traffic{"worker", 2000, 0}}}));
}

TEST(NetworkTrafficLedgerTests, ClearForgetsFlowsAndClosedBytes) {
    NetworkTrafficLedger ledger;
    ledger.update(1, 10, 10, "a", 10, 10, false);
    ledger.update(2, 10, 10, "a", 10, 10, false);
    ledger.close(2);
    ledger.clear();
    EXPECT_EQ(ledger.take(), TrafficByProcess{});
    EXPECT_TRUE(ledger.flows().empty());
}

}  // namespace network_traffic_ledger_tests
}  // namespace varnel
