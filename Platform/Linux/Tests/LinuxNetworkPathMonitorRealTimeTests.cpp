// The network path monitor on the real machine: its identity against what `ip` shows, and a new
// default route in a private network namespace changing it once.
#include "Platform/Linux/LinuxNetworkPathMonitor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Foundation/ManualExecutor.h"
#include "Platform/Linux/Tests/Support/NetworkNamespace.h"

namespace varnel {
namespace linux_network_path_monitor_real_time_tests {

using namespace std::chrono_literals;

// Runs the command through the shell and returns everything it wrote to standard output, read in
// 4096-byte chunks until fread returns 0. When popen fails the result is empty, which the callers
// treat like a command that printed nothing.
std::string output(const std::string& command) {
    std::string text;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        std::size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
            text.append(buffer, n);
        ::pclose(pipe);
    }
    return text;
}

// Splits on any run of whitespace, so a line of only spaces gives an empty vector.
std::vector<std::string> words(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> all;
    for (std::string word; in >> word;)
        all.push_back(word);
    return all;
}

std::string after(const std::vector<std::string>& w, const std::string& key) {
    const auto found = std::find(w.begin(), w.end(), key);
    return found == w.end() || found + 1 == w.end() ? std::string() : *(found + 1);
}

// Joins in the set's sorted order with commas and no trailing separator, so {"b","a"} gives "a,b"
// and an empty set gives "".
std::string joined(const std::set<std::string>& parts) {
    std::string text;
    for (const std::string& part : parts)
        text += (text.empty() ? "" : ",") + part;
    return text;
}

/// The identity as the `ip` tool shows the calling thread's namespace, computed independently.
std::optional<std::string> identityFromIP() {
    // In each `ip -o addr show` line, w[1] is the interface name, w[2] the family and w[3] the
    // address with its prefix length. The prefix length is cut at '/', and addresses starting with
    // "fe80" are dropped.
    std::map<std::string, std::set<std::string>> addresses;  // without link-local ones
    std::istringstream addressLines(output("ip -o addr show"));
    for (std::string line; std::getline(addressLines, line);) {
        const auto w = words(line);
        if (w.size() < 4 || (w[2] != "inet" && w[2] != "inet6")) continue;
        const std::string address = w[3].substr(0, w[3].find('/'));
        if (address.rfind("fe80", 0) == 0) continue;
        addresses[w[1]].insert(address);
    }
    std::set<std::string> names;
    std::istringstream linkLines(output("ip -o link show"));
    for (std::string line; std::getline(linkLines, line);) {
        const auto w = words(line);
        if (w.size() < 3) continue;
        // Link names appear as "eth0:" or "vp0@vp1:", so cutting at the first ':' or '@' leaves
        // the bare name. Searching for ",UP" keeps "LOWER_UP" alone from counting as up.
        std::string name = w[1].substr(0, w[1].find_first_of(":@"));
        const std::string& flags = w[2];
        const bool upAndRunning =
            flags.find(",UP") != std::string::npos && flags.find("LOWER_UP") != std::string::npos;
        // operator[] inserts an empty set for a link with no addresses, so such a link fails the
        // emptiness test. A name is kept only when the link is up, has a carrier, is not loopback
        // and has a non-link-local address.
        if (upAndRunning && flags.find("LOOPBACK") == std::string::npos && !addresses[name].empty())
            names.insert(name);
    }
    struct Default {
        std::string device;
        long metric;
        bool v4;
    };
    std::vector<Default> defaults;
    std::set<std::string> gateways;
    bool v4 = false, v6 = false;
    // Both families are read. Routes marked linkdown are skipped, a missing metric counts as 0,
    // and gateways from both families go into one set.
    for (const bool ipv4 : {true, false}) {
        std::istringstream routeLines(output(ipv4 ? "ip -4 route show default" : "ip -6 route show default"));
        for (std::string line; std::getline(routeLines, line);) {
            const auto w = words(line);
            if (w.empty() || w[0] != "default" || line.find("linkdown") != std::string::npos) continue;
            if (!after(w, "via").empty()) gateways.insert(after(w, "via"));
            const std::string metric = after(w, "metric");
            defaults.push_back({after(w, "dev"), metric.empty() ? 0 : std::stol(metric), ipv4});
            (ipv4 ? v4 : v6) = true;
        }
    }
    // Without any usable default route there is no identity, the same as the monitor's report
    // before a route exists.
    if (defaults.empty()) return std::nullopt;
    // The lowest metric wins, and IPv4 wins a tie. An IPv4 route at 600 against an IPv6 route at
    // 100 picks the IPv6 route's device; at equal metrics the IPv4 one is picked.
    const Default preferred =
        *std::min_element(defaults.begin(), defaults.end(), [](const Default& a, const Default& b) {
            return a.metric != b.metric ? a.metric < b.metric : a.v4 && !b.v4;
        });
    // The identity is names|gateways|families|preferred device's addresses. The families field is
    // "4" or "0" followed by "6" or "0", so an IPv4-only path gives "40".
    return joined(names) + "|" + joined(gateways) + "|" + (v4 ? "4" : "0") + (v6 ? "6" : "0") + "|" +
           joined(addresses[preferred.device]);
}

/// Runs `main` until `done` holds or `timeout` passed; whether it holds.
bool runUntil(ManualExecutor& main, const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    // The executor is drained once before the first check, so work already queued counts before
    // any sleeping. It is then polled every 5 ms, and the final done() is returned even when the
    // loop stopped on time.
    const auto end = std::chrono::steady_clock::now() + timeout;
    main.runUntilIdle();
    while (!done() && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(5ms);
        main.runUntilIdle();
    }
    return done();
}

// The first report comes only from draining the executor, and exactly one is expected. Without a
// default route both sides are nullopt and still equal.
TEST(LinuxNetworkPathMonitorRealTimeTests, the_first_path_matches_what_ip_shows) {
    if (output("command -v ip").empty()) GTEST_SKIP() << "needs ip";
    ManualExecutor main;
    std::vector<NetworkPath> reports;
    LinuxNetworkPathMonitor monitor(main, [&](const NetworkPath& path) { reports.push_back(path); });
    main.runUntilIdle();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports.front().identity, identityFromIP());
}

