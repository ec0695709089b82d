/*
 * Starts the forecast peer script in a fresh temporary folder and reads its first output line for
 * the port and the certificate file. Once the peer is ready, it points the process's environment
 * at that port and into the folder, recording each variable's earlier value. The destructor
 * restores those values in reverse order, clears the installed contact, stops the peer and deletes
 * the folder. `log` and `requests` read the peer's hit log; the static helpers build the place,
 * settings, bundle and stored preferences, and run a main loop with polling.
 */
#include "App/TestSupport/LoopbackForecastHost.h"

#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include "App/Settings/StoredPreferences.h"
#include "Foundation/Tests/Support/PipedChild.h"
#include "UI/ViewModels/PreferencesViewModel.h"
#include "Weather/Service/ServiceContact.h"

namespace varnel::testing {

namespace {

constexpr const char* contact = "tests@varnel.test";

}  // namespace

LoopbackForecastHost::LoopbackForecastHost() {
    // Returning here leaves `port_` at 0, so `isRunning()` is false and no variable is touched.
    if (::access("/usr/bin/python3", X_OK) != 0 || ::access("/usr/bin/openssl", X_OK) != 0) return;
    std::string folderName =
        (std::filesystem::temp_directory_path() / "varnel-forecast-host-XXXXXX").string();
    // `mkdtemp` replaces the trailing X's in the string's own buffer. On failure `folder_` stays
    // empty, so the destructor removes nothing.
    if (::mkdtemp(folderName.data()) == nullptr) return;
    folder_ = folderName;
    std::filesystem::create_directories(folder_ / "peer");
    peer_ = std::make_unique<PipedChild>(std::vector<std::string>{"/usr/bin/python3", VARNEL_MET_NORWAY_PEER,
                                                                  (folder_ / "peer").string(), "--now"});
    // The first line: "ready <port> 0 <trusted CA file>".
    std::istringstream words(peer_->readLine());
    std::string ready, other;
    // For "ready 8443 0 /tmp/x/ca.pem", `ready` is "ready", `port_` is 8443, `other` is "0" and
    // `caFile_` is the path. An empty or malformed line leaves `ready` unequal to "ready" or
    // `port_` at 0.
    words >> ready >> port_ >> other >> caFile_;
    if (ready != "ready" || port_ <= 0) {
        // Resetting to 0 keeps `isRunning()` false. The destructor then skips uninstalling the
        // contact but still stops the peer and removes the folder.
        port_ = 0;
        return;
    }
    // Each `setVariable` records the earlier value first, so the destructor can undo exactly these
    // five.
    setVariable("VARNEL_WEATHER_CONNECT_TO", "api.met.no=" + std::to_string(port_));
    setVariable("VARNEL_WEATHER_CA_FILE", caFile_);
    setVariable("XDG_CACHE_HOME", (folder_ / "cache").string());
    setVariable("XDG_DATA_HOME", (folder_ / "data").string());
    setVariable("XDG_CONFIG_HOME", (folder_ / "config").string());
    // The destructor undoes this only when `isRunning()`, which holds on every path that reaches
    // this line.
    ServiceContact::install("0.1.0", contact);
}

LoopbackForecastHost::~LoopbackForecastHost() {
    // Restoring in reverse order means a name set twice ends at the value it had before the first
    // set.
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
        if (it->second)
            ::setenv(it->first.c_str(), it->second->c_str(), 1);
        else
            ::unsetenv(it->first.c_str());
    }
    if (isRunning()) ServiceContact::install("", "");
    // The peer is stopped before its folder is deleted beneath it.
    peer_.reset();
    std::error_code ignored;
    if (!folder_.empty()) std::filesystem::remove_all(folder_, ignored);
}

void LoopbackForecastHost::setVariable(const char* name, const std::string& value) {
    const char* before = std::getenv(name);
    // The earlier value is copied before `setenv` can replace the string that `getenv` returned.
    saved_.emplace_back(name, before ? std::optional<std::string>(before) : std::nullopt);
    ::setenv(name, value.c_str(), 1);
}

std::vector<std::string> LoopbackForecastHost::log() const {
    std::vector<std::string> lines;
    std::ifstream file(folder_ / "peer" / "hits.log");
    for (std::string line; std::getline(file, line);)
        lines.push_back(line);
    return lines;
}

int LoopbackForecastHost::requests() const {
    int count = 0;
    for (const std::string& line : log())
        count += line.starts_with("hit GET ") ? 1 : 0;
    return count;
}

std::filesystem::path LoopbackForecastHost::cacheFile() const {
    return folder_ / "cache" / *bundle().identifier / "weather.json";
}

const WeatherLocation& LoopbackForecastHost::oslo() {
    // Built once, on first call, and shared by `settings()` as both the only place and the primary
    // id.
    static const WeatherLocation place(*UUID::fromString("6E1C5B2A-0000-4000-8000-0000000000B1"), "Oslo",
                                       "Oslo, Norway", std::string("OSL"), 59.91386, 10.75, 23.0,
                                       "Europe/Oslo", WeatherLocation::Origin::city);
    return place;
}

WeatherSettings LoopbackForecastHost::settings(WeatherBarFormat format) {
    return WeatherSettings(true, WeatherProviderID::metNorway, {oslo()}, oslo().id, 60,
                           WeatherUnits::metric(), format);
}

AppBundle LoopbackForecastHost::bundle() {
    AppBundle bundle;
    bundle.identifier = "com.ostrand.VarnelZuvuz";
    bundle.shortVersion = "0.1.0";
    bundle.contact = contact;
    return bundle;
}

void LoopbackForecastHost::storePreferences(Defaults& defaults, const WeatherSettings& weather) {
    PreferencesViewModel preferences;
    std::vector<ModuleSettings> modules = preferences.modules();
    // Every module is switched off except those of kind weather.
    for (ModuleSettings& module : modules)
        module.isEnabled = module.kind == ModuleKind::weather;
    preferences.setModules(std::move(modules));
    preferences.setWeather(weather);
    (void)StoredPreferences::snapshot(preferences).save(defaults);
}

// Checks `done` once at once. If it fails, a check is scheduled every 100 ms; each check re-tests
// `done` and either stops the loop or schedules itself again. With a 1000 ms timeout and a `done`
// that never holds, about ten checks run, then the loop stops and the result is false. `check` and
// `held` are captured by reference; they stay alive because `run()` returns only after `stop()`.
bool LoopbackForecastHost::runUntil(RunLoop& main, const std::function<bool()>& done,
                                    std::chrono::milliseconds timeout) {
    const ContinuousInstant giveUp = main.now() + timeout;
    bool held = done();
    if (held) return true;
    std::function<void(bool)> check = [&](bool) {
        held = done();
        if (held || main.now() >= giveUp)
            main.stop();
        else
            main.scheduleAt(main.now() + std::chrono::milliseconds(100), std::chrono::milliseconds(0), check);
    };
    main.scheduleAt(main.now() + std::chrono::milliseconds(100), std::chrono::milliseconds(0), check);
    main.run();
    return held;
}

}  // namespace varnel::testing
