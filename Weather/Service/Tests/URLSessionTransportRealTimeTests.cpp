#include "Weather/Service/URLSessionTransport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <thread>
#include "Weather/Service/Tests/Support/WeatherPeer.h"

namespace varnel {
namespace url_session_transport_real_time_tests {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using testing::get;
using testing::sendAndWait;
using testing::WeatherPeer;

const std::filesystem::path peerScript =
    std::filesystem::path(VARNEL_FIXTURES).parent_path() / "Support" / "weather_peer.py";

std::size_t entries(const char* folder) {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder))
        ++count;
    return count;
}

class URLSessionTransportRealTimeTests : public ::testing::Test {
protected:
    void SetUp() override {
        if (!URLSessionTransport::honoursRouting())
            GTEST_SKIP() << "built without VARNEL_TEST_HOOKS: no route to a loopback peer";
        peer = std::make_unique<WeatherPeer>(peerScript);
        if (!peer->isRunning()) GTEST_SKIP() << "needs /usr/bin/python3 and openssl for the loopback peer";
    }

    std::unique_ptr<WeatherPeer> peer;
};

TEST_F(URLSessionTransportRealTimeTests, ASilentPeerTimesOutAfterFifteenSeconds) {
    URLSessionTransport transport = peer->transport();
    const auto start = Clock::now();
    const WeatherTransportResult result = sendAndWait(transport, get("https://api.met.no/silent"));
    const auto elapsed = Clock::now() - start;
    EXPECT_EQ(result, std::unexpected(WeatherError::timedOut()));
    EXPECT_GE(elapsed, 14900ms);
    // The result says the transport gave up before the peer's answer (16 s after the request came);
    // the time says it gave up once, not after a second wait of its own.
    EXPECT_LT(elapsed, 25s);
}

TEST_F(URLSessionTransportRealTimeTests, CancellingMidBodyEndsTheExchangeAtOnce) {
    URLSessionTransport transport = peer->transport();
    Clock::time_point cancelledAt{};
    const WeatherTransportResult result =
        sendAndWait(transport, get("https://api.met.no/stall"), {}, [&](TaskHandle& handle) {
            ASSERT_TRUE(peer->waitForLine("stalled", 10s));
            std::this_thread::sleep_for(100ms);  // the first part of the body has arrived
            cancelledAt = Clock::now();
            handle.cancel();
        });
    const auto elapsed = Clock::now() - cancelledAt;
    EXPECT_EQ(result, std::unexpected(WeatherError::cancelled()));
    // The peer stalls for 10 s and the transport's own timeout is 15 s: an end within 5 s is the
    // cancel's, with room for a busy machine.
    EXPECT_LT(elapsed, 5s);
}

TEST_F(URLSessionTransportRealTimeTests, SendsLeaveNoThreadOrDescriptorBehind) {
    URLSessionTransport transport = peer->transport();
    ASSERT_TRUE(sendAndWait(transport, get("https://api.met.no/size/100")));  // libcurl's one-time set-up
    // The exchange threads end just after handing over their result: wait for them.
    const auto settle = [](std::size_t threads, std::size_t descriptors) {
        const auto end = Clock::now() + 10s;
        while (Clock::now() < end &&
               (entries("/proc/self/task") > threads || entries("/proc/self/fd") > descriptors))
            std::this_thread::sleep_for(10ms);
    };
    std::this_thread::sleep_for(300ms);
    const std::size_t threads = entries("/proc/self/task");
    const std::size_t descriptors = entries("/proc/self/fd");
    for (int i = 0; i < 100; ++i) {
        const WeatherTransportResult result = sendAndWait(transport, get("https://api.met.no/size/100"));
        ASSERT_TRUE(result) << i;
    }
    settle(threads, descriptors);
    EXPECT_LE(entries("/proc/self/task"), threads);
    EXPECT_LE(entries("/proc/self/fd"), descriptors);
}

}  // namespace url_session_transport_real_time_tests
}  // namespace varnel