TEST(LinuxNetworkPathMonitorRealTimeTests, a_new_default_route_changes_the_identity_once) {
    std::optional<std::string> failure;
    std::vector<NetworkPath> reports;
    // The lambda runs inside the namespace and returns false when no namespace can be made. Setup
    // problems are stored in failure and turned into skips after it returns, because GTEST_SKIP
    // inside the lambda would only leave the lambda.
    const bool ran = test::inFreshNetworkNamespace([&] {
        if (!test::shell("ip link set lo up && ip link add vp0 type veth peer name vp1 && "
                         "ip addr add 10.77.0.2/24 dev vp0 && ip link set vp0 up && ip link set vp1 up")) {
            failure = "cannot make the veth pair";
            return;
        }
        // Wait for the carrier, so only the route changes below.
        for (int i = 0; i < 500 && output("ip -o link show vp0").find("LOWER_UP") == std::string::npos; ++i)
            std::this_thread::sleep_for(10ms);
        SystemChangesQueue queue;  // its thread is made here, in the namespace
        ManualExecutor main;
        LinuxNetworkPathMonitor monitor(
            main, [&](const NetworkPath& path) { reports.push_back(path); }, queue);
        // The first report, and any of the set-up's changes that come late, have no identity: there
        // is no default route yet.
        const auto identified = [&] {
            return std::count_if(reports.begin(), reports.end(),
                                 [](const NetworkPath& path) { return path.identity.has_value(); });
        };
        // The first report is awaited before the route is added, so the route's change cannot
        // merge with the construction report.
        EXPECT_TRUE(runUntil(
            main, [&] { return !reports.empty(); }, 30s))
            << "no first report";
        if (!test::shell("ip route add default via 10.77.0.1 dev vp0")) {
            failure = "cannot add the route";
            return;
        }
        EXPECT_TRUE(runUntil(
            main, [&] { return identified() > 0; }, 30s))
            << "no report of the route";
        // A second report of the same change would come right after the first.
        runUntil(
            main, [] { return false; }, 500ms);
        // Exactly one report carries an identity, so the route change was reported once.
        EXPECT_EQ(identified(), 1);
        EXPECT_EQ(reports.back(), (NetworkPath{"vp0|10.77.0.1|40|10.77.0.2", true}));
        EXPECT_EQ(reports.back().identity, identityFromIP());
    });
    if (!ran) GTEST_SKIP() << "needs a private network namespace (root)";
    if (failure) GTEST_SKIP() << *failure;
    // reports outlives the lambda and is checked outside the namespace. The first report came
    // before the route was added.
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(reports.front().identity, std::nullopt) << "no default route at first";
}

}  // namespace linux_network_path_monitor_real_time_tests
}  // namespace varnel
