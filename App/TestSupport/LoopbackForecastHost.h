#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>
#include "App/AppBundle.h"
#include "Foundation/Defaults.h"
#include "Foundation/RunLoop.h"
#include "Weather/WeatherSettings.h"

namespace varnel::testing {

class PipedChild;

/// MET Norway's forecast host on loopback for tests of the whole application in process: the peer
/// `Weather/Service/Tests/Support/met_norway_peer.py --now` (its recorded forecast for Oslo moved to
/// the current hour) started in a temporary folder, and the process's environment set so that an
/// `AppController` made afterwards reaches it through the real store, transport and curl:
/// VARNEL_WEATHER_CONNECT_TO maps "api.met.no" to the peer's port and VARNEL_WEATHER_CA_FILE names
/// its certificate authority (read by the store factory of a build with the test hooks), and
/// XDG_CACHE_HOME, XDG_DATA_HOME and XDG_CONFIG_HOME point into the folder, so the weather cache and
/// the disk history stay there. The requests' agent names a contact, as the host requires.
///
/// Everything is undone on destruction: the environment restored, the peer stopped, the folder
/// removed. One at a time per process; main thread. `isRunning()` is false when /usr/bin/python3 or
/// openssl is missing or the peer did not start (the test should skip).
class LoopbackForecastHost {
public:
    LoopbackForecastHost();
    ~LoopbackForecastHost();
    LoopbackForecastHost(const LoopbackForecastHost&) = delete;
    LoopbackForecastHost& operator=(const LoopbackForecastHost&) = delete;

    bool isRunning() const noexcept { return port_ > 0; }
    int port() const noexcept { return port_; }
    /// The lines of the peer's hit log so far ("hit GET <path>", "agent <User-Agent>", …).
    std::vector<std::string> log() const;
    /// The forecast requests the peer has seen.
    int requests() const;
    /// The weather cache file of `bundle()`'s identifier under the folder.
    std::filesystem::path cacheFile() const;

    /// Oslo, the place whose forecast the peer serves (59.91, 10.75, 23 m, Europe/Oslo), label OSL.
    static const WeatherLocation& oslo();
    /// Weather on with Oslo alone (the primary place), MET Norway, 60 minutes, metric units.
    static WeatherSettings settings(WeatherBarFormat format = WeatherBarFormat::iconAndTemperature);
    /// The package record of the application under test: its identifier (which names the cache's
    /// folder) and a contact for the requests' agent.
    static AppBundle bundle();
    /// Stores preferences in `defaults` that show the weather item alone with `weather`, as an
    /// ordinary run loads them.
    static void storePreferences(Defaults& defaults, const WeatherSettings& weather);
    /// Runs `main` until `done()` holds (asked every 100 ms) or `timeout` has passed; whether it
    /// held.
    static bool runUntil(RunLoop& main, const std::function<bool()>& done, std::chrono::milliseconds timeout);

private:
    void setVariable(const char* name, const std::string& value);

    std::filesystem::path folder_;
    std::unique_ptr<PipedChild> peer_;
    int port_ = 0;
    std::string caFile_;
    // The variables set, each with its value before (none: it was unset).
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

}  // namespace varnel::testing
