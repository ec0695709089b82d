#pragma once

// The loopback HTTPS peer of the weather transport's tests (weather_peer.py) and the means to send
// one request through a transport to it from a test's thread.

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>
#include "Foundation/RunLoop.h"
#include "Foundation/TaskHandle.h"
#include "Foundation/Tests/Support/PipedChild.h"
#include "Weather/Service/URLSessionTransport.h"

namespace varnel::testing {

/// The peer, started in a fresh temporary folder; stopped, reaped and its folder removed on
/// destruction. `isRunning()` is false when /usr/bin/python3 or openssl is missing or it failed.
class WeatherPeer {
public:
    explicit WeatherPeer(const std::filesystem::path& script) {
        if (::access("/usr/bin/python3", X_OK) != 0 || ::access("/usr/bin/openssl", X_OK) != 0) return;
        std::string folderName =
            (std::filesystem::temp_directory_path() / "varnel-weather-peer-XXXXXX").string();
        if (::mkdtemp(folderName.data()) == nullptr) return;
        folder_ = folderName;
        process_ = std::make_unique<PipedChild>(
            std::vector<std::string>{"/usr/bin/python3", script.string(), folderName});
        // The first line: "ready <main port> <other port> <trusted CA file>".
        std::istringstream words(process_->readLine());
        std::string ready;
        words >> ready >> port_ >> otherPort_ >> caFile_;
        if (ready != "ready") port_ = 0;
    }

    ~WeatherPeer() {
        process_.reset();
        std::error_code ignored;
        if (!folder_.empty()) std::filesystem::remove_all(folder_, ignored);
    }

    WeatherPeer(const WeatherPeer&) = delete;
    WeatherPeer& operator=(const WeatherPeer&) = delete;

    bool isRunning() const { return port_ > 0; }
    int port() const { return port_; }
    /// The listener whose certificate comes from an authority the transport does not trust.
    int otherPort() const { return otherPort_; }
    const std::string& caFile() const { return caFile_; }

    /// The lines of the hit log so far ("connect", "hit GET /path", "stalled").
    std::vector<std::string> log() const {
        std::vector<std::string> lines;
        std::ifstream file(folder_ / "hits.log");
        for (std::string line; std::getline(file, line);)
            lines.push_back(line);
        return lines;
    }
    /// Accepted connections and requests so far.
    int connections() const { return count("connect"); }
    int hits() const { return count("hit "); }

    /// Waits up to `timeout` for a log line equal to `line`.
    bool waitForLine(const std::string& line, std::chrono::milliseconds timeout) const {
        const auto end = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < end) {
            for (const std::string& logged : log())
                if (logged == line) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }

    /// A transport whose `hosts` reach `port` (the main listener unless another is given).
    URLSessionTransport transport(std::optional<std::string> serverHost = std::nullopt,
                                  std::shared_ptr<NetworkCost> cost = nullptr,
                                  std::set<std::string> hosts = {"api.met.no", "forecast.test"},
                                  std::optional<int> port = std::nullopt) const {
        URLSessionTransport transport(std::move(serverHost), std::move(cost), Diagnostics::discarding());
        transport.routing = URLSessionTransport::Routing{std::move(hosts), port.value_or(port_), caFile_};
        return transport;
    }

private:
    int count(std::string_view prefix) const {
        int n = 0;
        for (const std::string& line : log())
            n += line.starts_with(prefix) ? 1 : 0;
        return n;
    }

    std::filesystem::path folder_;
    std::unique_ptr<PipedChild> process_;
    int port_ = 0;
    int otherPort_ = 0;
    std::string caFile_;
};

namespace detail {

inline Task<void> sendInto(WeatherTransport* transport, WeatherRequest request, RequestPolicy policy,
                           std::optional<WeatherTransportResult>* result, RunLoop* loop) {
    *result = co_await transport->send(std::move(request), policy);
    loop->stop();
}

}  // namespace detail

/// Sends `request` through `transport` on a run loop of the calling thread and returns its
/// result; `whileWaiting`, when given, runs on another thread with the task's handle meanwhile
/// (to cancel it).
inline WeatherTransportResult sendAndWait(WeatherTransport& transport, WeatherRequest request,
                                          RequestPolicy policy = {},
                                          std::function<void(TaskHandle&)> whileWaiting = {}) {
    // One loop per thread, kept: the exchange thread may still be returning from its post() into the
    // loop when the resumed task has already stopped it, so the loop must outlive this call.
    thread_local RunLoop loop;
    std::optional<WeatherTransportResult> result;
    TaskHandle handle = spawn(loop, detail::sendInto(&transport, std::move(request), policy, &result, &loop));
    std::thread helper;
    if (whileWaiting) helper = std::thread([&] { whileWaiting(handle); });
    loop.run();
    if (helper.joinable()) helper.join();
    return result.value_or(std::unexpected(WeatherError::invalidResponse()));
}

/// A GET request of `url`.
inline WeatherRequest get(std::string url, std::vector<std::pair<std::string, std::string>> headers = {}) {
    WeatherRequest request;
    request.url = std::move(url);
    request.headers = std::move(headers);
    return request;
}

}  // namespace varnel::testing
