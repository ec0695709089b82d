/*
 * Checks NetworkViewModel and NetworkProcessRows: which writes are announced to an observer, the
 * starting state, how the primary interface is chosen, when unattributed "other" traffic appears,
 * and what the process dropdown rows show. Each test builds its own model, writes it only through
 * its setters, and then checks the getters or counts the deliveries to a re-arming observation.
 * The write table goes through writeCase and expectAnnouncements. Each row stores a value in a
 * fresh model, arms an observation of the getter, writes the second value and counts what the
 * observer is told. The two helpers below build fixed interfaces and a fixed eight-process list,
 * so a case changes only the fields it names.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>
#include "UI/Values/SampleHistory.h"
#include "UI/ViewModels/NetworkViewModel.h"
#include "UI/ViewModels/Tests/Support/WriteCases.h"

namespace varnel {
namespace network_view_model_tests {

using testing::announcementsOf;
using testing::expectAnnouncements;
using testing::writeCase;
using Rate = std::optional<double>;
using Traffic = NetworkProcessRows::Traffic;

// NaN compares unequal to itself, so the table expects a write of NaN over NaN to be announced,
// for plain doubles and for optional rates alike.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
// Used to show that a non-finite total gives no other traffic, just as a missing one does.
constexpr double infinity = std::numeric_limits<double>::infinity();

// Every field except the id and the primary flag is fixed, so two interfaces differ only where a
// case changes them. The id also serves as the display name.
NetworkInterfaceInfo interfaceNamed(std::string id, bool isPrimary) {
    return NetworkInterfaceInfo{.id = id,
                                .displayName = id,
                                .kind = InterfaceKind::ethernet,
                                .localAddress = "192.0.2.1",
                                .inRate = 100,
                                .outRate = 50,
                                .isPrimary = isPrimary};
}

// Pids run from 1 to 8. The value falls as the pid rises (pid 1 gets 8000, pid 8 gets 1000) and
// the secondary value rises (10 to 80). The row tests expect the rows back in pid order, so the
// pid gives each row's position.
ProcessList eightProcesses() {
    std::vector<ProcessUsage> rows;
    for (std::int32_t pid = 1; pid <= 8; ++pid) {
        rows.push_back({.pid = pid,
                        .name = "p" + std::to_string(pid),
                        .value = 1000.0 * (9 - pid),
                        .secondaryValue = 10.0 * pid});
    }
    return makeProcessList(std::move(rows));
}

// The expected count is 1 only when the written value differs from the stored one. Two separately
// built process lists with equal rows are silent, so lists compare by content. Writing an optional
// rate of 0.0 over none counts as a change. The history row announces even when the same object is
// written back.
TEST(NetworkViewModel, AnnouncesOnlyWritesThatDiffer) {
    using Model = NetworkViewModel;
    using Interfaces = std::vector<NetworkInterfaceInfo>;
    using Flag = std::optional<bool>;
    // sendDiffers changes only wlan0's send rate from 50 to 51. addressGone empties only eth0's
    // optional local address. Each must still make the whole vector differ.
    const Interfaces interfaces{interfaceNamed("eth0", true), interfaceNamed("wlan0", false)};
    Interfaces sendDiffers = interfaces;
    sendDiffers[1].outRate = 51;
    Interfaces addressGone = interfaces;
    addressGone[0].localAddress.reset();
    // One live entry holding an empty FlowHistory; the history row writes this same value over
    // itself and still expects one announcement.
    const Model::History history{{HistoryRange::live, FlowHistory{}}};

    const std::vector<testing::WriteCase<Model>> cases{
        writeCase<Model>("hasData set", VARNEL_PROPERTY(hasData, setHasData), false, true, 1),
        writeCase<Model>("interfaces equal", VARNEL_PROPERTY(interfaces, setInterfaces), interfaces,
                         interfaces, 0),
        writeCase<Model>("interfaces: one send rate differs", VARNEL_PROPERTY(interfaces, setInterfaces),
                         interfaces, sendDiffers, 1),
        writeCase<Model>("interfaces: a local address gone", VARNEL_PROPERTY(interfaces, setInterfaces),
                         interfaces, addressGone, 1),
        writeCase<Model>("inRate none over none", VARNEL_PROPERTY(inRate, setInRate), Rate{}, Rate{}, 0),
        writeCase<Model>("inRate value over none", VARNEL_PROPERTY(inRate, setInRate), Rate{}, Rate{0.0}, 1),
        writeCase<Model>("outRate equal", VARNEL_PROPERTY(outRate, setOutRate), Rate{5.0}, Rate{5.0}, 0),
        writeCase<Model>("sessionIn equal", VARNEL_PROPERTY(sessionIn, setSessionIn), 1e6, 1e6, 0),
        writeCase<Model>("sessionOut NaN", VARNEL_PROPERTY(sessionOut, setSessionOut), nan, nan, 1),
        writeCase<Model>("publicAddress same text", VARNEL_PROPERTY(publicAddress, setPublicAddress),
                         PublicAddressState::value("198.51.100.7"), PublicAddressState::value("198.51.100.7"),
                         0),
        writeCase<Model>("publicAddress another text", VARNEL_PROPERTY(publicAddress, setPublicAddress),
                         PublicAddressState::value("198.51.100.7"), PublicAddressState::value("198.51.100.8"),
                         1),
        writeCase<Model>("publicAddress loading over failed",
                         VARNEL_PROPERTY(publicAddress, setPublicAddress), PublicAddressState::failed(),
                         PublicAddressState::loading(), 1),
        writeCase<Model>("publicAddress disabled over disabled",
                         VARNEL_PROPERTY(publicAddress, setPublicAddress), PublicAddressState::disabled(),
                         PublicAddressState::disabled(), 0),
        writeCase<Model>("isConnected none over none", VARNEL_PROPERTY(isConnected, setIsConnected), Flag{},
                         Flag{}, 0),
        writeCase<Model>("isConnected false over none", VARNEL_PROPERTY(isConnected, setIsConnected), Flag{},
                         Flag{false}, 1),
        writeCase<Model>("processes equal", VARNEL_PROPERTY(processes, setProcesses), eightProcesses(),
                         eightProcesses(), 0),
        writeCase<Model>("processes cleared", VARNEL_PROPERTY(processes, setProcesses), eightProcesses(),
                         ProcessList{}, 1),
        writeCase<Model>("attributedInRate equal", VARNEL_PROPERTY(attributedInRate, setAttributedInRate),
                         Rate{1.0}, Rate{1.0}, 0),
        writeCase<Model>("attributedOutRate none over a value",
                         VARNEL_PROPERTY(attributedOutRate, setAttributedOutRate), Rate{1.0}, Rate{}, 1),
        writeCase<Model>("processesTotalInRate NaN",
                         VARNEL_PROPERTY(processesTotalInRate, setProcessesTotalInRate), Rate{nan}, Rate{nan},
                         1),
        writeCase<Model>("processesTotalOutRate none over none",
                         VARNEL_PROPERTY(processesTotalOutRate, setProcessesTotalOutRate), Rate{}, Rate{}, 0),
        writeCase<Model>("processesAvailable false",
                         VARNEL_PROPERTY(processesAvailable, setProcessesAvailable), true, false, 1),
        writeCase<Model>("history with identical content", VARNEL_PROPERTY(history, setHistory), history,
                         history, 1),
        writeCase<Model>("liveWindow equal", VARNEL_PROPERTY(liveWindow, setLiveWindow), 120.0, 120.0, 0),
        writeCase<Model>("selectedRange equal", VARNEL_PROPERTY(selectedRange, setSelectedRange),
                         HistoryRange::live, HistoryRange::live, 0),
    };
    // Every row here has no check, so only the announcement counts are compared, each tagged with
    // its label.
    expectAnnouncements(cases);
}

// A fresh model has no data and no primary interface, and its public address state is disabled.
// The process feature counts as available, with no list held yet.
TEST(NetworkViewModel, StartsEmpty) {
    const NetworkViewModel model;
    EXPECT_FALSE(model.hasData());
    EXPECT_EQ(model.primary(), std::nullopt);
    EXPECT_EQ(model.publicAddress(), PublicAddressState::disabled());
    EXPECT_EQ(model.isConnected(), std::nullopt);
    EXPECT_TRUE(model.processesAvailable());
    EXPECT_EQ(model.sessionIn(), 0);
    EXPECT_EQ(model.liveWindow(), 120);
    EXPECT_EQ(model.selectedRange(), HistoryRange::live);
    // With the feature available but no list ever set, the rows are NotReadYet rather than
    // Unavailable.
    EXPECT_EQ(model.processRows(5), NetworkProcessRows(NetworkProcessRows::NotReadYet{}));
    const FlowHistory live = model.live();
    // Both live series exist from the start but are empty. The dynamic_cast on a reference throws
    // if a series is not a SampleHistory, which fails the test, and otherwise gives access to its
    // capacity of 1.
    for (const SharedSeries& series : {live.inbound, live.outbound}) {
        ASSERT_NE(series, nullptr);
        EXPECT_EQ(series->count(), 0u);
        EXPECT_EQ(dynamic_cast<const SampleHistory&>(*series).capacity(), 1u);
    }
}

// The first interface marked primary wins, even when a later one is marked too. With none marked
// the first in the list is used, and an empty list gives no primary.
TEST(NetworkViewModel, Primary) {
    const struct {
        const char* label;
        std::vector<NetworkInterfaceInfo> interfaces;
        std::optional<std::string> primary;
    } cases[] = {
        {"the first marked",
         {interfaceNamed("A", false), interfaceNamed("B", true), interfaceNamed("C", true)},
         "B"},
        {"none marked: the first", {interfaceNamed("A", false), interfaceNamed("C", false)}, "A"},
        {"no interfaces", {}, std::nullopt},
    };
    for (const auto& c : cases) {
        NetworkViewModel model;
        model.setInterfaces(c.interfaces);
        const std::optional<NetworkInterfaceInfo> primary = model.primary();
        // Only ids are compared, with an empty primary mapped to nullopt so it lines up with the
        // expected column.
        EXPECT_EQ(primary ? std::optional<std::string>(primary->id) : std::nullopt, c.primary) << c.label;
    }
}

// Per direction, other traffic is the total minus the attributed rate, floored at 0. In the first
// row that is 30000 - 20000 = 10000 and 10000 - 9500 = 500, so 10500 in all. The sum must be at
// least 1000 and at least 5 % of the two totals together: 5000 falls short of 10000, the 5 % of
// 200000. Any missing, infinite or NaN input gives none.
TEST(NetworkProcessRows, OtherTraffic) {
    const struct {
        const char* label;
        Rate totalIn, totalOut, attributedIn, attributedOut;
        std::optional<Traffic> other;
    } cases[] = {
        {"10500 is above both bounds", 30000, 10000, 20000, 9500, Traffic{10000, 500}},
        {"600 is below 1000", 10000, 2000, 9500, 1900, std::nullopt},
        {"5000 is below 5 % of 200000", 100000, 100000, 96000, 99000, std::nullopt},
        {"exactly 5 % qualifies", 100000, 100000, 95000, 95000, Traffic{5000, 5000}},
        {"exactly 1000 qualifies", 1000, 0, 0, 0, Traffic{1000, 0}},
        {"just below 1000", 999.5, 0, 0, 0, std::nullopt},
        {"attributed above the totals counts as 0", 2000, 20000, 5000, 0, Traffic{0, 20000}},
        {"both attributed above the totals", 2000, 2000, 5000, 5000, std::nullopt},
        {"a negative total counts as 0 traffic", -50000, 2000, 0, 0, Traffic{0, 2000}},
        {"a total missing", std::nullopt, 2000, 0, 0, std::nullopt},
        {"an attributed rate missing", 2000, 2000, 0, std::nullopt, std::nullopt},
        {"an infinite total", infinity, 2000, 0, 0, std::nullopt},
        {"an attributed rate not a number", 20000, 2000, nan, 0, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(NetworkProcessRows::otherTraffic(c.totalIn, c.totalOut, c.attributedIn, c.attributedOut),
                  c.other)
            << c.label;
    }
    // Traffic holds the inbound amount first and the outbound second, and total() adds the two.
    EXPECT_EQ((Traffic{10000, 500}.total()), 10500);
}

// Every case of the dropdown's rows: availability first, then a held list, the totals taken as a
// pair, and the first rows of the list, shared with the model.
TEST(NetworkViewModel, ProcessRows) {
    // The six rates in the order the loop writes them to the model.
    struct Rates {
        Rate in, out, attributedIn, attributedOut, processesTotalIn, processesTotalOut;
    };
    // The interface rates are left empty, so the per-process totals 30000 and 10000 are used,
    // giving the same 10000 and 500 as in the first OtherTraffic row.
    const Rates busy{std::nullopt, std::nullopt, 20000, 9500, 30000, 10000};
    const struct {
        const char* label;
        bool available;
        bool held;
        Rates rates;
        // Signed, so that negative limits can be tried: 0 and -3 both show no rows, but other
        // traffic is still worked out.
        std::int64_t limit;
        std::optional<std::size_t> rows;  // none: not the rows case
        std::optional<Traffic> other;
    } cases[] = {
        {"the first five", true, true, busy, 5, 5, Traffic{10000, 500}},
        {"a limit above the count gives all", true, true, busy, 20, 8, Traffic{10000, 500}},
        {"a limit at the count gives all", true, true, busy, 8, 8, Traffic{10000, 500}},
        {"limit 0: no rows, other traffic still", true, true, busy, 0, 0, Traffic{10000, 500}},
        {"limit -3: no rows, other traffic still", true, true, busy, -3, 0, Traffic{10000, 500}},
        {"unavailable whatever is held", false, true, busy, 5, std::nullopt, std::nullopt},
        {"unavailable before a list", false, false, busy, 5, std::nullopt, std::nullopt},
        {"no list held yet", true, false, busy, 5, std::nullopt, std::nullopt},
        {"one per-process total missing: the interface totals as a pair", true, true,
         Rates{30000, 10000, 20000, 9500, 90000, std::nullopt}, 5, 5, Traffic{10000, 500}},
        {"the pair's receive total missing: no other traffic", true, true,
         Rates{std::nullopt, 10000, 20000, 9500, 30000, std::nullopt}, 5, 5, std::nullopt},
        {"the per-process totals win when both are held", true, true,
         Rates{1e9, 1e9, 20000, 9500, 30000, 10000}, 5, 5, Traffic{10000, 500}},
        {"nothing attributed yet", true, true,
         Rates{30000, 10000, std::nullopt, std::nullopt, std::nullopt, std::nullopt}, 5, 5, std::nullopt},
    };
    // Each case gets a fresh model. Availability is set before anything else, and the list is
    // stored only when the case holds one.
    for (const auto& c : cases) {
        NetworkViewModel model;
        model.setProcessesAvailable(c.available);
        if (c.held) model.setProcesses(eightProcesses());
        model.setInRate(c.rates.in);
        model.setOutRate(c.rates.out);
        model.setAttributedInRate(c.rates.attributedIn);
        model.setAttributedOutRate(c.rates.attributedOut);
        model.setProcessesTotalInRate(c.rates.processesTotalIn);
        // The cases show the totals are taken as a pair. Both per-process totals must be held to
        // use them, otherwise both interface rates are used, and if that pair also lacks a value
        // there is no other traffic.
        model.setProcessesTotalOutRate(c.rates.processesTotalOut);

        const NetworkProcessRows result = model.processRows(c.limit);
        // Cases without a row count expect NotReadYet when available and Unavailable otherwise.
        // Unavailability wins even when a list is held.
        if (!c.rows) {
            const NetworkProcessRows expected = c.available
                                                    ? NetworkProcessRows(NetworkProcessRows::NotReadYet{})
                                                    : NetworkProcessRows(NetworkProcessRows::Unavailable{});
            EXPECT_EQ(result, expected) << c.label;
            continue;
        }
        // rows() gives a pointer that is set only in the rows case.
        const NetworkProcessRows::Rows* rows = result.rows();
        ASSERT_NE(rows, nullptr) << c.label;
        EXPECT_EQ(rows->other, c.other) << c.label;
        // A view of the first min(limit, 8) entries of the stored list, in stored order.
        const std::span<const ProcessUsage> shown = rows->rows();
        ASSERT_EQ(shown.size(), *c.rows) << c.label;
        for (std::size_t i = 0; i < shown.size(); ++i) {
            EXPECT_EQ(shown[i].pid, static_cast<std::int32_t>(i + 1)) << c.label;  // stored order
        }
        EXPECT_EQ(rows->list, model.processes()) << c.label;  // the stored list itself, not a copy
    }
}

// Rows taken from the model keep the list they were cut from. Replacing the model's list leaves an
// earlier result's three rows still readable as p1, p2 and p3.
TEST(NetworkViewModel, ProcessRowsOutliveTheNextListAndRegisterTheirReads) {
    NetworkViewModel model;
    model.setProcesses(eightProcesses());
    const NetworkProcessRows first = model.processRows(3);
    model.setProcesses(makeProcessList({{.pid = 99, .name = "new"}}));
    ASSERT_NE(first.rows(), nullptr);
    EXPECT_EQ(first.rows()->rows().size(), 3u);
    EXPECT_EQ(first.rows()->rows()[0].name, "p1");

    // Rows compare by the rows shown and the other traffic, not by the list they view.
    const NetworkProcessRows again = model.processRows(1);
    // again shows the single row with pid 99. The new list starts with that same row, so one row
    // compares equal and two rows do not.
    model.setProcesses(makeProcessList({{.pid = 99, .name = "new"}, {.pid = 100, .name = "more"}}));
    EXPECT_EQ(again, model.processRows(1));
    EXPECT_NE(again, model.processRows(2));

    // Attributed rates feed the other traffic, so an observer of processRows is told when one
    // changes.
    EXPECT_EQ(announcementsOf([&] { (void)model.processRows(5); }, [&] { model.setAttributedInRate(1); }), 1);
    // The interface send rate is read too, since it can be part of the pair of totals.
    EXPECT_EQ(announcementsOf([&] { (void)model.processRows(5); }, [&] { model.setOutRate(1); }), 1);
    // The session count is not read by processRows, so changing it tells the observer nothing.
    EXPECT_EQ(announcementsOf([&] { (void)model.processRows(5); }, [&] { model.setSessionIn(1); }), 0);
    model.setProcessesAvailable(false);
    // Once the feature is unavailable, processRows no longer depends on the list, so clearing the
    // list is not announced.
    EXPECT_EQ(announcementsOf([&] { (void)model.processRows(5); }, [&] { model.setProcesses(nullptr); }), 0);
}

}  // namespace network_view_model_tests
}  // namespace varnel
