/*
 * Builds the application's store factory. One transport and one random engine are made when the
 * factory is made, and every store it later creates shares them. Each store also gets the cache
 * location for the bundle identifier, the wall clock, uniform numbers in [0, 1) and the main
 * executor. In test-hook builds the transport's routing is read from the environment once, at that
 * same time.
 */
#include "App/Weather/WeatherStoreFactory.h"

#include <sys/random.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <random>
#include <set>
#include <string_view>
#include <utility>

#include "Foundation/Executor.h"
#include "Weather/Service/URLSessionTransport.h"

namespace varnel {

namespace {

/// A seed from the kernel's random source; the time when it has none to give.
std::uint64_t kernelSeed() {
    std::uint64_t seed = 0;
    // Any answer other than a full eight bytes, including a failure of -1, takes the steady
    // clock's count instead.
    if (::getrandom(&seed, sizeof seed, 0) != static_cast<ssize_t>(sizeof seed))
        seed = static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    return seed;
}

#ifdef VARNEL_TEST_HOOKS
/// "host,host=port" of VARNEL_WEATHER_CONNECT_TO with the file of VARNEL_WEATHER_CA_FILE; none
/// when either is missing or the text does not read.
std::optional<URLSessionTransport::Routing> testRouting() {
    const char* mapping = std::getenv("VARNEL_WEATHER_CONNECT_TO");
    const char* caFile = std::getenv("VARNEL_WEATHER_CA_FILE");
    if (mapping == nullptr || caFile == nullptr) return std::nullopt;
    const std::string_view text = mapping;
    // The last '=' splits hosts from port, so "a.test,b.test=8443" gives hosts a.test and b.test
    // and port 8443.
    const std::size_t equals = text.rfind('=');
    if (equals == std::string_view::npos) return std::nullopt;
    URLSessionTransport::Routing routing;
    // atoi gives 0 for text that is not a number, and the range check below rejects that.
    routing.port = std::atoi(std::string(text.substr(equals + 1)).c_str());
    routing.caFile = caFile;
    std::string_view hosts = text.substr(0, equals);
    // Empty pieces between commas are skipped, and the set drops repeats: "a,,a=1" yields the
    // single host a.
    while (!hosts.empty()) {
        const std::size_t comma = hosts.find(',');
        if (!hosts.substr(0, comma).empty()) routing.hosts.insert(std::string(hosts.substr(0, comma)));
        hosts = comma == std::string_view::npos ? std::string_view() : hosts.substr(comma + 1);
    }
    // A port outside 1 to 65535, or no host at all, means no routing.
    if (routing.port <= 0 || routing.port > 65535 || routing.hosts.empty()) return std::nullopt;
    return routing;
}
#endif

}  // namespace

WeatherController::StoreFactory applicationWeatherStores(Executor& main,
                                                         std::optional<std::string> bundleIdentifier,
                                                         Diagnostics diagnostics,
                                                         std::shared_ptr<NetworkCost> networkCost) {
    auto transport = std::make_shared<URLSessionTransport>(std::nullopt, std::move(networkCost), diagnostics);
#ifdef VARNEL_TEST_HOOKS
    transport->routing = testRouting();
#endif
    // The engine is seeded once and advanced by every store's random function.
    auto engine = std::make_shared<std::mt19937_64>(kernelSeed());
    // main is captured by reference and must outlive the factory and the stores it makes.
    return [&main, bundleIdentifier = std::move(bundleIdentifier), diagnostics = std::move(diagnostics),
            transport, engine](const WeatherSettings& settings) {
        WeatherStore::Environment environment;
        environment.cacheURL = WeatherStore::defaultCacheURL(bundleIdentifier);
        environment.transport = transport;
        environment.now = [] { return std::chrono::system_clock::now(); };
        // 53 random bits scaled below 1.
        environment.random = [engine] { return std::ldexp(static_cast<double>((*engine)() >> 11), -53); };
        environment.mainExecutor = &main;
        environment.diagnostics = diagnostics;
        // Each call makes a new store for the settings it is given.
        return std::make_shared<WeatherStore>(settings, std::move(environment));
    };
}

}  // namespace varnel
