#pragma once

// The weather store's request engine on virtual time: a transport that answers from a script, a
// provider whose answers the test writes in a few words, and a store wired to a manual executor.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>
#include "Foundation/Diagnostics.h"
#include "Foundation/ManualExecutor.h"
#include "Weather/Service/WeatherProvider.h"
#include "Weather/Service/WeatherProviderInfo.h"
#include "Weather/Store/Tests/Support/WeatherStoreFixture.h"

namespace varnel::weather_store_test {

/// A provider of `id`'s record whose request names the places' ids (and carries the validators as
/// headers), and whose answer is a word: "all" gives a report per place fetched at `now`; "skip N"
/// leaves out the N-th place; "hot" gives one report of 200 °C (refused by validation); anything
/// else is `invalidResponse`.
class WordProvider final : public WeatherProvider {
public:
    explicit WordProvider(WeatherProviderID id, std::optional<std::string> baseURL)
        : info_(varnel::info(id)), baseURL_(std::move(baseURL)) {}

    const WeatherProviderInfo& info() const override { return info_; }

    std::expected<WeatherRequest, WeatherError> makeRequest(
        std::span<const WeatherLocation> locations,
        const std::optional<CacheValidators>& validators) const override {
        WeatherRequest request;
        request.url = (info_.id == WeatherProviderID::openMeteoServer ? baseURL_.value_or("https://none")
                                                                      : "https://" + info_.host) +
                      "/forecast?places=";
        for (const WeatherLocation& location : locations)
            request.url += location.id.text() + ",";
        if (validators && validators->etag) request.setHeader("If-None-Match", *validators->etag);
        if (validators && validators->lastModified)
            request.setHeader("If-Modified-Since", *validators->lastModified);
        return request;
    }

    std::expected<std::vector<WeatherReport>, WeatherError> decode(std::span<const std::uint8_t> body,
                                                                   std::span<const WeatherLocation> locations,
                                                                   Date now) const override {
        const std::string word(body.begin(), body.end());
        std::vector<WeatherReport> reports;
        for (std::size_t i = 0; i < locations.size(); ++i) {
            if (word == "skip " + std::to_string(i)) continue;
            if (word != "all" && !word.starts_with("skip ") && word != "hot")
                return std::unexpected(WeatherError::invalidResponse());
            WeatherReport report = reportOf(locations[i].id, now, info_.id);
            if (word == "hot") report.current.temperature = 200;
            reports.push_back(std::move(report));
        }
        return reports;
    }

private:
    WeatherProviderInfo info_;
    std::optional<std::string> baseURL_;
};

/// What a scripted answer is: a response, or the error that ended the exchange.
using ScriptedAnswer = WeatherTransportResult;

inline WeatherHTTPResponse response(int status, std::string body = "all",
                                    std::vector<std::pair<std::string, std::string>> headers = {}) {
    return WeatherHTTPResponse{status, std::move(headers),
                               std::vector<std::uint8_t>(body.begin(), body.end())};
}

/// Answers each request with `answer(request)`; records what was sent and when.
class ScriptedTransport final : public WeatherTransport {
public:
    struct Sent {
        WeatherRequest request;
        RequestPolicy policy;
        Date at;
    };

    explicit ScriptedTransport(const VirtualClocks& clocks) : clocks_(clocks) {}

    std::function<ScriptedAnswer(const WeatherRequest&)> answer = [](const WeatherRequest&) {
        return response(200);
    };
    std::vector<Sent> sent;

    Task<WeatherTransportResult> send(WeatherRequest request, RequestPolicy policy) override {
        sent.push_back({request, policy, clocks_.wall});
        co_return answer(request);
    }

private:
    const VirtualClocks& clocks_;
};

/// A store with the word provider and the scripted transport, its requests run on one manual
/// executor; diagnostics recorded.
struct Engine {
    explicit Engine(WeatherSettings settings, bool offersOpenMeteo = false,
                    std::optional<WeatherServerAccess> server = std::nullopt,
                    std::optional<std::filesystem::path> cacheURL = std::nullopt) {
        WeatherStore::Environment environment = clocks.environment(std::move(cacheURL), offersOpenMeteo);
        environment.server = std::move(server);
        environment.transport = transport;
        environment.mainExecutor = &executor;
        environment.requestQueue = std::shared_ptr<Executor>(&executor, [](Executor*) {});
        environment.diagnostics = recorder.diagnostics();
        environment.makeProvider = [](WeatherProviderID id, std::optional<std::string> baseURL) {
            return std::make_unique<WordProvider>(id, std::move(baseURL));
        };
        store = std::make_shared<WeatherStore>(std::move(settings), std::move(environment));
    }

    /// A task still queued ends once the store is gone (its frame would otherwise never be freed).
    ~Engine() {
        store.reset();
        executor.runUntilIdle();
    }
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    /// Runs every posted step (a whole request task with an immediate transport).
    void run() { executor.runUntilIdle(); }

    ManualExecutor executor;
    VirtualClocks clocks;
    DiagnosticsRecorder recorder;
    std::shared_ptr<ScriptedTransport> transport = std::make_shared<ScriptedTransport>(clocks);
    std::shared_ptr<WeatherStore> store;
};

}  // namespace varnel::weather_store_test
